// "Image.ImageTransformationServices", "Image.ThirdPartyLibraries",
// "Image.IppInit", "Image.ZipServices" and "Image.CropHypothesis".
#include "CvImage.h"
#include "image/ImageServices.h"
#include "image/RunLine.h"
#include "image/Services.h"
#include "brioobj/Archive.h"
#include "brioobj/Dll.h"
#include "brioobj/Errors.h"
#include "brioobj/FileSystem.h"
#include "brioobj/Registration.h"
#include "brioobj/Trace.h"
#include <opencv2/imgproc.hpp>
#include <zlib.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace Image {

// The decoder raises this both for a corrupt stream and for one whose input stops before the
// packed stream ends.
BOBJ_ERROR(ERR_IMAGE_ZIP_DATA_DAMAGED, u"The packed data are damaged and cannot be unpacked");

namespace Detail {

namespace {

// Leaves out each point in turn and tests the triangle of the other three, so all four triples are
// covered. Two coinciding points also count as collinear, because every triangle holding both has
// no area.
bool threeCollinear(const CFloatPoint p[4])
{
    for(int skip = 0; skip < 4; ++skip) {
        CFloatPoint q[3];
        int n = 0;
        for(int i = 0; i < 4; ++i) {
            if(i != skip) {
                q[n++] = p[i];
            }
        }
        // The cross product of two sides is twice the signed area of the triangle, so it is zero
        // for points on one line.
        const double cross = (q[1].x - q[0].x) * (q[2].y - q[0].y) - (q[1].y - q[0].y) * (q[2].x - q[0].x);
        double extent = 0;
        for(const CFloatPoint& point : q) {
            extent = std::max({extent, std::fabs(point.x - q[0].x), std::fabs(point.y - q[0].y)});
        }
        // The cross product grows with the square of the lengths, and so does the bound, which
        // makes the test independent of the unit. With an extent of 1000 the bound is 1e-6. The
        // comparison must include equality: three equal points give 0 on both sides.
        if(std::fabs(cross) <= 1e-12 * extent * extent) {
            return true;
        }
    }
    return false;
}

// The largest smoothing amount of the masked fill.
constexpr int MaxSmoothing = 64;

// Metrics of the nearest-pixel searches: 1 city block, 2 Euclidean, 3 chessboard.
void checkMetric(int metric)
{
    // Callers run this before any pixel work, because the choice of the distance type takes every
    // value other than 1 and 2 as chessboard.
    if(metric < 1 || metric > 3) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
}

// For every pixel (y * width + x), the position of the nearest drawn
// (non-zero) pixel of the mask, which holds at least one; `distance`
// receives the distances (CV_32F).
std::vector<int> nearestDrawnPixels(const cv::Mat& drawn, int metric, cv::Mat& distance)
{
    // Labels and positions are ints.
    if(static_cast<long long>(drawn.cols) * drawn.rows >= INT_MAX) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    // Distance transforms measure to zero pixels: drawn pixels become 0.
    const cv::Mat source = 255 - drawn;
    const int type = metric == 1 ? cv::DIST_L1 : (metric == 2 ? cv::DIST_L2 : cv::DIST_C);
    cv::Mat labels;
    GuardPixelWork([&] {
        // The 5 x 5 mask brings the Euclidean distance closer to the true one, while the 3 x 3
        // mask is already exact for the other two metrics. Labels must be per pixel: labels per
        // connected component could not tell which pixel of a drawn area is the nearest.
        cv::distanceTransform(source, distance, labels, type, metric == 2 ? cv::DIST_MASK_5 : cv::DIST_MASK_3,
            cv::DIST_LABEL_PIXEL);
    });
    // Labels start at 1, so the table made from this count has one more entry and entry 0 is never
    // a real label.
    const std::size_t count = static_cast<std::size_t>(drawn.cols) * static_cast<std::size_t>(drawn.rows);
    // Each drawn pixel has its own label.
    std::vector<int> positionOfLabel(count + 1, 0);
    for(int y = 0; y < drawn.rows; ++y) {
        for(int x = 0; x < drawn.cols; ++x) {
            if(drawn.at<BYTE>(y, x) != 0) {
                // A drawn pixel carries its own label, so this pass inverts the labelling. With 10
                // columns, the pixel in row 2, column 3 has position 23.
                positionOfLabel[static_cast<std::size_t>(labels.at<int>(y, x))] = y * drawn.cols + x;
            }
        }
    }
    // The second pass needs the complete table, since the nearest drawn pixel may come later in
    // raster order than the pixel that refers to it.
    std::vector<int> nearest(count);
    for(int y = 0; y < drawn.rows; ++y) {
        for(int x = 0; x < drawn.cols; ++x) {
            nearest[static_cast<std::size_t>(y * drawn.cols + x)] =
                positionOfLabel[static_cast<std::size_t>(labels.at<int>(y, x))];
        }
    }
    return nearest;
}

// The pixels (gray or colour) with every pixel outside `kept` (non-zero:
// kept) taken from the nearest kept one, then smoothed by the box mean.
cv::Mat filledOutside(const cv::Mat& pixels, const cv::Mat& kept, int metric, int smoothX, int smoothY)
{
    cv::Mat distance;
    const std::vector<int> nearest = nearestDrawnPixels(kept, metric, distance);
    // One byte for gray and three for colour pixels, so the same copy below serves both kinds.
    const std::size_t bytes = pixels.elemSize();
    cv::Mat filled = pixels.clone();
    for(int y = 0; y < pixels.rows; ++y) {
        for(int x = 0; x < pixels.cols; ++x) {
            // A kept pixel is its own nearest one, so copying over the whole image leaves the kept
            // pixels as they were.
            const int from = nearest[static_cast<std::size_t>(y * pixels.cols + x)];
            std::copy_n(pixels.ptr<BYTE>(from / pixels.cols) + bytes * static_cast<std::size_t>(from % pixels.cols),
                bytes, filled.ptr<BYTE>(y) + bytes * static_cast<std::size_t>(x));
        }
    }
    if(smoothX > 0 || smoothY > 0) {
        cv::Mat smooth;
        // The amounts are radii: 3 gives a window 7 pixels wide, and 0 gives a window of 1, which
        // means no smoothing in that direction. Edge pixels are repeated outwards, so no foreign
        // value enters the mean at the border.
        cv::blur(filled, smooth, cv::Size(2 * smoothX + 1, 2 * smoothY + 1), cv::Point(-1, -1), cv::BORDER_REPLICATE);
        // The blur also changed the kept pixels, so their original values are put back. Only the
        // filled area stays smoothed.
        pixels.copyTo(smooth, kept);
        filled = smooth;
    }
    return filled;
}

// Bounds of the colour classes: a colour pixel's chroma, the middle tones,
// and the shares (one in ColorShare, one in MiddleToneShare) that make an
// image colour or gray.
constexpr int ColorChroma = 48;
// Both bounds belong to the band, and 255 - 64 = 191 makes it symmetric. Changing one bound alone
// would make an image and its negative fall into different classes.
constexpr int MiddleToneLow = 64;
constexpr int MiddleToneHigh = 191;
// In an image of 10000 pixels, 100 colour pixels are enough for the colour class.
constexpr long long ColorShare = 100;
// In an image of 10000 pixels, more than 500 middle tones are needed for the gray class; exactly
// 500 still gives black and white.
constexpr long long MiddleToneShare = 20;

// Colour or gray pixels (CV_8UC3, CV_8UC1) by their colour class.
int colorClassOf(const cv::Mat& pixels)
{
    // The shares are 64-bit too, so the products compared with this count do not overflow an int
    // on large images.
    const long long count = static_cast<long long>(pixels.cols) * pixels.rows;
    cv::Mat tone = pixels;
    if(pixels.channels() == 3) {
        cv::Mat channels[3];
        cv::split(pixels, channels);
        // Chroma is the largest channel minus the smallest. A neutral pixel gives 0, and a pixel
        // of 200, 150, 150 gives 52 - 2 = 50, which reaches the colour bound.
        const cv::Mat chroma = cv::max(cv::max(channels[0], channels[1]), channels[2])
            - cv::min(cv::min(channels[0], channels[1]), channels[2]);
        if(cv::countNonZero(chroma >= ColorChroma) * ColorShare >= count) {
            return CC_Color;
        }
        // An image with too few colour pixels is judged by its brightness alone, in the same way
        // as a gray one.
        cv::cvtColor(pixels, tone, cv::COLOR_BGR2GRAY);
    }
    // The band is symmetric, so brightness and darkness count alike.
    cv::Mat middle;
    cv::inRange(tone, MiddleToneLow, MiddleToneHigh, middle);
    return cv::countNonZero(middle) * MiddleToneShare > count ? CC_Gray : CC_BlackWhite;
}

// Holds no data, so calls do not depend on one another. Arguments that break a precondition end in
// an internal error, whereas a false result of the matrix calculation is an ordinary answer that
// callers must handle. Images are read into matrices, and results are built as new images.
class CImageTransformationServices : public IImageTransformationServices {
public:
    int ClassifyColors(IImage& image, int mode) override
    {
        if(mode != 0) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        // A black and white image has its answer already, so its pixels are not read.
        if(image.GetKind() == IK_BlackWhite) {
            return CC_BlackWhite;
        }
        int colorClass = CC_BlackWhite;
        GuardPixelWork([&] { colorClass = colorClassOf(ReadPixels(image)); });
        return colorClass;
    }

