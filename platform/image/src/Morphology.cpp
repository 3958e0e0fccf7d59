// "Image.MorphologicalFilter", "Image.GrayMorphologyTransformer" with their
// parameter objects, and "Image.BWImageTransposingTransformer".
#include "Converters.h"
#include "CvImage.h"
#include "RunOps.h"
#include "SettingChecks.h"
#include "TransformerSupport.h"
#include "image/Morphology.h"
#include "brioobj/Registration.h"
#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace Image::Detail {

namespace {

bool sideAllowed(int side)
{
    return side >= 1 && side <= 255 && side % 2 == 1;
}

bool repetitionsAllowed(int repetitions)
{
    return repetitions >= 0 && repetitions <= 1000;
}

class CMorphologicalFilteringParams : public IMorphologicalFilteringParams {
public:
    int GetWidth() const override { return width; }
    void SetWidth(int value) override
    {
        CheckSetting(sideAllowed(value), u"Width", value, u"odd, 1 to 255");
        width = value;
    }
    int GetHeight() const override { return height; }
    void SetHeight(int value) override
    {
        CheckSetting(sideAllowed(value), u"Height", value, u"odd, 1 to 255");
        height = value;
    }
    int GetRepetitions() const override { return repetitions; }
    void SetRepetitions(int value) override
    {
        CheckSetting(repetitionsAllowed(value), u"Repetitions", value, u"0 to 1000");
        repetitions = value;
    }

    void Serialize(BObj::CArchive& archive) override
    {
        archive.SerializeVersion(0);
        SerializeSetting(archive, width, sideAllowed);
        SerializeSetting(archive, height, sideAllowed);
        SerializeSetting(archive, repetitions, repetitionsAllowed);
    }

private:
    int width = 3;
    int height = 3;
    int repetitions = 1;
};

// Ink is what dilation spreads: black of a mask and darkness as held; colour
// pixels hold brightness.
cv::Mat inkOf(const cv::Mat& pixels, int kind)
{
    return kind == IK_Color ? cv::Mat(255 - pixels) : pixels;
}

// Black-and-white closing on bits, 64 columns a word. A rectangle repeated
// n times acts as one of n times its reach, and it is separable: the lines
// are dilated along x, then over a window of lines along y. Outside the
// image nothing spreads in on dilation and nothing eats in on erosion, as
// with the matrix filter: erosion is the dilation of the complement.
struct CBitLines {
    int Width = 0;
    int Height = 0;
    int WordsPerLine = 0;
    std::vector<std::uint64_t> Words;

