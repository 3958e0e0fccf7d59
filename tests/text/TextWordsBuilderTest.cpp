// The words builder's interface: its checks, its edge cases, the contract
// of callers that bring their own fragments, and whole builds on letters
// drawn with a TrueType font.
#include "text/TextWordsBuilder.h"
#include "InkLetters.h"
#include "WordRenderer.h"
#include "WordsBuilderFixture.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include <gtest/gtest.h>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using BObj::CPtr;
using BObj::CRect;
using Image::CTextLetter;
using Image::CTextWordsBuilder;
using Image::CTextWordsBuilderSettings;
using TestSupport::InternalErrorSource;
using TextTests::MakeRectLetter;

// Makes the search rectangle equal to the image; tests that search a smaller part overwrite
// SearchRect afterwards.
CTextWordsBuilderSettings SettingsFor(const CRect& image, int lineMode)
{
    CTextWordsBuilderSettings settings;
    settings.ImageRect = image;
    settings.SearchRect = image;
    settings.LineMode = lineMode;
    return settings;
}

TEST(TextWordsBuilder, ConstructorChecksEveryLetterOfBothArrays)
{
    // Spoil changes one letter array in place, and Accepted tells whether the constructor must
    // still take it.
    struct CCase {
        const char* What;
        std::function<void(CTextWordsBuilder::CLetters&)> Spoil;
        bool Accepted;
    };
    const CCase cases[] = {
        {"letters and doubtful letters", [](CTextWordsBuilder::CLetters&) {}, true},
        {"a null letter", [](CTextWordsBuilder::CLetters& l) { l.Add(CPtr<CTextLetter>()); }, false},
        {"decision 0", [](CTextWordsBuilder::CLetters& l) { l[1]->Decision = CTextLetter::NotLetter; }, false},
        {"not completed",
         [](CTextWordsBuilder::CLetters& l) {
             l.Add(CPtr<CTextLetter>(new CTextLetter(Image::CreateRectRegion(CRect(0, 0, 5, 5)), 1)));
             // The decision is made valid on purpose, so that missing completion is the one reason
             // left to refuse this letter.
             l.Last()->Decision = CTextLetter::Letter;
         },
         false},
    };
    for(const CCase& c : cases) {
        // One array is spoiled while the other stays valid, so a constructor that checked just one
        // of them would fail in one of the two rounds.
        for(int spoiled = 0; spoiled < 2; spoiled++) {
            CTextWordsBuilder::CLetters arrays[2];
            // Fresh letters for each round, because Spoil may change the letters themselves and
            // not just the array.
            for(CTextWordsBuilder::CLetters& letters : arrays) {
                letters.Add(MakeRectLetter(CRect(0, 0, 10, 20), 0));
                letters.Add(MakeRectLetter(CRect(13, 0, 23, 20), 1, CTextLetter::Doubtful));
            }
            c.Spoil(arrays[spoiled]);
            // InternalErrorSource gives an empty string when nothing was thrown, and otherwise
            // text that names where the error arose.
            const std::string error =
                InternalErrorSource([&] { CTextWordsBuilder builder(arrays[0], arrays[1], nullptr); });
            EXPECT_EQ(error.empty(), c.Accepted) << c.What << " in array " << spoiled;
            if(!c.Accepted) {
                // The error has to come from the builder itself, not from deeper code that
                // stumbled over the bad letter later.
                EXPECT_NE(error.find("TextWordsBuilder"), std::string::npos) << error;
            }
        }
    }
}

TEST(TextWordsBuilder, NoLettersGiveNoWordsAndNoDirection)
{
    const CTextWordsBuilder::CLetters none;
    CTextWordsBuilder builder(none, none, nullptr);
    // The array starts with one fragment, so finding it empty after Build proves that old content
    // is removed even when there are no letters.
    CTextWordsBuilder::CWords words{CPtr<Image::CTextWordFragment>(new Image::CTextWordFragment)};
    builder.Build(SettingsFor(CRect(0, 0, 640, 480), 2), words);
    EXPECT_TRUE(words.IsEmpty());
    EXPECT_TRUE(builder.GetLines().IsEmpty());
    BObj::CArray<Image::CTextLineWords> lines;
    builder.GetLinesWithWords(lines);
    EXPECT_TRUE(lines.IsEmpty());

    CTextWordsBuilder lineOnly(none, none, nullptr);
    // The 7 is a marker: when no direction is found, the caller's value must stay as it was.
    Zentrope::CHomogeneousPoint2D direction(0.0, 7.0, 1.0, false);
    EXPECT_FALSE(lineOnly.FindMainLineDirection(SettingsFor(CRect(0, 0, 640, 480), 1), direction));
    EXPECT_EQ(direction.y, 7.0);
}