    // Finds the matrix, stored row by row, that takes (x, y) to u = (m0 x + m1 y + m2) / (m6 x +
    // m7 y + 1) and v = (m3 x + m4 y + m5) / (m6 x + m7 y + 1). Four point pairs give eight linear
    // equations for the eight unknowns. When the result is false, `matrix` has not been touched.
    bool CalculateProjectiveMatrix(const CFloatPoint source[4], const CFloatPoint target[4], double matrix[9]) override
    {
        if(source == nullptr || target == nullptr || matrix == nullptr) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        // Three points on one line, on either side, do not determine an invertible mapping, so
        // such input is turned down before the system is built.
        if(threeCollinear(source) || threeCollinear(target)) {
            return false;
        }
        cv::Mat a(8, 8, CV_64F, cv::Scalar(0));
        cv::Mat b(8, 1, CV_64F);
        for(int i = 0; i < 4; ++i) {
            const double x = source[i].x;
            const double y = source[i].y;
            const double u = target[i].x;
            const double v = target[i].y;
            double* r0 = a.ptr<double>(i);
            double* r1 = a.ptr<double>(i + 4);
            // Multiplying by the denominator and moving the products with u to the left makes the
            // equation linear. For (2, 3) going to (5, 7) this row reads 2, 3, 1, 0, 0, 0, -10,
            // -15 with 5 on the right side, and the row for v ends in -14, -21 with 7 on the
            // right.
            r0[0] = x; r0[1] = y; r0[2] = 1; r0[6] = -x * u; r0[7] = -y * u;
            r1[3] = x; r1[4] = y; r1[5] = 1; r1[6] = -x * v; r1[7] = -y * v;
            b.at<double>(i) = u;
            b.at<double>(i + 4) = v;
        }
        cv::Mat solution;
        // The solver reports a singular system by returning false.
        if(!cv::solve(a, b, solution, cv::DECOMP_LU)) {
            return false;
        }
        for(int i = 0; i < 8; ++i) {
            matrix[i] = solution.at<double>(i);
        }
        // A projective matrix is defined only up to a factor; setting the last entry to 1 removes
        // that freedom and leaves eight unknowns.
        matrix[8] = 1.0;
        return true;
    }

