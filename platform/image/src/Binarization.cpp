// "Image.MainBinarizer", "Image.OtsuThresholdFinder" and
// "Image.GarbageRemovalTransformer" with their parameter objects.
#include "Converters.h"
#include "SettingChecks.h"
#include "TransformerSupport.h"
#include "image/Binarization.h"
#include "image/RunLine.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <opencv2/imgproc.hpp>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace Image::Detail {

namespace {

// Zero stands for a window derived from the resolution; any other size must be odd, so that the
// window has a pixel at its centre. The setter and Serialize both apply this test.
bool windowSizeAllowed(int size)
{
    return size == 0 || (size >= 3 && size <= 1001 && size % 2 == 1);
}

// The range is that of one byte, which lets thresholdLine pack the offset into byte lanes without
// losing bits.
bool levelAllowed(int value)
{
    return value >= 0 && value <= 255;
}

class CBinarizationParams : public IBinarizationParams {
public:
    int GetWindowSize() const override { return windowSize; }
    void SetWindowSize(int size) override
    {
        CheckSetting(windowSizeAllowed(size), u"WindowSize", size, u"0, or odd from 3 to 1001");
        windowSize = size;
    }
    int GetOffset() const override { return offset; }
    void SetOffset(int value) override
    {
        CheckSetting(levelAllowed(value), u"Offset", value, u"0 to 255");
        offset = value;
    }

    // The window size precedes the offset in the stored form, so the two calls must keep this
    // order. Each value goes through the same range test as in its setter.
    void Serialize(BObj::CArchive& archive) override
    {
        archive.SerializeVersion(0);
        SerializeSetting(archive, windowSize, windowSizeAllowed);
        SerializeSetting(archive, offset, levelAllowed);
    }

private:
    int windowSize = 0;
    int offset = 10;
};

// The window of the default size 0: a tenth of an inch.
int windowSizeFor(int setting, int resolution)
{
    // A size set by the caller is already odd and within range, so it is used whatever the
    // resolution.
    if(setting != 0) {
        return setting;
    }
    if(resolution <= 0) {
        return 31;
    }
    // The lower bound of 3 covers very low resolutions: 20 gives 2, raised to 3. An even size goes
    // up by one, so 300 gives 30 and then 31. The cap of 1001 is itself odd, so a capped window
    // still has a centre pixel.
    const int size = std::max(3, resolution / 10);
    return std::min(1001, size % 2 == 1 ? size : size + 1);
}

// One line of the mask: non-zero where darkness - mean > offset, the test of
// OpenCV's mean adaptive threshold with a delta of -offset.
void thresholdLine(const BYTE* darkness, const BYTE* mean, int width, int offset, BYTE* black)
{
    int x = 0;
#if defined(__SSE2__)
    // darkness > min(mean + offset, 255): mean + offset >= 255 leaves nothing above.
    const __m128i shift = _mm_set1_epi8(static_cast<char>(offset));
    // Both steps saturate. With offset 10, darkness 120 over mean 100 leaves 120 - 110 = 10, which
    // marks black; over mean 250 the level sticks at 255 and leaves 0. The mask byte here is the
    // excess, not 255, so readers of the mask may only test for non-zero. The loads are unaligned
    // because rows and the buffer need not start on a 16-byte boundary.
    for(; x + 16 <= width; x += 16) {
        const __m128i level = _mm_loadu_si128(reinterpret_cast<const __m128i*>(darkness + x));
        const __m128i local = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mean + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(black + x), _mm_subs_epu8(level, _mm_adds_epu8(local, shift)));
    }
#endif
    // Takes the last width % 16 pixels, or the whole line without SSE2. The subtraction is done in
    // int, so a pixel lighter than its mean gives a negative difference and stays white.
    for(; x < width; ++x) {
        black[x] = darkness[x] - mean[x] > offset ? BYTE{255} : BYTE{0};
    }
}

