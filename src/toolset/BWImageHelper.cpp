/*
 * Black-and-white images are handled here as lines of run words, taken from a reader and passed to
 * a writer or a region without unpacking pixels. Reader lines are held by CHeldLine for as long as
 * their words are in use, and their form is checked before an operation or a region relies on
 * them. Functions that return an object empty the result first, build into a local and assign it
 * last, so a failure on the way leaves no half-filled result behind.
 */
#include "toolset/BWImageHelper.h"
#include "toolset/ModuleServices.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include <vector>

namespace Image::BWImageHelper {

namespace {

void checkBlackWhite(IImage* image)
{
    if(image == nullptr || image->GetKind() != IK_BlackWhite) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
}

// A line of the image module's reader, checked: it must end within the
// words a line of the width can take, with runs inside the width.
int checkedLineWords(const DWORD* words, int width)
{
    // A count of 0 can only mean a malformed line, since even a line without black pixels has its
    // terminator and counts 1.
    const int count = CheckRLELine(words, MaxRLELineWords(width), 0, width);
    if(count == 0) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return count;
}

BObj::CPtr<IRegion> newRegion()
{
    const BObj::CPtr<BObj::IObject> object = BObj::DoCreateObject(u"Image.Region");
    // The cast of a null pointer is null as well, so a failed creation and an object of another
    // type end in the same error.
    IRegion* region = dynamic_cast<IRegion*>(object.Ptr());
    if(region == nullptr) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return BObj::CPtr<IRegion>(region);
}

// Holds a line of a reader and releases it on every way out.
class CHeldLine {
public:
    // If GetLine throws, the object was never constructed and its destructor does not run, so only
    // a line that was really obtained is released.
    CHeldLine(IRLEImageReader& reader, int y) : reader(reader), y(y), words(reader.GetLine(y)) {}
    ~CHeldLine()
    {
        // A destructor must not let an exception out: that would end the program, so a failed
        // release is only traced.
        try {
            reader.ReleaseLine(y);
        } catch(const std::exception& e) {
            BObj::TraceDestructorException("CHeldLine", e);
        }
    }
    // A copy would release the same line a second time.
    CHeldLine(const CHeldLine&) = delete;
    CHeldLine& operator=(const CHeldLine&) = delete;
    const DWORD* Words() const { return words; }
private:
    IRLEImageReader& reader;
    int y;
    const DWORD* words;
};

} // namespace

void CombineImages(BObj::CPtr<IImage>& result, IImage* a, IImage* b, TLineOperation operation)
{
    result.Release();
    checkBlackWhite(a);
    checkBlackWhite(b);
    const BObj::CPtr<IImageInfo> infoA = a->GetInfo();
    const BObj::CPtr<IImageInfo> infoB = b->GetInfo();
    const int width = infoA->GetWidth();
    const int height = infoA->GetHeight();
    // The lines are combined row by row at the same columns, so the sizes must agree exactly;
    // nothing is cropped or padded.
    if(width != infoB->GetWidth() || height != infoB->GetHeight() || operation == nullptr) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    BObj::CPtr<IImageServices> services;
    CreateImageServices(services);
    BObj::CPtr<IImage> combined;
    // The new image is modelled on A alone; B contributes only its runs.
    services->CreateImageLike(combined, *infoA);
    BObj::CPtr<IRLEImageReader> readerA;
    BObj::CPtr<IRLEImageReader> readerB;
    BObj::CPtr<IRLEImageWriter> writer;
    GetRLEImageReader(a, readerA);
    GetRLEImageReader(b, readerB);
    GetRLEImageWriter(combined.Ptr(), writer);
    const int bufferSize = writer->GetLineBufferSize();
    for(int y = 0; y < height; ++y) {
        DWORD* buffer = writer->GetLine(y);
        DWORD* end = nullptr;
        {
            // The inner block releases both source lines before the output line is closed. The
            // operation reads their words directly, so they must be held until it returns, while
            // its end pointer has to outlive the block.
            const CHeldLine lineA(*readerA, y);
            const CHeldLine lineB(*readerB, y);
            checkedLineWords(lineA.Words(), width);
            checkedLineWords(lineB.Words(), width);
            end = operation(lineA.Words(), lineB.Words(), buffer, buffer + bufferSize);
        }
        writer->SetLineEnd(y, end);
        writer->ReleaseLine(y);
    }
    result = combined;
}

void UniteImages(BObj::CPtr<IImage>& result, IImage* a, IImage* b)
{
    CombineImages(result, a, b, &UniteRLELines);
}

void IntersectImages(BObj::CPtr<IImage>& result, IImage* a, IImage* b)
{
    CombineImages(result, a, b, &IntersectRLELines);
}

// Also serves as a check of the whole image, because each line passes through checkedLineWords. A
// blank image 100 rows high counts 100, one terminator per row.
int CalculateRLEWordCount(IImage* image)
{
    checkBlackWhite(image);
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    BObj::CPtr<IRLEImageReader> reader;
    GetRLEImageReader(image, reader);
    // Summed in a wider type so that a total beyond the int range is noticed and reported instead
    // of overflowing.
    long long count = 0;
    for(int y = 0; y < info->GetHeight(); ++y) {
        const CHeldLine line(*reader, y);
        count += checkedLineWords(line.Words(), info->GetWidth());
    }
    if(count > INT32_MAX) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return static_cast<int>(count);
}

namespace {

// The checks of a copy: markers intact and every line well formed.
bool isValidRLEImageData(const CRLEImageData& data)
{
    const int width = data.GetWidth();
    const int height = data.GetHeight();
    // The header fields are tested before any line is walked. A capacity below the height can be
    // refused at once, as each line needs at least its terminator.
    if(data.GetLeadingMarker() != RLETerminator || !data.IsGuardIntact() || width < 1 || width >= RLEColumnLimit
        || height < 1 || height >= RLEColumnLimit || data.GetCapacity() < height || data.RefCount() < 1) {
        return false;
    }
    const DWORD* words = data.GetLines();
    int position = 0;
    int lines = 0;
    // Lines lie back to back, so the word count of one gives the start of the next: counts of 1, 3
    // and 1 put the lines at 0, 1 and 4. If the words run out early, the loop stops with fewer
    // lines than the height and the data is refused.
    while(lines < height && position < data.GetCapacity()) {
        const int count = CheckRLELine(words + position, data.GetCapacity() - position, 0, width);
        if(count == 0) {
            return false;
        }
        position += count;
        ++lines;
    }
    return lines == height;
}

} // namespace

void CreateRLEImageData(BObj::CPtr<CRLEImageData>& result, IImage* image)
{
    result.Release();
    checkBlackWhite(image);
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    const int width = info->GetWidth();
    const int height = info->GetHeight();
    // The image is read twice: this pass checks the lines and finds the exact block size, the
    // second one copies. The image must not change in between, or the copy would no longer fit the
    // count.
    const int count = CalculateRLEWordCount(image);
    BObj::CPtr<CRLEImageData> data(CRLEImageData::Create(count));
    // Both must be set before isValidRLEImageData, which takes the number of lines and the column
    // limit from them.
    data->SetHeight(height);
    data->SetWidth(width);
    BObj::CPtr<IRLEImageReader> reader;
    GetRLEImageReader(image, reader);
    DWORD* position = data->GetLines();
    DWORD* const end = data->GetLines() + count;
    for(int y = 0; y < height; ++y) {
        const CHeldLine line(*reader, y);
        // The copy itself is checked below; the bound keeps it in the block.
        position = CopyRLELines(line.Words(), position, 1, end);
    }
    if(!isValidRLEImageData(*data)) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    result = data;
}

void CreateImageFromRegion(BObj::CPtr<IImage>& result, const IRegion* region, const BObj::CSize& size, int resolution)
{
    result.Release();
    if(region == nullptr) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    const BObj::CRect bounds = region->GetBoundingRect();
    // The region is placed without a shift, its coordinates being taken as image pixels, so it
    // must lie wholly inside the requested size.
    if(!BObj::CRect(0, 0, size.cx, size.cy).IncludesRect(bounds)) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    BObj::CPtr<IImageServices> services;
    CreateImageServices(services);
    BObj::CPtr<IImage> image;
    services->CreateBlackWhiteImage(image, size.cx, size.cy, resolution);
    BObj::CPtr<IRLEImageWriter> writer;
    GetRLEImageWriter(image.Ptr(), writer);
    const int bufferSize = writer->GetLineBufferSize();
    for(int y = 0; y < size.cy; ++y) {
        DWORD* buffer = writer->GetLine(y);
        DWORD* end = buffer;
        // Rows outside the region's bounds are not asked of it and become blank lines, a lone
        // terminator. With 10 rows and bounds from 3 to 6, rows 3 to 5 are copied and the other
        // seven are blank.
        if(y < bounds.top || y >= bounds.bottom) {
            *end++ = RLETerminator;
        } else {
            const DWORD* words = region->GetLine(y);
            checkedLineWords(words, size.cx);
            end = CopyRLELines(words, buffer, 1, buffer + bufferSize);
        }
        writer->SetLineEnd(y, end);
        writer->ReleaseLine(y);
    }
    result = image;
}

void CreateRegionFromImage(BObj::CPtr<IRegion>& result, IImage* image)
{
    result.Release();
    // Tested here separately because the image's info is read before checkBlackWhite gets to see
    // the pointer.
    if(image == nullptr) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    const int height = info->GetHeight();
    checkBlackWhite(image);
    BObj::CPtr<IRLEImageReader> reader;
    GetRLEImageReader(image, reader);
    BObj::CArray<DWORD> words;
    for(int y = 0; y < height; ++y) {
        const CHeldLine line(*reader, y);
        const int count = checkedLineWords(line.Words(), info->GetWidth());
        // Terminators are copied along with the runs; they are what separates the rows in this
        // single block.
        words.Add(line.Words(), count);
    }
    const BObj::CPtr<IRegion> region = newRegion();
    // An image without rows leaves the array empty, and null is passed instead of a pointer to its
    // first word. The origin (0, 0) keeps the region's coordinates equal to those of the image.
    region->FillFromRuns(words.IsEmpty() ? nullptr : words.GetPtr(), height, BObj::CPoint(0, 0));
    result = region;
}

} // namespace Image::BWImageHelper