    CBitLines(int width, int height) :
        Width(width), Height(height), WordsPerLine((width + 63) / 64),
        Words(static_cast<std::size_t>(height) * static_cast<std::size_t>(WordsPerLine), 0)
    {
    }
    std::uint64_t* Line(int y) { return Words.data() + static_cast<std::size_t>(y) * WordsPerLine; }
    const std::uint64_t* Line(int y) const { return Words.data() + static_cast<std::size_t>(y) * WordsPerLine; }
};

constexpr std::uint64_t AllBits = ~std::uint64_t{0};

// Bits [from, to) of the words set (0 <= from).
void setBits(std::uint64_t* words, int from, int to)
{
    if(from >= to) {
        return;
    }
    const int first = from >> 6;
    const int last = (to - 1) >> 6;
    const std::uint64_t firstMask = AllBits << (from & 63);
    const std::uint64_t lastMask = AllBits >> (63 - ((to - 1) & 63));
    if(first == last) {
        words[first] |= firstMask & lastMask;
        return;
    }
    words[first] |= firstMask;
    std::fill(words + first + 1, words + last, AllBits);
    words[last] |= lastMask;
}

CBitLines readBitLines(IImage& image, int width, int height)
{
    CBitLines bits(width, height);
    const BObj::CPtr<IRLEImageReader> reader = BObj::CheckedCast<IRLEImageReader>(image.GetReader());
    for(int y = 0; y < height; ++y) {
        for(const DWORD* word = reader->GetLine(y); *word != RLETerminator; ++word) {
            setBits(bits.Line(y), RunStart(*word), RunEnd(*word));
        }
        reader->ReleaseLine(y);
    }
    return bits;
}

// The runs of a line whose bits past the width are clear: the k-th rising
// edge (a set bit after a clear one) starts the k-th run, the k-th falling
// edge ends it.
void appendRuns(const std::uint64_t* words, int wordCount, int width, CRunList& runs)
{
    runs.clear();
    runs.reserve(static_cast<std::size_t>(width / 2 + 1));
    int ends = 0;
    std::uint64_t carry = 0;
    for(int w = 0; w < wordCount; ++w) {
        const std::uint64_t bits = words[w];
        const std::uint64_t before = (bits << 1) | carry;
        carry = bits >> 63;
        for(std::uint64_t rising = bits & ~before; rising != 0; rising &= rising - 1) {
            runs.push_back(CRun{64 * w + __builtin_ctzll(rising), 0});
        }
        for(std::uint64_t falling = ~bits & before; falling != 0; falling &= falling - 1) {
            runs[static_cast<std::size_t>(ends++)].End = 64 * w + __builtin_ctzll(falling);
        }
    }
    if(static_cast<std::size_t>(ends) < runs.size()) {
        runs.back().End = width;
    }
}

// to = from moved `shift` bits down (bit x + shift to bit x) over `count`
// words; `from` holds zeros for shift / 64 + 1 words past them.
void shiftDown(const std::uint64_t* from, std::uint64_t* to, int count, int shift)
{
    const int words = shift / 64;
    const int bits = shift % 64;
    const std::uint64_t* source = from + words;
    if(bits == 0) {
        std::copy(source, source + count, to);
        return;
    }
    for(int i = 0; i < count; ++i) {
        to[i] = (source[i] >> bits) | (source[i + 1] << (64 - bits));
    }
}

// Every line: bit x set when some bit x - reach .. x + reach is.
void dilateAlongX(CBitLines& lines, int reach)
{
    if(reach == 0) {
        return;
    }
    const int words = lines.WordsPerLine;
    if(reach >= lines.Width) {
        for(int y = 0; y < lines.Height; ++y) {
            std::uint64_t* line = lines.Line(y);
            const bool any = std::any_of(line, line + words, [](std::uint64_t w) { return w != 0; });
            std::fill(line, line + words, 0);
            if(any) {
                setBits(line, 0, lines.Width);
            }
        }
        return;
    }
    // The line moved up by reach bits, so that the window of bit x starts at
    // bit x; a run of s bits from bit j is built by doubling.
    const int padded = (lines.Width + 2 * reach + 63) / 64;
    const int span = 2 * reach + 1;
    // Zeros past the padded line for the shifts.
    std::vector<std::uint64_t> window(static_cast<std::size_t>(padded + span / 64 + 2), 0);
    std::vector<std::uint64_t> moved(static_cast<std::size_t>(padded));
    for(int y = 0; y < lines.Height; ++y) {
        std::uint64_t* line = lines.Line(y);
        std::fill(window.begin(), window.begin() + padded, 0);
        const int wordShift = reach / 64;
        const int bitShift = reach % 64;
        for(int i = 0; i < words; ++i) {
            window[static_cast<std::size_t>(i + wordShift)] |= line[i] << bitShift;
            if(bitShift != 0 && i + wordShift + 1 < padded) {
                window[static_cast<std::size_t>(i + wordShift + 1)] |= line[i] >> (64 - bitShift);
            }
        }
        int size = 1;
        for(; 2 * size <= span; size *= 2) {
            shiftDown(window.data(), moved.data(), padded, size);
            for(int i = 0; i < padded; ++i) {
                window[static_cast<std::size_t>(i)] |= moved[static_cast<std::size_t>(i)];
            }
        }
        shiftDown(window.data(), moved.data(), padded, span - size);
        for(int i = 0; i < words; ++i) {
            line[i] = window[static_cast<std::size_t>(i)] | moved[static_cast<std::size_t>(i)];
        }
        if(lines.Width % 64 != 0) {
            line[words - 1] &= (std::uint64_t{1} << (lines.Width % 64)) - 1;
        }
    }
}

// Line y becomes the union of the lines y - reach .. y + reach that lie in
// the image. Windows of 2^k lines are built by doubling; a window of
// another length is two overlapping ones.
void dilateAlongY(CBitLines& lines, int reach)
{
    const int height = lines.Height;
    const int words = lines.WordsPerLine;
    if(reach == 0) {
        return;
    }
    if(reach < 16) {
        // The source lines of the window in a ring, line r in slot r % span:
        // each result line is the union of its window, written in place.
        const int span = 2 * reach + 1;
        std::vector<std::uint64_t> ring(static_cast<std::size_t>(span) * words);
        const auto slot = [&](int line) { return ring.data() + static_cast<std::size_t>(line % span) * words; };
        const auto load = [&](int line) { std::copy(lines.Line(line), lines.Line(line) + words, slot(line)); };
        for(int line = 0; line < std::min(reach, height); ++line) {
            load(line);
        }
        for(int y = 0; y < height; ++y) {
            if(y + reach < height) {
                load(y + reach);
            }
            const int first = std::max(0, y - reach);
            const int last = std::min(height - 1, y + reach);
            std::uint64_t* to = lines.Line(y);
            std::copy(slot(first), slot(first) + words, to);
            for(int line = first + 1; line <= last; ++line) {
                const std::uint64_t* from = slot(line);
                for(int i = 0; i < words; ++i) {
                    to[i] |= from[i];
                }
            }
        }
        return;
    }
    const int longest = std::min(2 * reach + 1, height);
    // levels[k] line y holds the lines y .. y + 2^k - 1 (for y + 2^k <= height).
    std::vector<CBitLines> levels(1, lines);
    for(int size = 1; 2 * size <= longest; size *= 2) {
        const CBitLines& previous = levels.back();
        CBitLines doubled(lines.Width, height - 2 * size + 1);
        for(int y = 0; y < doubled.Height; ++y) {
            const std::uint64_t* a = previous.Line(y);
            const std::uint64_t* b = previous.Line(y + size);
            std::uint64_t* to = doubled.Line(y);
            for(int i = 0; i < words; ++i) {
                to[i] = a[i] | b[i];
            }
        }
        levels.push_back(std::move(doubled));
    }
    for(int y = 0; y < height; ++y) {
        const int first = std::max(0, y - reach);
        const int last = std::min(height - 1, y + reach);
        int level = 0;
        while((2 << level) <= last - first + 1) {
            ++level;
        }
        const CBitLines& windows = levels[static_cast<std::size_t>(level)];
        const std::uint64_t* a = windows.Line(first);
        const std::uint64_t* b = windows.Line(last - (1 << level) + 1);
        std::uint64_t* to = lines.Line(y);
        for(int i = 0; i < words; ++i) {
            to[i] = a[i] | b[i];
        }
    }
}

// Every bit of the image flipped; the bits past the width stay clear.
void complement(CBitLines& lines)
{
    for(int y = 0; y < lines.Height; ++y) {
        std::uint64_t* line = lines.Line(y);
        for(int i = 0; i < lines.WordsPerLine; ++i) {
            line[i] = ~line[i];
        }
        if(lines.Width % 64 != 0) {
            line[lines.WordsPerLine - 1] &= (std::uint64_t{1} << (lines.Width % 64)) - 1;
        }
    }
}

BObj::CPtr<IImage> closeBlackWhite(IImage& source, const CSourceInfo& info, int reachX, int reachY)
{
    CBitLines lines = readBitLines(source, info.Size.cx, info.Size.cy);
    dilateAlongX(lines, reachX);
    dilateAlongY(lines, reachY);
    complement(lines);
    dilateAlongX(lines, reachX);
    dilateAlongY(lines, reachY);
    complement(lines);
    const BObj::CPtr<CImageObject> image =
        NewImage(IK_BlackWhite, info.Size.cx, info.Size.cy, info.XResolution, info.YResolution);
    CRunList runs;
    for(int y = 0; y < info.Size.cy; ++y) {
        appendRuns(lines.Line(y), lines.WordsPerLine, info.Size.cx, runs);
        SetLineRuns(*image, y, runs);
    }
    return BObj::CPtr<IImage>(image.Ptr());
}

class CMorphologicalFilter : public CTransformer {
protected:
    void Run(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* params, BObj::IObject* callback) override
    {
        const CSourceInfo info = Describe(source);
        const IMorphologicalFilteringParams* filtering = ParamsAs<IMorphologicalFilteringParams>(params, true);
        if(info.Kind == IK_BlackWhite && filtering->GetRepetitions() > 0) {
            const int repetitions = filtering->GetRepetitions();
            Finish(result,
                closeBlackWhite(*source, info, repetitions * (filtering->GetWidth() / 2),
                    repetitions * (filtering->GetHeight() / 2)),
                callback, CreateIdentityConverter(info.Size));
            return;
        }
        cv::Mat ink = inkOf(ReadPixels(*source), info.Kind);
        if(filtering->GetRepetitions() > 0) {
            const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT,
                cv::Size(filtering->GetWidth(), filtering->GetHeight()));
            cv::Mat closed;
            cv::morphologyEx(ink, closed, cv::MORPH_CLOSE, element, cv::Point(-1, -1), filtering->GetRepetitions());
            ink = closed;
        }
        FinishUnmoved(result, inkOf(ink, info.Kind), info.Kind, info, callback);
    }
};