TEST(TextWordsBuilder, EmptyRectanglesAreRefused)
{
    const CTextWordsBuilder::CLetters none;
    // The first pair has a search rectangle of width 0, the second an image rectangle of height 0.
    // Each is refused, although without letters a valid call would simply give no words.
    for(const auto& [image, search] : {std::pair{CRect(0, 0, 640, 480), CRect(10, 10, 10, 20)},
                                       std::pair{CRect(0, 0, 640, 0), CRect(0, 0, 640, 480)}}) {
        CTextWordsBuilderSettings settings = SettingsFor(image, 2);
        // SettingsFor copied the image rectangle here, so the second pair needs its own, non-empty
        // search rectangle.
        settings.SearchRect = search;
        CTextWordsBuilder builder(none, none, nullptr);
        CTextWordsBuilder::CWords words;
        EXPECT_NE(InternalErrorSource([&] { builder.Build(settings, words); }), "");
        Zentrope::CHomogeneousPoint2D direction;
        EXPECT_NE(InternalErrorSource([&] { builder.FindMainLineDirection(settings, direction); }), "");
    }
}

// Lines with their words exist only where the build fitted line directions.
TEST(TextWordsBuilder, LinesWithWordsFollowTheLineMode)
{
    // Mode 0 fits no directions and so yields no line records; mode 1 yields one. The word itself
    // is built in both.
    for(const auto& [lineMode, records] : {std::pair{0, 0}, std::pair{1, 1}}) {
        CTextWordsBuilder::CLetters letters;
        for(int k = 0; k < 5; k++) {
            // Letters 10 wide start every 13 columns, leaving gaps of 3; the fifth spans 152 to
            // 162.
            letters.Add(MakeRectLetter(CRect(100 + 13 * k, 100, 110 + 13 * k, 120), k));
        }
        const CTextWordsBuilder::CLetters none;
        // Text lines are measured on the image: dark letters on light ground.
        const CPtr<Image::IImage> image = TestSupport::MakeGrayImage(640, 480, [](int x, int y) {
            // Paints the same columns as the letters: x = 109 gives 9 and is ink, x = 110 gives 10
            // and falls in the gap.
            return y >= 100 && y < 120 && x >= 100 && x < 162 && (x - 100) % 13 < 10 ? 220 : 20;
        });
        CTextWordsBuilder builder(letters, none, image);
        CTextWordsBuilder::CWords words;
        builder.Build(SettingsFor(CRect(0, 0, 640, 480), lineMode), words);
        ASSERT_EQ(words.Size(), 1) << lineMode;
        EXPECT_EQ(words[0]->Letters.Size(), 5);
        BObj::CArray<Image::CTextLineWords> lines;
        builder.GetLinesWithWords(lines);
        // Must stop the test on failure, since lines[0] is read below.
        ASSERT_EQ(lines.Size(), records) << lineMode;
        EXPECT_EQ(builder.GetLines().Size(), records);
        if(records == 1) {
            ASSERT_EQ(lines[0].Words.Size(), 1);
            // The record refers to the same fragment as the words array, not to a copy.
            EXPECT_EQ(lines[0].Words[0], words[0]);
        }
    }
}

// The line-only build: simple words of the letters in the search rectangle.
TEST(TextWordsBuilder, MainLineDirectionRunsAlongTheWords)
{
    // The letters end at column 162, so a search rectangle starting at 300 holds none of them and
    // no direction is found.
    for(const auto& [search, found] :
        {std::pair{CRect(0, 0, 640, 480), true}, std::pair{CRect(300, 0, 640, 480), false}}) {
        CTextWordsBuilder::CLetters letters;
        for(int k = 0; k < 5; k++) {
            // Each letter lies 13 to the right of the one before and 2 lower, which sets the slope
            // checked below.
            letters.Add(MakeRectLetter(CRect(100 + 13 * k, 100 + 2 * k, 110 + 13 * k, 120 + 2 * k), k));
        }
        const CTextWordsBuilder::CLetters none;
        // The letters come in the second array alone, and there is no image: this search needs
        // neither first-pass letters nor pixels.
        CTextWordsBuilder builder(none, letters, nullptr);
        CTextWordsBuilderSettings settings = SettingsFor(CRect(0, 0, 640, 480), 1);
        settings.SearchRect = search;
        Zentrope::CHomogeneousPoint2D direction(0.0, 0.0, 1.0, false);
        ASSERT_EQ(builder.FindMainLineDirection(settings, direction), found);
        // The direction is handed back through the argument only; the builder's own lines stay
        // empty even on success.
        EXPECT_TRUE(builder.GetLines().IsEmpty());
        if(found) {
            // One word: its own axis, 2 down for every 13 along.
            EXPECT_EQ(direction.w, 0.0);
            EXPECT_NEAR(direction.y / direction.x, 2.0 / 13.0, 1e-6);
        }
    }
}