// Black where darkness > local mean + offset: the local mean is OpenCV's
// box filter of the adaptive threshold (borders replicated), the test is
// made line by line straight into the result's runs.
BObj::CPtr<IImage> binarized(const cv::Mat& darkness, int window, int offset, const CSourceInfo& info)
{
    cv::Mat mean;
    // The mean has the type of the source, so it is rounded to whole levels before the comparison.
    // BORDER_ISOLATED keeps the filter from reading beyond the matrix when it is a view into a
    // larger one.
    cv::boxFilter(darkness, mean, darkness.type(), cv::Size(window, window), cv::Point(-1, -1), true,
        cv::BORDER_REPLICATE | cv::BORDER_ISOLATED);
    const BObj::CPtr<CImageObject> image =
        NewImage(IK_BlackWhite, darkness.cols, darkness.rows, info.XResolution, info.YResolution);
    // One mask line and one run list serve all rows; every row overwrites the whole mask line.
    std::vector<BYTE> black(static_cast<std::size_t>(darkness.cols));
    CRunList runs;
    for(int y = 0; y < darkness.rows; ++y) {
        thresholdLine(darkness.ptr<BYTE>(y), mean.ptr<BYTE>(y), darkness.cols, offset, black.data());
        MaskLineRuns(black.data(), darkness.cols, runs);
        SetLineRuns(*image, y, runs);
    }
    return BObj::CPtr<IImage>(image.Ptr());
}

class CMainBinarizer : public CTransformer {
protected:
    void Run(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* params, BObj::IObject* callback) override
    {
        const CSourceInfo info = Describe(source);
        RequireTone(info);
        // Stands in when no parameters are given: window size 0 and offset 10. It is declared
        // outside the branch because the pointer to it is used until the end of the method.
        const CBinarizationParams defaults;
        const IBinarizationParams* binarization = ParamsAs<IBinarizationParams>(params, false);
        if(binarization == nullptr) {
            binarization = &defaults;
        }
        // The window is square and follows the vertical resolution alone, even when the horizontal
        // one differs.
        const int window = windowSizeFor(binarization->GetWindowSize(), info.YResolution);
        // Binarization moves no pixel, so the coordinate step is the identity.
        Finish(result, binarized(ViewAsGray(*source), window, binarization->GetOffset(), info), callback,
            CreateIdentityConverter(info.Size));
    }
};

class COtsuThresholdFinder : public IOtsuThresholdFinder {
public:
    // Works on gray images only. The threshold is returned to the caller and the image is left as
    // it was.
    int FindThreshold(IImage* image) override
    {
        RequireKind(Describe(image), IK_Gray);
        int threshold = 0;
        GuardPixelWork([&] {
            cv::Mat unused;
            // With THRESH_OTSU OpenCV ignores the threshold of 0 passed here and returns the one
            // it computes from the histogram. The binarized picture it also writes is dropped.
            threshold = static_cast<int>(cv::threshold(ReadPixels(*image), unused, 0, 255,
                cv::THRESH_BINARY | cv::THRESH_OTSU));
        });
        return threshold;
    }
};

// A size of -1 asks for one derived from the resolution. Zero is allowed and removes nothing,
// since every part is at least one pixel wide.
bool speckSizeAllowed(int size)
{
    return size >= -1 && size <= RLEColumnLimit;
}

class CGarbageRemovalParams : public IGarbageRemovalParams {
public:
    // The area is cloned on the way in and on the way out, so later changes to the caller's region
    // do not reach these parameters, nor the other way round. Null means no restriction.
    BObj::CPtr<IRegion> GetArea() const override { return area != nullptr ? area->Clone() : BObj::CPtr<IRegion>(); }
    void SetArea(const IRegion* value) override { area = value != nullptr ? value->Clone() : BObj::CPtr<IRegion>(); }
    int GetMaxSpeckSize() const override { return maxSpeckSize; }
    void SetMaxSpeckSize(int size) override
    {
        CheckSetting(speckSizeAllowed(size), u"MaxSpeckSize", size, u"-1 to 32767");
        maxSpeckSize = size;
    }
    bool GetFillWhiteSpecks() const override { return fillWhiteSpecks; }
    void SetFillWhiteSpecks(bool fill) override { fillWhiteSpecks = fill; }

