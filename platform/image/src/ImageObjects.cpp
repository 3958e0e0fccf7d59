/*
 * Stores an image either as one pixel block (gray, colour) or as encoded runs line by line
 * (black-and-white), and hands out its lines through small reader and writer objects. A caller
 * takes a line, works on it and releases it. Pixel writers point straight into the block, and
 * their release marks the line as filled; the run writer works on a private copy that is checked
 * and stored at release. On an image with a fetcher, the first access to an unfilled line calls
 * the fetcher, which delivers through such a pixel writer.
 */
#include "ImageObjects.h"
#include "image/RunLine.h"
#include "brioobj/Errors.h"
#include "brioobj/ScopeExit.h"
#include <climits>
#include <map>
#include <new>

namespace Image::Detail {

namespace {

// The image of a line reader or writer and the count of the lines it holds,
// so that a release without a take is caught.
class CHeldLines {
public:
    explicit CHeldLines(CImageObject* image) : image(image), held(static_cast<std::size_t>(image->Height()), 0) {}
    CImageObject& Image() const { return *image; }
    // The line of row y, counted as held.
    template<class TWord>
    TWord* Take(int y, TWord* line)
    {
        image->CheckLine(y);
        // A count rather than a flag, since a row may be taken again before it is released: two
        // takes need two releases. Callers work out `line` before this runs, so a fetch that
        // throws leaves the count as it was.
        ++held[static_cast<std::size_t>(y)];
        return line;
    }
    void Release(int y)
    {
        image->CheckLine(y);
        int& count = held[static_cast<std::size_t>(y)];
        if(count == 0) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        --count;
    }
private:
    BObj::CPtr<CImageObject> image;
    // Takes less releases, line by line.
    std::vector<int> held;
};

template<class TReader>
class CPixelReader : public TReader {
public:
    explicit CPixelReader(CImageObject* image) : lines(image) {}
    void ReleaseLine(int y) override { lines.Release(y); }
    const BYTE* GetLine(int y) override { return lines.Take(y, lines.Image().PixelLine(y)); }
private:
    CHeldLines lines;
};

template<class TWriter>
class CPixelWriter : public TWriter {
public:
    explicit CPixelWriter(CImageObject* image) : lines(image) {}
    void ReleaseLine(int y) override
    {
        lines.Release(y);
        // Comes after the checked release, so an unmatched release raises its error before the
        // line can pass as filled.
        lines.Image().MarkFilled(y);
    }
    int GetLineLength() const override { return lines.Image().LineLength(); }
    // PixelLine fetches an unfilled line first, so a caller may change part of a line and keep the
    // rest.
    BYTE* GetLine(int y) override { return lines.Take(y, lines.Image().PixelLine(y)); }
private:
    CHeldLines lines;
};

class CRLEReader : public IRLEImageReader {
public:
    explicit CRLEReader(CImageObject* image) : lines(image) {}
    void ReleaseLine(int y) override { lines.Release(y); }
    const DWORD* GetLine(int y) override { return lines.Take(y, lines.Image().RunLine(y).data()); }
private:
    CHeldLines lines;
};

// Unlike with the pixel writers, a row can be out only once at a time. Readers see the old words
// until ReleaseLine stores the new ones; a buffer never released is dropped with the writer.
class CRLEWriter : public IRLEImageWriter {
public:
    explicit CRLEWriter(CImageObject* image) : image(image), bufferSize(MaxRLELineWords(image->Width())) {}