// The same letter in both arrays would be registered twice.
TEST(TextWordsBuilder, OneArrayAsBothPassesIsRefusedByABuild)
{
    CTextWordsBuilder::CLetters letters{MakeRectLetter(CRect(0, 0, 10, 20), 0)};
    // The constructor accepts this, as each array is valid by itself; the repeated letter is
    // noticed in Build.
    CTextWordsBuilder builder(letters, letters, nullptr);
    CTextWordsBuilder::CWords words;
    EXPECT_NE(InternalErrorSource([&] { builder.Build(SettingsFor(CRect(0, 0, 640, 480), 0), words); }), "");
}

// Callers with their own fragments: construct with no letters, SetLineMode(2),
// FitLines, SetLines, BuildWords.
TEST(TextWordsBuilder, OwnFragmentsGetTheirDirectionAndReadingOrder)
{
    // One calculator without an image serves the words below, because they need properties but no
    // text lines.
    const CPtr<Image::CTextWordFragmentPropertiesCalculator> calculator(
        new Image::CTextWordFragmentPropertiesCalculator(nullptr));
    // Makes a word of four letters, each 10 by 20 with gaps of 3, so it is 49 wide. The index
    // marks the word, so that its place can be checked after sorting.
    const auto word = [&](int left, int top, int index) {
        CPtr<Image::CTextWordFragment> fragment(new Image::CTextWordFragment);
        for(int k = 0; k < 4; k++) {
            fragment->Letters.Add(MakeRectLetter(CRect(left + 13 * k, top, left + 13 * k + 10, top + 20), k));
        }
        // The builder receives these fragments ready made, so the caller has to compute their
        // properties beforehand.
        calculator->CalculateProperties(fragment);
        fragment->Index = index;
        return fragment;
    };
    const CTextWordsBuilder::CLetters none;
    CTextWordsBuilder builder(none, none, nullptr);
    builder.SetLineMode(2);
    // Before any direction: the horizontal.
    CTextWordsBuilder::CWords words{word(200, 100, 0), word(0, 100, 1), word(100, 0, 2)};
    builder.BuildWords(words);
    ASSERT_EQ(words.Size(), 3);
    EXPECT_EQ(words[0]->Index, 2);
    EXPECT_EQ(words[1]->Index, 1);
    EXPECT_EQ(words[2]->Index, 0);

    CTextWordsBuilder::CWords single{word(0, 0, 5)};
    CTextWordsBuilder::CDirections directions;
    // FitLines only returns the directions; the builder uses them after SetLines.
    builder.FitLines(single, directions);
    ASSERT_EQ(directions.Size(), 1);
    // Again a direction at infinity; a level word gives a slope of 0.
    EXPECT_EQ(directions[0].w, 0.0);
    EXPECT_NEAR(directions[0].y / directions[0].x, 0.0, 1e-9);
    builder.SetLines(directions);
    // Passes the builder its own array. Clearing the stored lines before copying from the argument
    // would lose them, and the size would drop to 0.
    builder.SetLines(builder.GetLines());
    EXPECT_EQ(builder.GetLines().Size(), 1);
    // Kept because BuildWords rewrites the array; a lone word must come back as the same object.
    const CPtr<Image::CTextWordFragment> only = single[0];
    builder.BuildWords(single);
    ASSERT_EQ(single.Size(), 1);
    EXPECT_EQ(single[0], only);

    CTextWordsBuilder::CWords empty;
    // Without fragments there is nothing to fit a direction to, and that is an error rather than
    // an empty result.
    EXPECT_NE(InternalErrorSource([&] { builder.FitLines(empty, directions); }), "");
}

// Words drawn on two lines: each letter is a connected part of the ink.
class TextWordsBuilderOnDrawnText : public testing::TestWithParam<double> {};