    // On entry `indexMap` must hold one entry per pixel, with meaningful values at the drawn
    // pixels. On return every pixel has the entry of its nearest drawn pixel, and `distances` has
    // the rounded distance to it.
    void FillIndexMapFromDrawnPixels(IImage& mask, int metric, BObj::CArray<int>& distances,
        BObj::CArray<int>& indexMap) override
    {
        if(mask.GetKind() != IK_BlackWhite) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        checkMetric(metric);
        const cv::Mat drawn = ReadPixels(mask);
        const long long count = static_cast<long long>(drawn.cols) * drawn.rows;
        if(indexMap.Size() != count) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        // Clearing first means that a mask with nothing drawn yields an empty `distances` and an
        // unchanged `indexMap`. The search below cannot run on such a mask.
        distances.DeleteAll();
        if(cv::countNonZero(drawn) == 0) {
            return;
        }
        cv::Mat distance;
        const std::vector<int> nearest = nearestDrawnPixels(drawn, metric, distance);
        distances.SetSize(static_cast<int>(count));
        for(int i = 0; i < static_cast<int>(count); ++i) {
            // Distances are rounded to the nearest integer, so 1.6 is stored as 2; drawn pixels
            // get 0.
            distances[i] = static_cast<int>(std::lround(distance.at<float>(i / drawn.cols, i % drawn.cols)));
            // Entries of drawn pixels stay, so the order of the assignments does not matter.
            indexMap[i] = indexMap[nearest[static_cast<std::size_t>(i)]];
        }
    }