bool operationAllowed(int operation)
{
    return operation >= IGrayMorphologyParams::O_Opening && operation <= IGrayMorphologyParams::O_Dilation;
}

bool radiusAllowed(int radius)
{
    return radius >= 0 && radius <= 100;
}

bool shapeAllowed(int shape)
{
    return shape >= IGrayMorphologyParams::S_Square && shape <= IGrayMorphologyParams::S_Disc;
}

class CGrayMorphologyParams : public IGrayMorphologyParams {
public:
    int GetOperation() const override { return operation; }
    void SetOperation(int value) override
    {
        CheckSetting(operationAllowed(value), u"Operation", value, u"0 to 3");
        operation = value;
    }
    int GetRadius() const override { return radius; }
    void SetRadius(int value) override
    {
        CheckSetting(radiusAllowed(value), u"Radius", value, u"0 to 100");
        radius = value;
    }
    int GetShape() const override { return shape; }
    void SetShape(int value) override
    {
        CheckSetting(shapeAllowed(value), u"Shape", value, u"0 to 2");
        shape = value;
    }

    void Serialize(BObj::CArchive& archive) override
    {
        archive.SerializeVersion(0);
        SerializeSetting(archive, operation, operationAllowed);
        SerializeSetting(archive, radius, radiusAllowed);
        SerializeSetting(archive, shape, shapeAllowed);
    }

private:
    int operation = O_Closing;
    int radius = 1;
    int shape = S_Square;
};

