// The text letters builder: pieces of drawn words grouped into letters, the
// merged letter's fields, and enclosed regions merged into their letter.
#include "WordRenderer.h"
#include "text/TextLettersBuilder.h"
#include "toolset/ImageHelpers.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using BObj::CPtr;
using BObj::CRect;
using Image::CTextLetter;
using Image::CTextLettersBuilder;
using Image::IRegion;
using TestSupport::InternalErrorSource;

using CLetters = CTextLettersBuilder::CLetters;

// The pieces of a drawn word: one letter of decision 1 per connected area of
// its ink (8-connectivity), measured and completed as the finder does.
CLetters PiecesOf(const TextTests::CRenderedWord& word, const std::function<bool(int x, int y)>& erased)
{
    // Each ink pixel that the callback leaves in becomes a half-open rectangle of one pixel, so
    // the region is exactly the kept ink. A test cuts a glyph by erasing pixels here, while the
    // labels in the word stay as they were.
    std::vector<CRect> runs;
    for(int y = 0; y < word.Height; ++y) {
        for(int x = 0; x < word.Width; ++x) {
            // Labels are stored row by row, and a negative label marks a pixel without ink.
            if(word.Labels[static_cast<size_t>(y) * word.Width + x] >= 0 && !erased(x, y)) {
                runs.emplace_back(x, y, x + 1, y + 1);
            }
        }
    }
    const CPtr<IRegion> ink = Image::CreateRegion();
    ink->FillFromRects(runs.data(), static_cast<int>(runs.size()));
    BObj::CArray<CPtr<IRegion>> parts;
    ink->SplitIntoConnectedParts(parts, 0);
    CLetters letters;
    for(int i = 0; i < parts.Size(); ++i) {
        CPtr<CTextLetter> letter(new CTextLetter(parts[i], 1));
        letter->Index = i;
        letter->Decision = CTextLetter::Letter;
        // A level of -1 means that none was measured. The spread goes with it, since merging
        // rejects a letter that has one without the other.
        letter->MeanLevel = -1.0;
        letter->LevelSpread = -1.0;
        // The stroke width and the completion below are both preconditions of Build, which raises
        // an internal error on a letter lacking either.
        letter->StrokeWidth = Image::EstimateStrokeWidth(parts[i].Ptr(), letter->StrokeWidthTolerance);
        Image::CompleteTextLetter(*letter);
        letters.Add(letter);
    }
    return letters;
}

// The characters under each letter's pixels.
std::vector<std::set<int>> CharactersOf(const CLetters& letters, const TextTests::CRenderedWord& word)
{
    // Entry i belongs to letter i. A set of two or more characters shows neighbours wrongly
    // joined, and a character found in two sets shows pieces left apart.
    std::vector<std::set<int>> result;
    for(const CPtr<CTextLetter>& letter : letters) {
        BObj::CArray<BObj::CPoint> points;
        letter->Region->GetPoints(points);
        std::set<int> characters;
        for(const BObj::CPoint& p : points) {
            // The lookup has no bounds check and relies on letters made from the word's own
            // pixels. If a merge took in background, its negative label would enter the set and
            // break the tests' checks for one character per letter.
            characters.insert(word.Labels[static_cast<size_t>(p.y) * word.Width + p.x]);
        }
        result.push_back(characters);
    }
    return result;
}

