/*
 * Reads a markup text line by line into page corners and field rectangles, checking each value
 * against the document model and the image size as it is read. Each line is split into words that
 * are views into it, and its first word picks the page or the field reader. Pages are gathered in
 * one slot per model page, so their lines may come in any order, and are copied to the result in
 * page order at the end. The first fault throws, so a caller gets a complete result or none.
 */
#include "IDMarkup.h"
#include "VisibleText.h"
#include "brioobj/Factory.h"
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace Host {

namespace fs = std::filesystem;
namespace IDReader = Image::IDReader;

namespace {

// The words of the line between blanks and tabs.
std::vector<std::string_view> wordsOf(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t start = line.find_first_not_of(" \t");
    while(start != std::string_view::npos) {
        // On the last word find_first_of gives npos, the largest value, and the minimum turns it
        // into the line's length.
        const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
        words.push_back(line.substr(start, end - start));
        start = line.find_first_not_of(" \t", end);
    }
    return words;
}

// One markup text being read: its lines' failures name the file and the line.
class CMarkupReader {
public:
    // The model is held by reference and must outlive the reader. The line count and the set of
    // fields are never reset, so each text needs a reader of its own.
    CMarkupReader(const fs::path& markupPath, const IDReader::IDocumentModel& documentModel, BObj::CSize size)
        : path(markupPath), model(documentModel), imageSize(size)
    {
    }

    void Read(std::istream& file, CIDMarkup& result)
    {
        // An empty slot means that the page has had no line yet, which serves both the check for
        // repeated pages and the one for missing pages.
        std::vector<std::optional<Image::CPageLocation>> pages(static_cast<std::size_t>(model.GetPagesCount()));
        bool anyPage = false;
        std::string text;
        while(std::getline(file, text)) {
            // Counted before anything is skipped, so that blank lines and comments keep the
            // reported number equal to the one an editor shows.
            ++line;
            // Text with CR LF line ends keeps its CR after getline; left there, it would stick to
            // the last number and make it fail.
            if(!text.empty() && text.back() == '\r') {
                text.pop_back();
            }
            const std::vector<std::string_view> words = wordsOf(text);
            // The test for no words must come first, as front() needs one. A '#' starts a comment
            // only at the first word; later in a line it is ordinary text.
            if(words.empty() || words.front().front() == '#') {
                continue;
            }
            if(words.front() == "page") {
                readPage(words, pages);
                anyPage = true;
            } else if(words.front() == "field") {
                result.Markup.Add(readField(text, words));
            } else {
                fail("a line is 'page ...' or 'field ...', not '" + std::string(words.front()) + " ...'");
            }
        }
        // The loop ends in the same way at the end of the text and on a read error. Testing this
        // before the pages keeps a broken read from being reported as a missing page.
        if(file.bad()) {
            throw std::runtime_error("the markup file '" + path.string() + "' cannot be read");
        }
        // The default applies only when there is no page line at all and the model has one page; a
        // two-page model without page lines fails at page 0.
        if(!anyPage && pages.size() == 1) {
            pages[0] = wholeImage();
        }
        for(std::size_t page = 0; page < pages.size(); ++page) {
            if(!pages[page].has_value()) {
                throw std::runtime_error(path.string() + ": no line 'page " + std::to_string(page) + " ...' for page " +
                                         std::to_string(page) + " of the model's " + std::to_string(pages.size()));
            }
            result.Locations.Add(*pages[page]);
        }
    }

private:
    const fs::path path;
    const IDReader::IDocumentModel& model;
    const BObj::CSize imageSize;
    int line = 0;
    // The fields given so far, by name and page.
    std::set<std::pair<std::string, int>> fields;

    [[noreturn]] void fail(const std::string& what) const
    {
        throw std::runtime_error(path.string() + ":" + std::to_string(line) + ": " + VisibleText(what));
    }

    int number(std::string_view word) const
    {
        int value = 0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        // The whole word must be used up: "12px" stops at the 'p' and fails, as do "+5" and a
        // value too large for int. "-5" passes here and is left to the range checks.
        if(error != std::errc() || end != word.data() + word.size()) {
            fail("'" + std::string(word) + "' is no whole number");
        }
        return value;
    }

    int pageIndex(std::string_view word) const
    {
        const int index = number(word);
        if(index < 0 || index >= model.GetPagesCount()) {
            fail("the model has no page " + std::string(word) + " (its pages are 0 to " +
                 std::to_string(model.GetPagesCount() - 1) + ")");
        }
        return index;
    }

    // The far edges count as inside, because coordinates name pixel borders: in an image of 640 x
    // 480 the corner (640, 480) is valid, and a rectangle covering the whole image needs it.
    bool insideImage(int x, int y) const { return x >= 0 && y >= 0 && x <= imageSize.cx && y <= imageSize.cy; }

    std::string imageSizeText() const { return std::to_string(imageSize.cx) + " x " + std::to_string(imageSize.cy); }

    Image::CPageLocation wholeImage() const
    {
        return {{BObj::CPoint(0, 0), BObj::CPoint(imageSize.cx, 0), BObj::CPoint(imageSize.cx, imageSize.cy),
                 BObj::CPoint(0, imageSize.cy)}};
    }

    // "page INDEX x0 y0 x1 y1 x2 y2 x3 y3".
    void readPage(const std::vector<std::string_view>& words, std::vector<std::optional<Image::CPageLocation>>& pages)
    {
        if(words.size() != 10) {
            fail("a page line is 'page INDEX x0 y0 x1 y1 x2 y2 x3 y3'");
        }
        const int index = pageIndex(words[1]);
        if(pages[static_cast<std::size_t>(index)].has_value()) {
            fail("page " + std::to_string(index) + " is given twice");
        }
        Image::CPageLocation location;
        for(int i = 0; i < 4; ++i) {
            // Corner i takes words 2 + 2i and 3 + 2i, so the last corner reads words 8 and 9 of
            // the ten.
            location.Corners[i] = BObj::CPoint(number(words[2 + 2 * i]), number(words[3 + 2 * i]));
            if(!insideImage(location.Corners[i].x, location.Corners[i].y)) {
                fail("the page corners leave the image of " + imageSizeText() + " pixels");
            }
        }
        if(!isConvex(location)) {
            fail("the page corners make no convex quadrangle in the order top-left, top-right, bottom-right, "
                 "bottom-left");
        }
        pages[static_cast<std::size_t>(index)] = location;
    }

    // Every turn from one side to the next goes the same way as those of a
    // rectangle's top-left, top-right, bottom-right and bottom-left corners.
    static bool isConvex(const Image::CPageLocation& location)
    {
        for(int i = 0; i < 4; ++i) {
            const BObj::CPoint& a = location.Corners[i];
            const BObj::CPoint& b = location.Corners[(i + 1) % 4];
            const BObj::CPoint& c = location.Corners[(i + 2) % 4];
            // The cross product of two neighbouring sides, with y growing downwards. For corners
            // (0,0), (100,0), (100,50) it is 100 * 50 - 0 * 0 = 5000. The reverse order gives
            // negative turns, and three corners on one line, or two equal neighbours, give 0. The
            // products are 64-bit since sides of 50000 pixels already exceed an int.
            const std::int64_t turn =
                static_cast<std::int64_t>(b.x - a.x) * (c.y - b.y) - static_cast<std::int64_t>(b.y - a.y) * (c.x - b.x);
            if(turn <= 0) {
                return false;
            }
        }
        return true;
    }

    // "field NAME PAGE left top right bottom"; the name runs from the word
    // after "field" to the word before the page.
    IDReader::CFieldMarkup readField(const std::string& text, const std::vector<std::string_view>& words)
    {
        if(words.size() < 7) {
            fail("a field line is 'field NAME PAGE left top right bottom'");
        }
        // The five words from the end are fixed, so the name may have several words. In "field
        // Date of birth 0 10 20 110 40" there are nine words, the page is word 4 and the name is
        // words 1 to 3.
        const std::size_t last = words.size() - 5;
        // The pointer differences hold only because the words are views into this same text.
        // Cutting the name from the text keeps the blanks between its words as they were typed.
        const std::size_t nameStart = static_cast<std::size_t>(words[1].data() - text.data());
        const std::size_t nameEnd =
            static_cast<std::size_t>(words[last - 1].data() - text.data()) + words[last - 1].size();
        IDReader::CFieldMarkup item;
        const std::string name = text.substr(nameStart, nameEnd - nameStart);
        item.Name = BObj::CUnicodeString(BObj::Utf8ToUtf16(name));
        item.PageIndex = pageIndex(words[last]);
        if(!model.HasField(item.Name, item.PageIndex)) {
            fail("the model has no field '" + name + "' on page " + std::to_string(item.PageIndex));
        }
        const BObj::CRect rect(number(words[last + 1]), number(words[last + 2]), number(words[last + 3]),
                               number(words[last + 4]));
        if(rect.left >= rect.right || rect.top >= rect.bottom) {
            fail("the field's rectangle is empty (left must be less than right, top less than bottom)");
        }
        // Two opposite corners are enough, since the rectangle is already known to be ordered.
        if(!insideImage(rect.left, rect.top) || !insideImage(rect.right, rect.bottom)) {
            fail("the field's rectangle leaves the image of " + imageSizeText() + " pixels");
        }
        // The key is name and page together, so the same name may appear once on each page that
        // has it.
        if(!fields.emplace(name, item.PageIndex).second) {
            fail("the field '" + name + "' on page " + std::to_string(item.PageIndex) + " is given twice");
        }
        item.Region = BObj::CreateObject<Image::IRegion>(u"Image.Region");
        item.Region->SetRect(rect);
        return item;
    }
};

} // namespace

CIDMarkup ReadIDMarkup(std::istream& text, const fs::path& markupPath, const IDReader::IDocumentModel& model,
                       BObj::CSize imageSize)
{
    CIDMarkup markup;
    CMarkupReader(markupPath, model, imageSize).Read(text, markup);
    return markup;
}

} // namespace Host
