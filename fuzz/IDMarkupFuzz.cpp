// A train-id markup file ("X.markup") read against a model of one to three
// pages. First byte: the pages count (1 + byte % 3); the next four: the
// image's width and height (little-endian 16-bit, 1 ... 65536); the rest is
// the markup text. Markup that reads must give one location per page with
// its corners inside the image, and fields the model has on their pages
// with regions inside the image; markup that does not read must be refused
// with the reader's one error (a std::runtime_error naming the file).
#include "FuzzSupport.h"
#include "IDMarkup.h"
#include "brioobj/UnicodeString.h"
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

[[noreturn]] void Finding(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
    std::abort();
}

// Fields "name" and "date of birth" on page 0, "number" on page 1 and "issued" on page 2.
class CPagesModel : public Image::IDReader::IDocumentModel {
public:
    explicit CPagesModel(int pages) : pagesCount(pages) {}
    int GetPagesCount() const override { return pagesCount; }
    bool HasField(const BObj::CUnicodeString& name, int pageIndex) const override
    {
        if(pageIndex < 0 || pageIndex >= pagesCount) {
            return false;
        }
        switch(pageIndex) {
        case 0:
            return name == u"name" || name == u"date of birth";
        case 1:
            return name == u"number";
        default:
            return name == u"issued";
        }
    }

private:
    int pagesCount;
};

bool Inside(const BObj::CPoint& point, BObj::CSize size)
{
    return point.x >= 0 && point.y >= 0 && point.x <= size.cx && point.y <= size.cy;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if(size < 5 || size > INT_MAX) {
        return 0;
    }
    const int pages = 1 + data[0] % 3;
    const BObj::CSize imageSize(1 + (data[1] | (data[2] << 8)), 1 + (data[3] | (data[4] << 8)));
    Fuzz::RunGuarded([&] {
        BObj::CPtr<CPagesModel> model(new CPagesModel(pages));
        std::istringstream text(std::string(reinterpret_cast<const char*>(data + 5), size - 5));
        Host::CIDMarkup markup;
        try {
            markup = Host::ReadIDMarkup(text, "fuzz.markup", *model, imageSize);
        } catch(const std::runtime_error& e) {
            if(std::string(e.what()).find("fuzz.markup") == std::string::npos) {
                Finding("a refusal that does not name the markup file");
            }
            return;
        }
        if(markup.Locations.Size() != pages) {
            Finding("not one location per page");
        }
        for(const Image::CPageLocation& location : markup.Locations) {
            for(const BObj::CPoint& corner : location.Corners) {
                if(!Inside(corner, imageSize)) {
                    Finding("a page corner outside the image");
                }
            }
        }
        for(const Image::IDReader::CFieldMarkup& field : markup.Markup) {
            if(!model->HasField(field.Name, field.PageIndex) || field.Region == nullptr) {
                Finding("a field the model does not have, or one without its region");
            }
            const BObj::CRect rect = field.Region->GetBoundingRect();
            if(rect.left >= rect.right || rect.top >= rect.bottom || !Inside({rect.left, rect.top}, imageSize) ||
               !Inside({rect.right, rect.bottom}, imageSize)) {
                Finding("a field's region empty or outside the image");
            }
        }
    });
    return 0;
}