// The columns of the character's ink.
std::pair<int, int> ColumnsOf(const TextTests::CRenderedWord& word, int character)
{
    // Both columns are inclusive. A character without ink leaves these start values, so the result
    // is {Width, -1}, with the first column beyond the last.
    int first = word.Width;
    int last = -1;
    for(int y = 0; y < word.Height; ++y) {
        for(int x = 0; x < word.Width; ++x) {
            if(word.Labels[static_cast<size_t>(y) * word.Width + x] == character) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return {first, last};
}

class TextLettersBuilderOnWords : public testing::Test {
protected:
    void SetUp() override
    {
        font = TextTests::FindWordFont();
        if(font.empty()) {
            // A skip in SetUp keeps the test body from running, so Render is not called with an
            // empty font.
            GTEST_SKIP() << "no DejaVu font installed";
        }
    }

    // The image widens with the text: the four characters of "mini" give 60 + 30 · 4 = 180 pixels.
    TextTests::CRenderedWord Render(const std::string& text) const
    {
        return TextTests::RenderWord(text, 40, 0.0, 60 + 30 * static_cast<int>(text.size()), 90, CFPoint(19.5, 64.5),
                                     font);
    }

    std::string font;
};

TEST_F(TextLettersBuilderOnWords, JoinsDotsToTheirStemsAndKeepsNeighboursApart)
{
    const TextTests::CRenderedWord word = Render("mini");
    const CLetters pieces = PiecesOf(word, [](int, int) { return false; });
    // The "m" and "n" are one piece each and both "i" are a stem and a dot: 2 + 2 · 2 = 6. The
    // assertion stops the test if the drawn glyphs touch or fall apart differently, as the counts
    // below would then mean nothing.
    ASSERT_EQ(pieces.Size(), 6);
    CLetters letters;
    CTextLettersBuilder(pieces).Build(letters);
    const std::vector<std::set<int>> characters = CharactersOf(letters, word);
    ASSERT_EQ(characters.size(), 4u);
    std::set<int> seen;
    for(const std::set<int>& c : characters) {
        ASSERT_EQ(c.size(), 1u);
        // Labels tell the two "i" apart by their place in the word. Four letters of one character
        // each, with no character repeated, leave no loose dot and no dot on the wrong stem.
        EXPECT_TRUE(seen.insert(*c.begin()).second);
    }
}

struct CWordCase {
    const char* Text;
    double Degrees;
};

// A parameterized suite has its own base class, so these tests look up the font themselves instead
// of using the fixture above.
class TextLettersBuilderOnTiltedWords : public testing::TestWithParam<CWordCase> {};

// Every character becomes one letter: dots join their stems, neighbours stay apart.
TEST_P(TextLettersBuilderOnTiltedWords, GivesOneLetterPerCharacter)
{
    const std::string font = TextTests::FindWordFont();
    if(font.empty()) {
        GTEST_SKIP() << "no DejaVu font installed";
    }
    const CWordCase c = GetParam();
    const std::string text = c.Text;
    const TextTests::CRenderedWord word = TextTests::RenderWord(
        text, 40, c.Degrees, 80 + 30 * static_cast<int>(text.size()), 200, CFPoint(29.5, 129.5), font);
    const CLetters pieces = PiecesOf(word, [](int, int) { return false; });
    CLetters letters;
    CTextLettersBuilder(pieces).Build(letters);
    const std::vector<std::set<int>> characters = CharactersOf(letters, word);
    std::set<int> seen;
    // These checks don't stop the test, so every bad letter of a word is reported. A letter of
    // several characters adds just its lowest one to the seen set, which then comes out too small.
    for(const std::set<int>& found : characters) {
        EXPECT_EQ(found.size(), 1u) << "a letter of several characters";
        seen.insert(*found.begin());
    }
    // The two counts fail in different ways: a loose dot makes more letters than characters while
    // the seen set stays complete, and a joined pair of neighbours lowers both.
    EXPECT_EQ(characters.size(), text.size());
    EXPECT_EQ(seen.size(), text.size());
}

// Each word has at least two dotted characters, "jiving" even three. With a tilt, a dot no longer
// sits straight above its stem, and it may lean towards a neighbour.
INSTANTIATE_TEST_SUITE_P(Words, TextLettersBuilderOnTiltedWords,
                         testing::Values(CWordCase{"jiving", 0.0}, CWordCase{"ijkl", 8.0}, CWordCase{"minimum", -6.0},
                                         CWordCase{"digit", 15.0}));

TEST_F(TextLettersBuilderOnWords, JoinsAGlyphBrokenByAOnePixelGap)
{
    const TextTests::CRenderedWord word = Render("bond");
    const auto [first, last] = ColumnsOf(word, 1);
    // Character 1 is the "o", counting from 0. A column through its middle cuts the ring at top
    // and bottom, which leaves two separate halves.
    const int middle = (first + last) / 2;
    const CLetters pieces = PiecesOf(word, [&](int x, int) { return x == middle; });
    // The pieces are "b", "n", "d" and the two halves of the "o".
    ASSERT_EQ(pieces.Size(), 5);
    CLetters letters;
    CTextLettersBuilder(pieces).Build(letters);
    const std::vector<std::set<int>> characters = CharactersOf(letters, word);
    // Five pieces becoming four letters means a single join. As each letter also holds one
    // character, that join must be the two halves of the "o".
    ASSERT_EQ(characters.size(), 4u);
    for(const std::set<int>& c : characters) {
        EXPECT_EQ(c.size(), 1u);
    }
}

// The stroke width is taken as given instead of being estimated from the shape, so a test can
// choose it freely and can pass -1 to get an unmeasured letter.
CPtr<CTextLetter> RectLetter(const std::vector<CRect>& rects, int decision, double strokeWidth)
{
    const CPtr<IRegion> region = Image::CreateRegion();
    region->FillFromRects(rects.data(), static_cast<int>(rects.size()));
    CPtr<CTextLetter> letter(new CTextLetter(region, 1));
    letter->Decision = decision;
    letter->StrokeWidth = strokeWidth;
    letter->StrokeWidthTolerance = 1.0;
    letter->MeanLevel = -1.0;
    letter->LevelSpread = -1.0;
    Image::CompleteTextLetter(*letter);
    return letter;
}

// Comparing these pointers tests identity: a letter that comes back unchanged has to be the same
// object, not an equal copy. The pointers own nothing, so the letters must outlive them.
std::vector<const CTextLetter*> Objects(const CLetters& letters)
{
    std::vector<const CTextLetter*> objects;
    for(const CPtr<CTextLetter>& letter : letters) {
        objects.push_back(letter.Ptr());
    }
    return objects;
}

TEST(TextLettersBuilder, FewLettersAndDoubtfulPiecesComeBackUnchanged)
{
    CLetters none;
    CLetters result;
    CTextLettersBuilder(none).Build(result);
    EXPECT_EQ(result.Size(), 0);

    CLetters single;
    single.Add(RectLetter({CRect(0, 0, 5, 10)}, CTextLetter::Letter, 2.0));
    CTextLettersBuilder(single).Build(result);
    EXPECT_EQ(Objects(result), Objects(single));

    // Two halves of a square broken by a one-pixel column: joined as
    // letters, left apart as doubtful pieces.
    CLetters halves;
    halves.Add(RectLetter({CRect(0, 0, 5, 10)}, CTextLetter::Letter, 2.0));
    halves.Add(RectLetter({CRect(6, 0, 11, 10)}, CTextLetter::Letter, 2.0));
    // The result still holds the letter of the previous call. A size of 1 shows that Build
    // replaces the contents instead of adding to them.
    CTextLettersBuilder(halves).Build(result);
    ASSERT_EQ(result.Size(), 1);
    // The area is 2 · 5 · 10 = 100. The empty column between the halves is not filled, which would
    // give 110.
    EXPECT_EQ(result[0]->Region->GetArea(), 100);
    EXPECT_EQ(result[0]->Decision, CTextLetter::Letter);
    // The array shares its letters, so this changes the very objects that the next builder gets.
    // They still are the two separate halves, because the join made a new letter and left its
    // parts alone.
    for(const CPtr<CTextLetter>& half : halves) {
        half->Decision = CTextLetter::Doubtful;
    }
    CTextLettersBuilder(halves).Build(result);
    EXPECT_EQ(Objects(result), Objects(halves));

    // The result may replace the input array itself.
    halves[1]->Decision = CTextLetter::Letter;
    halves[0]->Decision = CTextLetter::Letter;
    // Clearing the result before the input has been read would lose both halves here.
    CTextLettersBuilder(halves).Build(halves);
    EXPECT_EQ(halves.Size(), 1);
}

TEST(TextLettersBuilder, BestOpenEdgeIsTheFirstHeaviestDownToOneHalf)
{
    CLetters letters;
    for(int i = 0; i < 4; ++i) {
        // The squares serve as nodes. The edges and weights are set by hand below, so their
        // distances play no part.
        letters.Add(RectLetter({CRect(10 * i, 0, 10 * i + 5, 5)}, CTextLetter::Letter, 2.0));
    }
    BObj::CArray<CTextLetter*> pointers;
    for(const CPtr<CTextLetter>& letter : letters) {
        pointers.Add(letter.Ptr());
    }
    Image::CUndirectedWeightedLettersGraph graph;
    graph.Init(pointers, false);
    // The last argument is the edge's state, where 0 is open. This weight lies just below the
    // bound, so there is no best edge yet.
    graph.AddEdge(0, 1, 0.4999, 0);
    EXPECT_EQ(CTextLettersBuilder::FindBestOpenEdge(graph), nullptr);
    // The bound of one half is inclusive.
    Image::CWeightedGraphEdge* half = graph.AddEdge(1, 2, 0.5, 0);
    EXPECT_EQ(CTextLettersBuilder::FindBestOpenEdge(graph), half);
    // The heaviest edge of all is passed over because its state is not 0.
    graph.AddEdge(2, 3, 0.9, 2);
    // The next two edges tie at 0.8, and the one added first wins.
    Image::CWeightedGraphEdge* first = graph.AddEdge(0, 3, 0.8, 0);
    graph.AddEdge(1, 3, 0.8, 0);
    EXPECT_EQ(CTextLettersBuilder::FindBestOpenEdge(graph), first);
    // Once this edge is no longer open, the search moves on to the other edge of 0.8, which has
    // index 4 as the fifth one added, and not to the edge of 0.5.
    first->State = 3;
    EXPECT_EQ(CTextLettersBuilder::FindBestOpenEdge(graph), graph.GetEdge(4));
}

TEST(TextLettersBuilder, InputLettersMustBeMeasured)
{
    CLetters letters;
    letters.Add(RectLetter({CRect(0, 0, 5, 10)}, CTextLetter::Letter, 2.0));
    // The shape is the half square that joined in the test above, so the stroke width of -1 is
    // what Build rejects.
    letters.Add(RectLetter({CRect(6, 0, 11, 10)}, CTextLetter::Letter, -1.0));
    CLetters result;
    EXPECT_NE(InternalErrorSource([&] { CTextLettersBuilder(letters).Build(result); }), "");
    // The same letter twice in the input is an error too, even though it is fully measured.
    letters[1] = letters[0];
    EXPECT_NE(InternalErrorSource([&] { CTextLettersBuilder(letters).Build(result); }), "");
    // This letter bypasses RectLetter and is never completed. It gets a valid stroke width so that
    // the error cannot come from a missing one.
    letters[1] = CPtr<CTextLetter>(new CTextLetter(Image::CreateRectRegion(CRect(6, 0, 11, 10)), 1));
    letters[1]->StrokeWidth = 2.0;
    EXPECT_NE(InternalErrorSource([&] { CTextLettersBuilder(letters).Build(result); }), "");
}

struct CPartCase {
    CRect Rect;
    int Decision;
    double StrokeWidth;
    double Tolerance;
    double Level;
    double Spread;
};

// The fields after the parts are the values expected of the merged letter.
struct CMergedCase {
    std::vector<CPartCase> Parts;
    int Decision;
    double StrokeWidth;
    double Tolerance;
    double Level;
    double Spread;
};

TEST(TextLettersBuilder, MergedLetterFields)
{
    // In the first case the width 3, tolerance 2 and spread 8 are each the largest among the
    // parts, and one part of decision 1 outweighs two of decision 2. The level is the mean
    // weighted by area over the parts that have one: (10 · 100 + 30 · 200) / 40 = 175, where a
    // plain mean would give 150. In the second case no part has a level, so the merged letter has
    // none either.
    const CMergedCase cases[] = {
        // Areas 10, 20 and 30; the level of the part without one is ignored.
        {{{CRect(0, 0, 10, 1), 2, 2.0, 1.0, 100.0, 5.0},
          {CRect(0, 2, 10, 4), 1, 3.0, 0.5, -1.0, -1.0},
          {CRect(0, 5, 10, 8), 2, 1.0, 2.0, 200.0, 8.0}},
         1,
         3.0,
         2.0,
         175.0,
         8.0},
        {{{CRect(0, 0, 10, 1), 2, 2.0, 1.0, -1.0, -1.0}, {CRect(0, 2, 10, 4), 2, 1.5, 1.0, -1.0, -1.0}},
         2,
         2.0,
         1.0,
         -1.0,
         -1.0},
    };
    for(const CMergedCase& c : cases) {
        std::vector<CPtr<CTextLetter>> owned;
        BObj::CArray<CTextLetter*> parts;
        int area = 0;
        for(const CPartCase& part : c.Parts) {
            owned.push_back(RectLetter({part.Rect}, part.Decision, part.StrokeWidth));
            owned.back()->StrokeWidthTolerance = part.Tolerance;
            owned.back()->MeanLevel = part.Level;
            owned.back()->LevelSpread = part.Spread;
            parts.Add(owned.back().Ptr());
            area += static_cast<int>(part.Rect.Area());
        }
        // Index 17 is larger than the second part's 3, so finding it in the merged letter shows
        // that the first part's index is taken and not the smallest.
        owned[0]->Index = 17;
        owned[0]->ClassificationState = 2;
        owned[0]->Polarity = 0;
        owned[1]->Index = 3;
        const CPtr<CTextLetter> merged = CTextLettersBuilder::MakeMergedLetter(parts);
        EXPECT_EQ(merged->Decision, c.Decision);
        EXPECT_EQ(merged->StrokeWidth, c.StrokeWidth);
        EXPECT_EQ(merged->StrokeWidthTolerance, c.Tolerance);
        // The level comes from a division and is compared with a tolerance. The other numbers are
        // taken over from a part, so they must match exactly.
        EXPECT_DOUBLE_EQ(merged->MeanLevel, c.Level);
        EXPECT_EQ(merged->LevelSpread, c.Spread);
        EXPECT_EQ(merged->Index, 17);
        EXPECT_EQ(merged->ClassificationState, 2);
        EXPECT_EQ(merged->Polarity, 0);
        EXPECT_EQ(merged->Class, 0);
        EXPECT_EQ(merged->IsCompleted, 1);
        // The parts lie on separate rows, so their areas add up without overlap: 60 in the first
        // case and 30 in the second.
        EXPECT_EQ(merged->Region->GetArea(), area);
    }
    std::vector<CPtr<CTextLetter>> owned{RectLetter({CRect(0, 0, 2, 2)}, 1, 1.0),
                                         RectLetter({CRect(4, 0, 6, 2)}, 1, 1.0)};
    BObj::CArray<CTextLetter*> parts;
    parts.Add(owned[0].Ptr());
    // A single part is nothing to merge and counts as an internal error.
    EXPECT_NE(InternalErrorSource([&] { CTextLettersBuilder::MakeMergedLetter(parts); }), "");
    parts.Add(owned[1].Ptr());
    // There are two parts now, but the second has a level while its spread is still -1.
    owned[1]->MeanLevel = 50.0;
    EXPECT_NE(InternalErrorSource([&] { CTextLettersBuilder::MakeMergedLetter(parts); }), "");
}

TEST(TextLettersBuilder, MergesLettersEnclosedByAHull)
{
    // A ring of 20 x 20 with a blob in its hole, and a letter beside it.
    const std::vector<CRect> ring{CRect(0, 0, 20, 3), CRect(0, 17, 20, 20), CRect(0, 3, 3, 17), CRect(17, 3, 20, 17)};
    CLetters letters;
    // The blob stands before the ring, so the merge has to work when the enclosing letter comes
    // later in the array.
    letters.Add(RectLetter({CRect(8, 8, 12, 12)}, CTextLetter::NotLetter, 2.0));
    letters.Add(RectLetter(ring, CTextLetter::Letter, 3.0));
    letters.Add(RectLetter({CRect(30, 0, 40, 20)}, CTextLetter::Letter, 3.0));
    CLetters result;
    CTextLettersBuilder::MergeEnclosedLetters(letters, result);
    ASSERT_EQ(result.Size(), 2);
    // The blob of decision 0 joins the ring; the merged letter takes the first part's index.
    EXPECT_EQ(result[0]->Region->GetArea(), 16 + 400 - 196);
    // The ring's decision wins, although the blob comes first and gives the index.
    EXPECT_EQ(result[0]->Decision, CTextLetter::Letter);
    // A letter that takes part in no merge is passed on as the same object.
    EXPECT_EQ(result[1].Ptr(), letters[2].Ptr());

    // A ring of decision 0 starts no edge, and a blob's hull does not hold the ring.
    letters[0]->Decision = CTextLetter::Letter;
    letters[1]->Decision = CTextLetter::NotLetter;
    CTextLettersBuilder::MergeEnclosedLetters(letters, result);
    EXPECT_EQ(Objects(result), Objects(letters));

    // The result holds three letters from the call before, and an empty input must clear them.
    CTextLettersBuilder::MergeEnclosedLetters(CLetters(), result);
    EXPECT_EQ(result.Size(), 0);
    // The result may replace the input array itself.
    letters[1]->Decision = CTextLetter::Doubtful;
    CTextLettersBuilder::MergeEnclosedLetters(letters, letters);
    EXPECT_EQ(letters.Size(), 2);
}

} // namespace