    // Version 0: a bool telling whether an area follows, the area's run
    // data (origin x, y, line count, word count, the words), the largest
    // speck size, the flag.
    void Serialize(BObj::CArchive& archive) override
    {
        archive.SerializeVersion(0);
        bool hasArea = area != nullptr;
        archive.Serialize(hasArea);
        if(archive.IsStoring()) {
            if(hasArea) {
                storeArea(archive);
            }
        } else {
            // Loading replaces the area in either case, so one set earlier does not survive an
            // archive without an area.
            area = hasArea ? loadArea(archive) : BObj::CPtr<IRegion>();
        }
        SerializeSetting(archive, maxSpeckSize, speckSizeAllowed);
        archive.Serialize(fillWhiteSpecks);
    }

private:
    BObj::CPtr<IRegion> area;
    int maxSpeckSize = -1;
    bool fillWhiteSpecks = false;

    void storeArea(BObj::CArchive& archive) const
    {
        CRegionRunData data;
        area->GetRunData(data);
        // The word count is stored next to the line count because lines differ in length; loadArea
        // needs it to size the array before reading the words.
        archive << data.Origin.x << data.Origin.y << data.LineCount << data.Words.Size();
        for(int i = 0; i < data.Words.Size(); ++i) {
            archive << data.Words[i];
        }
    }

    static BObj::CPtr<IRegion> loadArea(BObj::CArchive& archive)
    {
        CRegionRunData data;
        int wordCount = 0;
        archive >> data.Origin.x >> data.Origin.y >> data.LineCount >> wordCount;
        // Both counts come from the archive, so they are checked before the word count sizes the
        // array.
        archive.CheckStoredCount(data.LineCount, 0);
        archive.CheckStoredCount(wordCount, 4);
        data.Words.SetSize(wordCount);
        for(int i = 0; i < wordCount; ++i) {
            archive >> data.Words[i];
        }
        const BObj::CPtr<IRegion> loaded = BObj::CreateObject<IRegion>(u"Image.Region");
        // The region raises an internal error for malformed run words. Here the words come from
        // stored data, so that error is turned into the archive's own bad-archive error.
        try {
            loaded->SetRunData(data);
        } catch(const BObj::CInternalError&) {
            archive.GenerateBadArchive();
        }
        return loaded;
    }
};

// The speck size of the default -1: a hundredth of an inch.
int speckSizeFor(int setting, int resolution)
{
    // An explicit 0 is returned as it is and does not fall back to the resolution.
    if(setting >= 0) {
        return setting;
    }
    // At 300 the size is 3, at 250 it is 2.5 rounded up to 3, and at 40 it would round to 0 and is
    // raised to 1. An unknown resolution gives 3.
    return resolution > 0 ? std::max(1, static_cast<int>(std::lround(resolution / 100.0))) : 3;
}

// The black runs of a black-and-white image, line after line.
struct CLineRuns {
    // The runs of all lines back to back, rising within a line and never touching, with exclusive
    // ends. The sweeps in removeSpeckRuns rely on this order.
    std::vector<CRun> Runs;
    // Line y's runs are Runs[First[y]] .. Runs[First[y + 1] - 1].
    std::vector<int> First;

    // First has one entry more than there are lines, which lets End work for the last line. An
    // empty line has Begin equal to End.
    int Begin(int y) const { return First[static_cast<std::size_t>(y)]; }
    int End(int y) const { return First[static_cast<std::size_t>(y) + 1]; }
};