    // The non-zero pixels of the mask are the ones kept. The mask must match the image in size,
    // and the result has the kind and resolutions of the image.
    void FillOutsideMask(BObj::CPtr<IImage>& result, IImage& image, IImage& mask, int metric, int smoothX,
        int smoothY) override
    {
        const BObj::CPtr<IImageInfo> info = image.GetInfo();
        const BObj::CPtr<IImageInfo> maskInfo = mask.GetInfo();
        if(image.GetKind() == IK_BlackWhite || mask.GetKind() != IK_BlackWhite
            || info->GetWidth() != maskInfo->GetWidth() || info->GetHeight() != maskInfo->GetHeight()
            || smoothX < 0 || smoothX > MaxSmoothing || smoothY < 0 || smoothY > MaxSmoothing) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        checkMetric(metric);
        const cv::Mat kept = ReadPixels(mask);
        cv::Mat pixels = ReadPixels(image);
        const int keptCount = cv::countNonZero(kept);
        // With nothing kept there is no pixel to copy from, and with everything kept there is
        // nothing to fill. In both cases the result is a plain copy, without smoothing.
        if(keptCount > 0 && keptCount < kept.cols * kept.rows) {
            GuardPixelWork([&] { pixels = filledOutside(pixels, kept, metric, smoothX, smoothY); });
        }
        result = MakeImage(pixels, image.GetKind(), info->GetHorizontalResolution(), info->GetVerticalResolution());
    }

    // Gives the image equal resolutions by stretching the coarser direction up to the finer one.
    // An image of 1000 x 500 pixels with resolutions 200 and 100 becomes 1000 x 1000 with 200 in
    // both directions.
    void PrepareBlackWhiteImage(BObj::CPtr<IImage>& result, IImage& image) override
    {
        if(image.GetKind() != IK_BlackWhite) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        const BObj::CPtr<IImageInfo> info = image.GetInfo();
        const int x = info->GetHorizontalResolution();
        const int y = info->GetVerticalResolution();
        cv::Mat pixels = ReadPixels(image);
        // The resolutions are divisors below, so an image with a zero one is copied as it is, like
        // an image that already has equal resolutions.
        if(x == 0 || y == 0 || x == y) {
            result = MakeImage(pixels, IK_BlackWhite, x, y);
            return;
        }
        const int resolution = std::max(x, y);
        // Adding half the divisor rounds to the nearest whole pixel. The product is formed in 64
        // bits, since columns times resolution can exceed an int.
        const long long width = (static_cast<long long>(pixels.cols) * resolution + x / 2) / x;
        const long long height = (static_cast<long long>(pixels.rows) * resolution + y / 2) / y;
        // This must come before the casts to int and the allocation in the resize. The width has a
        // limit of its own because the columns must fit the run range of a line.
        if(width >= RLEColumnLimit || width * height > GetImageFilePixelLimit()) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        GuardPixelWork([&] {
            // The temporary header holds on to the old pixels while the resize gives `pixels` a
            // new buffer. Nearest-pixel sampling creates no intermediate values, so the image
            // stays black and white.
            cv::resize(cv::Mat(pixels), pixels, cv::Size(static_cast<int>(width), static_cast<int>(height)), 0, 0,
                cv::INTER_NEAREST);
        });
        result = MakeImage(pixels, IK_BlackWhite, resolution, resolution);
    }