class CGrayMorphologyTransformer : public CTransformer {
protected:
    void Run(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* params, BObj::IObject* callback) override
    {
        const CSourceInfo info = Describe(source);
        RequireKind(info, IK_Gray);
        const IGrayMorphologyParams* morphology = ParamsAs<IGrayMorphologyParams>(params, true);
        cv::Mat pixels = ReadPixels(*source);
        const int radius = morphology->GetRadius();
        if(radius > 0) {
            static const int shapes[] = {cv::MORPH_RECT, cv::MORPH_CROSS, cv::MORPH_ELLIPSE};
            static const int operations[] = {cv::MORPH_OPEN, cv::MORPH_CLOSE, cv::MORPH_ERODE, cv::MORPH_DILATE};
            const cv::Mat element = cv::getStructuringElement(shapes[morphology->GetShape()],
                cv::Size(2 * radius + 1, 2 * radius + 1));
            cv::Mat changed;
            cv::morphologyEx(pixels, changed, operations[morphology->GetOperation()], element);
            pixels = changed;
        }
        FinishUnmoved(result, pixels, IK_Gray, info, callback);
    }
};

class CBWImageTransposingTransformer : public CTransformer {
protected:
    void Run(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* /*params*/, BObj::IObject* callback) override
    {
        const CSourceInfo info = Describe(source);
        RequireKind(info, IK_BlackWhite);
        cv::Mat transposed;
        cv::transpose(ReadPixels(*source), transposed);
        const BObj::CSize size(info.Size.cy, info.Size.cx);
        Finish(result, MakeImage(transposed, IK_BlackWhite, info.YResolution, info.XResolution), callback,
            CreateMatrixConverter(info.Size, size, CMatrix3{{0, 1, 0, 1, 0, 0, 0, 0, 1}}));
    }
};

} // namespace

BOBJ_REGISTER_CLASS(CMorphologicalFilteringParams, u"Image.MorphologicalFilteringParams");
BOBJ_REGISTER_CLASS(CMorphologicalFilter, u"Image.MorphologicalFilter");
BOBJ_REGISTER_CLASS(CGrayMorphologyParams, u"Image.GrayMorphologyParams");
BOBJ_REGISTER_CLASS(CGrayMorphologyTransformer, u"Image.GrayMorphologyTransformer");
BOBJ_REGISTER_CLASS(CBWImageTransposingTransformer, u"Image.BWImageTransposingTransformer");

} // namespace Image::Detail