    void ReleaseLine(int y) override
    {
        auto it = buffers.find(y);
        if(it == buffers.end()) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        // The buffer leaves the map before the check, so when a line is refused below the image
        // keeps its former words.
        CLineBuffer line = std::move(it->second);
        buffers.erase(it);
        // Without SetLineEnd the check may run to the end of the buffer; with it the counted
        // length must match exactly. An end set at 3 words with only 2 counted is an error.
        const int limit = line.FixedEnd > 0 ? line.FixedEnd : bufferSize;
        const int count = CheckRLELine(line.Words.data(), limit, 0, image->Width());
        if(count == 0 || (line.FixedEnd > 0 && count != line.FixedEnd)) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        line.Words.resize(static_cast<std::size_t>(count));
        image->SetRunLine(y, std::move(line.Words));
    }
    int GetLineBufferSize() const override { return bufferSize; }
    DWORD* GetLine(int y) override
    {
        image->CheckLine(y);
        if(buffers.count(y) != 0) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        CLineBuffer& line = buffers[y];
        line.Words = image->RunLine(y);
        // The terminators give room for the longest line, and words past the old end already read
        // as an end.
        line.Words.resize(static_cast<std::size_t>(bufferSize), RLETerminator);
        return line.Words.data();
    }
    void ClearLine(int y) override
    {
        CLineBuffer& line = heldLine(y);
        // A terminator in the first word is a white line. An end fixed earlier would no longer
        // match it, so that is dropped too.
        line.Words[0] = RLETerminator;
        line.FixedEnd = 0;
    }
    void SetLineEnd(int y, const DWORD* end) override
    {
        CLineBuffer& line = heldLine(y);
        // `end` points just past the terminator, into the buffer GetLine returned: a white line
        // gives a count of 1.
        const std::ptrdiff_t count = end - line.Words.data();
        if(end == nullptr || count < 1 || count > bufferSize) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        line.FixedEnd = static_cast<int>(count);
    }

private:
    struct CLineBuffer {
        std::vector<DWORD> Words;
        int FixedEnd = 0;
    };
    BObj::CPtr<CImageObject> image;
    int bufferSize;
    std::map<int, CLineBuffer> buffers;