    // Only shrinking is accepted: each side of `size` must lie between 1 and the side of the
    // image.
    void ReduceToGrayImage(BObj::CPtr<IImage>& result, IImage& image, const BObj::CSize& size) override
    {
        const BObj::CPtr<IImageInfo> info = image.GetInfo();
        const int width = info->GetWidth();
        const int height = info->GetHeight();
        if(image.GetKind() != IK_BlackWhite || size.cx < 1 || size.cy < 1 || size.cx > width || size.cy > height) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        // Area averaging of the mask (255 black) gives each pixel its share of black.
        cv::Mat gray;
        GuardPixelWork([&] {
            // A 4 x 4 block with 4 black pixels becomes 255 * 4 / 16, which is about 64.
            cv::resize(ReadPixels(image), gray, cv::Size(size.cx, size.cy), 0, 0, cv::INTER_AREA);
        });
        // The resolution shrinks with the pixel count, so the physical size stays about the same:
        // 300 at 500 of 1000 columns becomes 150. Fractions are cut off, and a zero resolution
        // stays zero.
        const auto scaled = [](int resolution, int part, int whole) {
            return static_cast<int>(static_cast<long long>(resolution) * part / whole);
        };
        result = MakeImage(gray, IK_Gray, scaled(info->GetHorizontalResolution(), size.cx, width),
            scaled(info->GetVerticalResolution(), size.cy, height));
    }
};

// One manager serves the whole process. It is created on the first call, and callers get its
// address without owning it.
BObj::CHeapManager& thirdPartyManager()
{
    static BObj::CHeapManager manager;
    return manager;
}

// The helper libraries by id, each a file beside this layer's library.
struct CHelperLibraryFile {
    // Ids must be unique in the table, because the search returns the first match.
    int Id;
    const char16_t* FileName;
};
constexpr CHelperLibraryFile HelperLibraryFiles[] = {
    {3, u"libcvhelper.so"}, // the OpenCV helper library
};

// Any object of this library gives the library's folder.
const char libraryFolderMarker = 0;

// The process's loaded helper libraries. A library is loaded on its first
// request and kept until the process ends (helper objects made from it may
// live as long); a failed load is traced and tried again on the next request.
class CHelperLibraries {
public:
    // Returns null for an unknown id and after a failed load. The library stays owned by this
    // object, so callers must not delete it.
    BObj::CDll* Get(int libraryId)
    {
        // The table is constant and can be searched without the lock. Leaving early for an unknown
        // id also keeps such ids out of the map.
        const CHelperLibraryFile* file = find(libraryId);
        if(file == nullptr) {
            return nullptr;
        }
        // Held during the load as well, so two threads asking for the same library at once do not
        // load it twice.
        const std::lock_guard<std::mutex> lock(mutex);
        // The first request creates a null entry. It stays null when loading fails, and that is
        // what lets the next request try again.
        std::unique_ptr<BObj::CDll>& library = loaded[libraryId];
        if(library == nullptr) {
            auto candidate = std::make_unique<BObj::CDll>();
            const BObj::CUnicodeString path = BObj::FileSystem::MergePath(folder(), file->FileName);
            if(!candidate->TryLoad(path)) {
                BObj::Trace(u"Helper library %ls cannot be loaded: %ls\n", path.Ptr(), candidate->ErrorText().Ptr());
                return nullptr;
            }
            // Stored only after a successful load, so a non-null entry stands for a loaded
            // library.
            library = std::move(candidate);
        }
        return library.get();
    }

private:
    std::mutex mutex;
    std::map<int, std::unique_ptr<BObj::CDll>> loaded;

    static const CHelperLibraryFile* find(int libraryId)
    {
        for(const CHelperLibraryFile& file : HelperLibraryFiles) {
            if(file.Id == libraryId) {
                return &file;
            }
        }
        return nullptr;
    }