CLineRuns readLineRuns(IImage& image, const BObj::CSize& size)
{
    CLineRuns lines;
    lines.First.reserve(static_cast<std::size_t>(size.cy) + 1);
    const BObj::CPtr<IRLEImageReader> reader = BObj::CheckedCast<IRLEImageReader>(image.GetReader());
    for(int y = 0; y < size.cy; ++y) {
        lines.First.push_back(static_cast<int>(lines.Runs.size()));
        const DWORD* words = reader->GetLine(y);
        // The line must fit columns 0 to the width; a count of 0 marks a malformed line.
        const int count = CheckRLELine(words, MaxRLELineWords(size.cx), 0, size.cx);
        if(count == 0) {
            // The line is given back before the error is raised, since the release after the loop
            // is not reached then.
            reader->ReleaseLine(y);
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        // The count includes the terminator, so the loop stops one word earlier; an empty line has
        // a count of 1 and adds no run.
        for(int i = 0; i + 1 < count; ++i) {
            lines.Runs.push_back(CRun{RunStart(words[i]), RunEnd(words[i])});
        }
        reader->ReleaseLine(y);
    }
    lines.First.push_back(static_cast<int>(lines.Runs.size()));
    return lines;
}

// The gaps between the runs of every line within the width.
CLineRuns complementRuns(const CLineRuns& lines, int width)
{
    CLineRuns gaps;
    const int height = static_cast<int>(lines.First.size()) - 1;
    gaps.First.reserve(lines.First.size());
    // A line of n runs has at most n + 1 gaps, which bounds the total by the runs plus the lines.
    gaps.Runs.reserve(lines.Runs.size() + static_cast<std::size_t>(height));
    for(int y = 0; y < height; ++y) {
        gaps.First.push_back(static_cast<int>(gaps.Runs.size()));
        int x = 0;
        for(int i = lines.Begin(y); i < lines.End(y); ++i) {
            const CRun& run = lines.Runs[static_cast<std::size_t>(i)];
            // A run starting at column 0 leaves no gap before it. For width 10 the runs 2-4 and
            // 7-10 give the gaps 0-2 and 4-7, and complementing those gives the first runs back.
            if(run.Start > x) {
                gaps.Runs.push_back(CRun{x, run.Start});
            }
            x = run.End;
        }
        // The rest of the line after the last run; for a line without runs this is the full width.
        if(x < width) {
            gaps.Runs.push_back(CRun{x, width});
        }
    }
    gaps.First.push_back(static_cast<int>(gaps.Runs.size()));
    return gaps;
}

// The area's runs on the image's lines, cut to the width.
CLineRuns areaRuns(const IRegion& area, const BObj::CSize& size)
{
    CLineRuns lines;
    lines.First.reserve(static_cast<std::size_t>(size.cy) + 1);
    for(int y = 0; y < size.cy; ++y) {
        lines.First.push_back(static_cast<int>(lines.Runs.size()));
        // Lines outside the region consist of the terminator alone, so image lines the area does
        // not reach simply get no runs.
        for(const DWORD* w = area.GetLine(y); *w != RLETerminator; ++w) {
            const int start = std::max(0, RunStart(*w));
            const int end = std::min(size.cx, RunEnd(*w));
            // A run wholly left or right of the image ends up with start >= end after the cut and
            // is dropped.
            if(start < end) {
                lines.Runs.push_back(CRun{start, end});
            }
        }
    }
    lines.First.push_back(static_cast<int>(lines.Runs.size()));
    return lines;
}

// Union-find lookup that shortens the path as it goes: every entry visited is relinked to its
// grandparent. In the chain 3, 2, 1, 0 a lookup of 3 links 3 to 1 and returns 0. Links still point
// to smaller indices afterwards.
int findRoot(std::vector<int>& parent, int i)
{
    while(parent[static_cast<std::size_t>(i)] != i) {
        int& up = parent[static_cast<std::size_t>(i)];
        up = parent[static_cast<std::size_t>(up)];
        i = up;
    }
    return i;
}

// Removes from `lines` the 8-connected parts whose bounding rectangle is at
// most `maxSize` on both sides and which lie wholly in the area (everywhere
// for none). Runs of neighbouring lines join where they overlap or touch at
// a corner.
void removeSpeckRuns(CLineRuns& lines, const CLineRuns* area, int maxSize)
{
    const int height = static_cast<int>(lines.First.size()) - 1;
    const int count = static_cast<int>(lines.Runs.size());
    std::vector<int> parent(static_cast<std::size_t>(count));
    for(int i = 0; i < count; ++i) {
        parent[static_cast<std::size_t>(i)] = i;
    }
    for(int y = 1; y < height; ++y) {
        int i = lines.Begin(y - 1);
        int j = lines.Begin(y);
        // Walks two neighbouring lines together, so the cost grows with their runs and not with
        // the product of their counts.
        while(i < lines.End(y - 1) && j < lines.End(y)) {
            const CRun& above = lines.Runs[static_cast<std::size_t>(i)];
            const CRun& here = lines.Runs[static_cast<std::size_t>(j)];
            // Ends are exclusive, so equality means touching at a corner: 2-5 above and 5-8 here
            // join, while 2-5 and 6-8 do not.
            if(above.Start <= here.End && here.Start <= above.End) {
                const int a = findRoot(parent, i);
                const int b = findRoot(parent, j);
                // The smaller root always becomes the parent, so a part's root is its first run
                // and no link points forward. The numbering pass below depends on this.
                parent[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
            }
            // The run that ends first can meet nothing further, because the next run on the other
            // line starts beyond the end of the current one. With equal ends either could advance.
            if(above.End < here.End) {
                ++i;
            } else {
                ++j;
            }
        }
    }
    // The parts numbered in the order of their first runs (the roots): a
    // run's parent comes before it, so one pass turns parents into numbers.
    int parts = 0;
    // A root takes the next number; any other run copies the entry of its parent, which has
    // already been replaced by a number. Parents 0, 0, 2, 2 become parts 0, 0, 1, 1.
    for(int i = 0; i < count; ++i) {
        int& up = parent[static_cast<std::size_t>(i)];
        up = up == i ? parts++ : parent[static_cast<std::size_t>(up)];
    }
    // Right and Bottom are inclusive here, unlike run ends. Every part owns at least one run, so
    // the extreme starting values never reach the size test.
    struct CBounds {
        int Left = INT_MAX;
        int Right = INT_MIN;
        int Top = INT_MAX;
        int Bottom = INT_MIN;
        bool Inside = true;
    };
    std::vector<CBounds> bounds(static_cast<std::size_t>(parts));
    for(int y = 0; y < height; ++y) {
        // Both lists rise along the line, so this index only moves forward within a line.
        int k = area != nullptr ? area->Begin(y) : 0;
        for(int i = lines.Begin(y); i < lines.End(y); ++i) {
            const CRun& run = lines.Runs[static_cast<std::size_t>(i)];
            CBounds& b = bounds[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
            b.Left = std::min(b.Left, run.Start);
            b.Right = std::max(b.Right, run.End - 1);
            b.Top = std::min(b.Top, y);
            b.Bottom = std::max(b.Bottom, y);
            if(area != nullptr) {
                // The area's runs never touch: a run lies in the area when one of them holds it.
                while(k < area->End(y) && area->Runs[static_cast<std::size_t>(k)].End < run.End) {
                    ++k;
                }
                // The candidate is the first area run ending at or after this run's end. With area
                // runs 0-5 and 10-20, a run 12-15 is held, but 4-12 is not, since 10 lies right of
                // its start.
                const bool held = k < area->End(y) && area->Runs[static_cast<std::size_t>(k)].Start <= run.Start;
                // A single run outside the area is enough to keep the whole part.
                b.Inside = b.Inside && held;
            }
        }
    }
    std::vector<bool> speck(static_cast<std::size_t>(parts));
    for(std::size_t part = 0; part < bounds.size(); ++part) {
        const CBounds& b = bounds[part];
        speck[part] = b.Right - b.Left + 1 <= maxSize && b.Bottom - b.Top + 1 <= maxSize && b.Inside;
    }
    // The kept runs moved down in place, line by line.
    int kept = 0;
    for(int y = 0; y < height; ++y) {
        // Both limits are read before First[y] is overwritten; First[y + 1] still holds its old
        // value at this point.
        const int begin = lines.Begin(y);
        const int end = lines.End(y);
        lines.First[static_cast<std::size_t>(y)] = kept;
        for(int i = begin; i < end; ++i) {
            if(!speck[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])]) {
                // The write position never passes the read position, so no unread run is lost, and
                // the order within the line is kept.
                lines.Runs[static_cast<std::size_t>(kept++)] = lines.Runs[static_cast<std::size_t>(i)];
            }
        }
    }
    // The closing entry must shrink too, or End of the last line would point past the runs that
    // remain.
    lines.First[static_cast<std::size_t>(height)] = kept;
    lines.Runs.resize(static_cast<std::size_t>(kept));
}

BObj::CPtr<IImage> imageOfRuns(const CLineRuns& lines, const CSourceInfo& info)
{
    const BObj::CPtr<CImageObject> image =
        NewImage(IK_BlackWhite, info.Size.cx, info.Size.cy, info.XResolution, info.YResolution);
    CRunList runs;
    for(int y = 0; y < info.Size.cy; ++y) {
        // The image takes its lines one at a time, so each line's slice is copied into the reused
        // list.
        runs.assign(lines.Runs.begin() + lines.Begin(y), lines.Runs.begin() + lines.End(y));
        SetLineRuns(*image, y, runs);
    }
    return BObj::CPtr<IImage>(image.Ptr());
}

class CGarbageRemovalTransformer : public CTransformer {
protected:
    void Run(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* params, BObj::IObject* callback) override
    {
        const CSourceInfo info = Describe(source);
        RequireKind(info, IK_BlackWhite);
        const CGarbageRemovalParams defaults;
        const IGarbageRemovalParams* removal = ParamsAs<IGarbageRemovalParams>(params, false);
        if(removal == nullptr) {
            removal = &defaults;
        }
        const int maxSize = speckSizeFor(removal->GetMaxSpeckSize(), info.YResolution);
        const BObj::CPtr<IRegion> area = removal->GetArea();
        // An area that misses the image yields lines without runs and blocks all removal, whereas
        // no area at all allows it everywhere. That is why the pointer below, and not an empty
        // list, tells the two apart.
        const CLineRuns allowed = area != nullptr ? areaRuns(*area, info.Size) : CLineRuns();
        const CLineRuns* inside = area != nullptr ? &allowed : nullptr;
        CLineRuns black = readLineRuns(*source, info.Size);
        removeSpeckRuns(black, inside, maxSize);
        if(removal->GetFillWhiteSpecks()) {
            // Runs after the black pass, so a white hole that held a black speck is by now one
            // solid hole and is measured as such. White parts are joined across corners just like
            // black ones, and the same size limit and area apply. Complementing the remaining
            // white runs turns the filled holes into black.
            CLineRuns white = complementRuns(black, info.Size.cx);
            removeSpeckRuns(white, inside, maxSize);
            black = complementRuns(white, info.Size.cx);
        }
        Finish(result, imageOfRuns(black, info), callback, CreateIdentityConverter(info.Size));
    }
};

} // namespace

// Objects are created by these names, as loadArea does for its region, so a changed name breaks
// whoever asks for the class by it.
BOBJ_REGISTER_CLASS(CBinarizationParams, u"Image.BinarizationParams");
BOBJ_REGISTER_CLASS(CMainBinarizer, u"Image.MainBinarizer");
BOBJ_REGISTER_CLASS(COtsuThresholdFinder, u"Image.OtsuThresholdFinder");
BOBJ_REGISTER_CLASS(CGarbageRemovalParams, u"Image.GarbageRemovalParams");
BOBJ_REGISTER_CLASS(CGarbageRemovalTransformer, u"Image.GarbageRemovalTransformer");

} // namespace Image::Detail