    CLineBuffer& heldLine(int y)
    {
        auto it = buffers.find(y);
        if(it == buffers.end()) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        return it->second;
    }
};

// RunLine returns this by reference for rows without words, so white rows need no words of their
// own.
const std::vector<DWORD> emptyRunLine{RLETerminator};

} // namespace

CImageInfo::CImageInfo(int kind, int width, int height, int horizontalResolution, int verticalResolution,
        BObj::CPtr<IMetadataQueryReader> metadata) :
    kind(kind), width(width), height(height), xResolution(horizontalResolution), yResolution(verticalResolution),
    metadata(std::move(metadata))
{
}

CImageObject::CImageObject(int kind, int width, int height, int horizontalResolution, int verticalResolution,
        bool white) :
    kind(kind), width(width), height(height)
{
    if(kind < IK_BlackWhite || kind > IK_Color || width < 1 || height < 1 || horizontalResolution < 0
        || verticalResolution < 0) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    if(kind == IK_BlackWhite) {
        if(width >= RLEColumnLimit) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        // Lines not set yet hold no words: white (RunLine).
        runLines.resize(static_cast<std::size_t>(height));
    } else {
        const long long bytes = static_cast<long long>(width) * height * BytesPerPixel();
        // LineLength returns an int, so a line's bytes must fit one: a colour width of 715827882
        // gives 2147483646 and passes, one pixel more does not.
        if(static_cast<long long>(width) * BytesPerPixel() > INT_MAX || bytes > (1LL << 40)) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        try {
            if(white) {
                // Colour holds brightness, so white is 255 in each byte; gray holds darkness, so
                // white is 0.
                pixels.assign(static_cast<std::size_t>(bytes), kind == IK_Color ? BYTE{255} : BYTE{0});
            } else {
                // CUnsetAllocator leaves these bytes without a value, so they must be written
                // before they are read.
                pixels.resize(static_cast<std::size_t>(bytes));
            }
        } catch(const std::bad_alloc&) {
            BObj::ThrowMemoryException();
        }
    }
    info = new CImageInfo(kind, width, height, horizontalResolution, verticalResolution);
}

BObj::CPtr<BObj::IObject> CImageObject::GetReader()
{
    switch(kind) {
        case IK_BlackWhite: return BObj::CPtr<BObj::IObject>(new CRLEReader(this));
        case IK_Gray: return BObj::CPtr<BObj::IObject>(new CPixelReader<IGrayImageReader>(this));
        default: return BObj::CPtr<BObj::IObject>(new CPixelReader<IRGBImageReader>(this));
    }
}

BObj::CPtr<BObj::IObject> CImageObject::GetWriter()
{
    switch(kind) {
        case IK_BlackWhite: return BObj::CPtr<BObj::IObject>(new CRLEWriter(this));
        case IK_Gray: return BObj::CPtr<BObj::IObject>(new CPixelWriter<IGrayImageWriter>(this));
        default: return BObj::CPtr<BObj::IObject>(new CPixelWriter<IRGBImageWriter>(this));
    }
}

void CImageObject::CheckLine(int y) const
{
    if(y < 0 || y >= height) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
}

BYTE* CImageObject::PixelBlock()
{
    if(kind == IK_BlackWhite) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    // The caller gets one pointer for all lines and can trigger no fetch later, so every line is
    // fetched now. The pointer stays good for the image's life, as the block is not resized after
    // construction.
    if(!fetcher.IsNull()) {
        for(int y = 0; y < height; ++y) {
            ensureFilled(y);
        }
    }
    return pixels.data();
}

BYTE* CImageObject::PixelLine(int y)
{
    CheckLine(y);
    if(kind == IK_BlackWhite) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    ensureFilled(y);
    return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(LineLength());
}

const std::vector<DWORD>& CImageObject::RunLine(int y) const
{
    CheckLine(y);
    if(kind != IK_BlackWhite) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    const std::vector<DWORD>& words = runLines[static_cast<std::size_t>(y)];
    return words.empty() ? emptyRunLine : words;
}

void CImageObject::SetRunLine(int y, std::vector<DWORD> words)
{
    CheckLine(y);
    // The words are stored as given; CRLEWriter checks its lines before it comes here. An empty
    // vector makes the row white again.
    runLines[static_cast<std::size_t>(y)] = std::move(words);
}

void CImageObject::SetFetcher(IGrayImageFetcher* newFetcher)
{
    if(kind != IK_Gray || newFetcher == nullptr) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    fetcher = newFetcher;
    // Every row starts as unfilled, even one written before. The list stays empty on images
    // without a fetcher, which is how MarkFilled knows to do nothing.
    filled.assign(static_cast<std::size_t>(height), false);
}

void CImageObject::MarkFilled(int y)
{
    if(!filled.empty()) {
        filled[static_cast<std::size_t>(y)] = true;
    }
}

void CImageObject::FillValue(BYTE value)
{
    std::fill(pixels.begin(), pixels.end(), value);
}

void CImageObject::SetMetadata(IMetadataQueryReader* metadata)
{
    // The information is replaced, not changed: objects GetInfo handed out earlier keep the
    // metadata they had.
    info = new CImageInfo(kind, width, height, info->GetHorizontalResolution(), info->GetVerticalResolution(),
        BObj::CPtr<IMetadataQueryReader>(metadata));
}

void CImageObject::ensureFilled(int y)
{
    // `fetching` lets the fetcher's own writer through: its GetLine comes back here by way of
    // PixelLine and would otherwise call the fetcher again without end. Rows the fetcher fills
    // besides y are marked too and not asked for later.
    if(fetcher.IsNull() || fetching || filled[static_cast<std::size_t>(y)]) {
        return;
    }
    fetching = true;
    // Also resets the flag when FetchLine throws; if it stayed set, later accesses would hand out
    // unfilled rows.
    const BObj::CScopeExit endFetching([this]() noexcept { fetching = false; });
    BObj::CPtr<IGrayImageWriter> writer(new CPixelWriter<IGrayImageWriter>(this));
    fetcher->FetchLine(y, writer.Ptr());
    if(!filled[static_cast<std::size_t>(y)]) {
        // The fetcher did not fill the line it was asked for.
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
}

BObj::CPtr<CImageObject> NewImage(int kind, int width, int height, int horizontalResolution, int verticalResolution,
    bool white)
{
    return BObj::CPtr<CImageObject>(
        new CImageObject(kind, width, height, horizontalResolution, verticalResolution, white));
}

void SetLineRuns(CImageObject& image, int y, const CRunList& runs)
{
    if(runs.empty()) {
        return;
    }
    std::vector<DWORD> words;
    // One word a run and one for the terminator: 3 runs reserve 4 words.
    words.reserve(runs.size() + 1);
    AppendEncodedLine(runs, words);
    image.SetRunLine(y, std::move(words));
}

} // namespace Image::Detail