    static BObj::CUnicodeString folder()
    {
        // The marker's address identifies the module that holds this code, so the folder found is
        // that of this library and not that of the executable.
        return BObj::FileSystem::GetDrivePath(
            BObj::FileSystem::GetModuleFileNameW(const_cast<char*>(&libraryFolderMarker)));
    }
};

// Never destroyed: unloading at exit could pull code from under objects
// that are released late.
CHelperLibraries& helperLibraries()
{
    // The static reference is initialised once, even when several threads make the first call
    // together.
    static CHelperLibraries& libraries = *new CHelperLibraries;
    return libraries;
}

// Objects of this class carry no state: they all share the process-wide libraries and the one
// memory manager.
class CThirdPartyLibraries : public ThirdParty::ILibraries {
public:
    // This is more than a query: the first call for an id loads the library and leaves it loaded.
    bool IsLibraryAvailable(int libraryId) const override { return helperLibraries().Get(libraryId) != nullptr; }
    BObj::CDll* GetLibrary(int libraryId) override { return helperLibraries().Get(libraryId); }
    // The number of helper libraries the service knows.
    int GetLibrariesCount() const override { return static_cast<int>(std::size(HelperLibraryFiles)); }
    BObj::IMemoryManager* GetMemoryManager() const override { return &thirdPartyManager(); }
};

// The transforms that stand in for IPP are always ready.
class CIppInit : public IIppInit {
public:
    int GetInitStatus() const override { return 0; }
};

// Packs or unpacks one zlib stream, in the direction fixed by the constructor. The order of calls
// is SetInput, Start, then Process with output buffers until it returns 1. Start may be called
// again to begin a new stream.
class CZipCodec : public IZipCodec {
public:
    explicit CZipCodec(bool encoder) : encoder(encoder) {}
    ~CZipCodec() override { end(); }

    void SetInput(ICodecBuffer* buffer) override
    {
        if(buffer == nullptr) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        // The buffer is only remembered here; its address and size are read in Start. From then on
        // the stream points straight into its data, so the data must stay in place while Process
        // is being called.
        input = buffer;
    }
    void Start() override
    {
        if(input.IsNull()) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        // Closes a stream left open by an earlier run; clearing the structure without this would
        // lose the memory zlib holds for it.
        end();
        std::memset(&stream, 0, sizeof(stream));
        const int status = encoder ? deflateInit(&stream, Z_BEST_COMPRESSION) : inflateInit(&stream);
        if(status != Z_OK) {
            // Every failure to open the stream is reported as lack of memory. `active` is still
            // false here, so nothing is closed later.
            BObj::ThrowMemoryException();
        }
        active = true;
        finished = false;
        // The whole input is handed over at once, so Process never has to refill it.
        stream.next_in = input->GetBuffer();
        stream.avail_in = static_cast<uInt>(input->GetDataSize());
    }
    // Appends to the data already in `output`. Returns 1 when the stream is complete and 0 when
    // the caller must come back with more room; after completion further calls return 1 and write
    // nothing.
    int Process(ICodecBuffer* output) override
    {
        if(output == nullptr || !active) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        if(finished) {
            return 1;
        }
        const int used = output->GetDataSize();
        const int room = output->GetBufferSize() - used;
        // Writing starts behind the existing data. With 30 of 100 bytes used there is room for 70,
        // and if zlib leaves 20 of them free, the data size set below is 80.
        stream.next_out = output->GetBuffer() + used;
        stream.avail_out = static_cast<uInt>(room);
        int status = Z_OK;
        while(stream.avail_out > 0 && status == Z_OK) {
            // The encoder can ask for the finish from the first call because all input is present.
            // zlib then returns Z_OK as long as it needs more output room.
            status = encoder ? deflate(&stream, Z_FINISH) : inflate(&stream, Z_NO_FLUSH);
            // Without this case a cut-off stream would give 0 on every call, and a caller looping
            // until 1 would never stop.
            if(!encoder && status == Z_BUF_ERROR && stream.avail_in == 0) {
                // The input ended before the packed stream did.
                status = Z_DATA_ERROR;
            }
        }
        // Set before the status is examined, so the bytes unpacked ahead of a damaged place are
        // counted in the output.
        output->SetDataSize(output->GetBufferSize() - static_cast<int>(stream.avail_out));
        if(status == Z_STREAM_END) {
            finished = true;
            return 1;
        }
        // Z_BUF_ERROR only says that no progress was possible in this call, so it leads to another
        // call and not to an error.
        if(status != Z_OK && status != Z_BUF_ERROR) {
            // Closing first leaves the codec inactive: Process then raises an internal error until
            // Start is called again.
            end();
            BObj::GenerateCheck(ERR_IMAGE_ZIP_DATA_DAMAGED);
        }
        return 0;
    }

private:
    const bool encoder;
    BObj::CPtr<ICodecBuffer> input;
    z_stream stream{};
    // True exactly while `stream` holds zlib memory that end() has to release.
    bool active = false;
    bool finished = false;