TEST_P(TextWordsBuilderOnDrawnText, WordsComeBackWholeInReadingOrder)
{
    const std::string font = TextTests::FindWordFont();
    if(font.empty()) {
        GTEST_SKIP() << "no DejaVu font installed";
    }
    const double degrees = GetParam();
    const std::vector<std::vector<std::string>> lines = {{"many", "words", "here"}, {"drawn", "for", "us"}};
    const int width = 900;
    const int height = 260;
    // One label per pixel, with -1 for no ink. The grey values start at 20, the light ground.
    std::vector<int> labels(static_cast<size_t>(width) * height, -1);
    std::vector<std::uint8_t> pixels(labels.size(), 20);
    std::vector<std::string> drawn;
    const double radians = degrees * std::numbers::pi / 180.0;
    for(size_t l = 0; l < lines.size(); l++) {
        // Line starts one below the other across the tilted lines.
        CFPoint pen(40.0 + 70.0 * l * std::sin(radians), 100.0 + 70.0 * l * std::cos(radians));
        for(const std::string& text : lines[l]) {
            const TextTests::CRenderedWord word = TextTests::RenderWord(text, 32, degrees, width, height, pen, font);
            for(size_t i = 0; i < labels.size(); i++) {
                if(word.Labels[i] >= 0) {
                    // A label is the word's number times 100 plus the label inside the word: the
                    // third letter of "words", the second word drawn, gets 102. This holds while a
                    // word has fewer than 100 letters.
                    labels[i] = static_cast<int>(drawn.size()) * 100 + word.Labels[i];
                }
                // Taking the larger value keeps the ink of words drawn earlier; a plain copy would
                // paint ground over them.
                pixels[i] = std::max(pixels[i], word.Pixels[i]);
            }
            drawn.push_back(text);
            // Two em to the next word: neighbours closer than about two letter pitches
            // are one word for the builder.
            pen = CFPoint(word.End.x + 64.0 * std::cos(radians), word.End.y - 64.0 * std::sin(radians));
        }
    }
    std::vector<int> letterLabels;
    const CTextWordsBuilder::CLetters letters = TextTests::MakeInkLetters(labels, width, height, letterLabels);
    size_t characters = 0;
    for(const std::string& text : drawn) {
        characters += text.size();
    }
    // Holds because none of the words has a character in two parts, such as a dotted i. A change
    // of the texts must keep to that, or the counts differ.
    ASSERT_EQ(static_cast<size_t>(letters.Size()), characters);
    // The second line as the letters of the other pass.
    CTextWordsBuilder::CLetters firstPass;
    CTextWordsBuilder::CLetters secondPass;
    // The first line holds words 0 to 2, so its labels stay below 300. The letter's Index is its
    // place in letterLabels.
    for(const CPtr<CTextLetter>& letter : letters) {
        (letterLabels[static_cast<size_t>(letter->Index)] < 300 ? firstPass : secondPass).Add(letter);
    }
    const CPtr<Image::IImage> image = TestSupport::MakeGrayImage(width, height, pixels);
    CTextWordsBuilder builder(firstPass, secondPass, image);
    CTextWordsBuilder::CWords words;
    CTextWordsBuilderSettings settings = SettingsFor(CRect(0, 0, width, height), 2);
    // Asks the build for the text lines as well; AreBaseLinesComputed is checked below for each
    // word.
    settings.BuildTextLines = true;
    builder.Build(settings, words);

    // Has to stop the test on failure, because words[w] and drawn[w] are read side by side below.
    ASSERT_EQ(static_cast<size_t>(words.Size()), drawn.size());
    for(int w = 0; w < words.Size(); w++) {
        std::set<int> expected;
        for(size_t c = 0; c < drawn[static_cast<size_t>(w)].size(); c++) {
            // Word w in the result must be the word drawn as number w, so the labels check the
            // reading order together with the content.
            expected.insert(w * 100 + static_cast<int>(c));
        }
        std::set<int> found;
        for(const auto& letter : words[w]->Letters) {
            found.insert(letterLabels[static_cast<size_t>(letter->Index)]);
        }
        // Comparing sets shows letters that are missing or came from another word, but not their
        // order within the word.
        EXPECT_EQ(found, expected) << "word " << w << " (" << drawn[static_cast<size_t>(w)] << ")";
        EXPECT_TRUE(words[w]->AreBaseLinesComputed);
        // Words 0 to 2 were built from the first array and the others from the second, so the flag
        // must follow the array of the letters.
        EXPECT_EQ(words[w]->IsFirstPass, w < 3 ? 1 : 0);
    }
    ASSERT_FALSE(builder.GetLines().IsEmpty());
    BObj::CArray<Image::CTextLineWords> lineWords;
    builder.GetLinesWithWords(lineWords);
    // There is one record for each fitted direction, in either test of this file that fits lines
    // during a build.
    ASSERT_EQ(lineWords.Size(), builder.GetLines().Size());
    int placed = 0;
    for(const Image::CTextLineWords& line : lineWords) {
        placed += line.Words.Size();
    }
    // The words placed on the lines add up to the number of words; one left out or listed twice
    // would change the sum.
    EXPECT_EQ(placed, words.Size());
}

// Level text, a small rise and a steeper fall, so that both signs of the tilt are covered.
INSTANTIATE_TEST_SUITE_P(Tilts, TextWordsBuilderOnDrawnText, testing::Values(0.0, 8.0, -15.0));

} // namespace