    // May be called at any time, because it does nothing without an open stream. The closing
    // function must match the one that opened the stream.
    void end() noexcept
    {
        if(active) {
            if(encoder) {
                deflateEnd(&stream);
            } else {
                inflateEnd(&stream);
            }
            active = false;
        }
    }
};

class CZipServices : public IZipServices {
public:
    BObj::CPtr<IZipCodec> CreateEncoder() override { return BObj::CPtr<IZipCodec>(new CZipCodec(true)); }
    BObj::CPtr<IZipCodec> CreateDecoder(IProcessingCallback* /*callback*/) override
    {
        return BObj::CPtr<IZipCodec>(new CZipCodec(false));
    }
};

// A plain holder of four corners with a mark each, a confidence and the unreliable flag. Setters
// store values as given; only the corner index is checked.
class CCropHypothesis : public ICropHypothesis {
public:
    BObj::CPoint GetCorner(int index) const override { return corners[checked(index)]; }
    void SetCorner(int index, const BObj::CPoint& point) override { corners[checked(index)] = point; }
    // `result` must have room for four points.
    void GetCorners(BObj::CPoint result[4]) const override { std::copy(corners, corners + 4, result); }
    double GetConfidence() const override { return confidence; }
    void SetConfidence(double value) override { confidence = value; }
    int GetCornerMark(int index) const override { return marks[checked(index)]; }
    void SetCornerMark(int index, int mark) override { marks[checked(index)] = mark; }
    void SetUnreliable(bool value) override { unreliable = value; }
    bool IsUnreliable() const override { return unreliable; }

    // Version 1 adds the unreliable mark (false in version 0).
    void Serialize(BObj::CArchive& archive) override
    {
        // The sequence of calls below is the stored format: x, y and mark of each corner, then the
        // confidence, then the flag. Reordering them would make existing archives unreadable.
        const int version = archive.SerializeVersion(1);
        for(int i = 0; i < 4; ++i) {
            archive.Serialize(corners[i].x);
            archive.Serialize(corners[i].y);
            archive.Serialize(marks[i]);
        }
        archive.Serialize(confidence);
        if(version >= 1) {
            archive.Serialize(unreliable);
        } else {
            unreliable = false;
        }
    }

private:
    BObj::CPoint corners[4];
    int marks[4] = {0, 0, 0, 0};
    double confidence = 0.0;
    bool unreliable = false;

    // Returns the index itself, so the accessors can check it in place; anything outside 0 to 3
    // raises an internal error.
    static int checked(int index)
    {
        if(index < 0 || index > 3) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        return index;
    }
};

} // namespace

// The classes are local to this source file, so callers reach them through the registered names,
// which must stay as they are.
BOBJ_REGISTER_CLASS(CImageTransformationServices, u"Image.ImageTransformationServices");
BOBJ_REGISTER_CLASS(CThirdPartyLibraries, u"Image.ThirdPartyLibraries");
BOBJ_REGISTER_CLASS(CIppInit, u"Image.IppInit");
BOBJ_REGISTER_CLASS(CZipServices, u"Image.ZipServices");
BOBJ_REGISTER_CLASS(CCropHypothesis, u"Image.CropHypothesis");

} // namespace Detail

} // namespace Image
