/*
 * Makes gray thumbnails with ink masks out of black-and-white pages, turns and averages them,
 * stores and loads them, and drops them from the processor's caches. Building and averaging both
 * end in BuildMask, which derives the mask from the finished gray pixels, while turning carries
 * the existing mask over point by point. These operations are const and leave the caches alone.
 * The caches are keyed by thumbnail address, so the registry's reference has to outlive every
 * other entry of the same thumbnail.
 */
#include "classifiers/ThumbnailImageProcessor.h"
#include "toolset/ImageHelpers.h"
#include "features/ImageToGray.h"
#include "geometry/Numeric.h"
#include "toolset/ModuleServices.h"
#include "image/CoordinatesConverter.h"
#include "image/Services.h"
#include "brioobj/Archive.h"
#include "brioobj/DynamicBitSet.h"
#include "brioobj/Factory.h"
#include <algorithm>
#include <array>

namespace Image {

namespace {

// The result is asserted here, so callers use it without a null check.
BObj::CPtr<IImageServices> imageServices()
{
    BObj::CPtr<IImageServices> services;
    CreateImageServices(services);
    BObjAssert(services != nullptr);
    return services;
}

BObj::CSize imageSize(IImage* image)
{
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    return {info->GetWidth(), info->GetHeight()};
}

// The thumbnail's size for a page of the size and resolution.
BObj::CSize thumbnailSize(const CThumbnailParams& params, const BObj::CSize& page, const IImageInfo& info)
{
    double scale = 0;
    if(params.SizeMode == TSM_FitToBox) {
        // The larger ratio wins so that both sides fit: a page of 1800 x 2700 in a 90 x 90 box
        // gives max(20, 30) = 30 and a thumbnail of 60 x 90. A page smaller than the box gives a
        // scale below 1 and is enlarged.
        scale = std::max(static_cast<double>(page.cx) / params.Width, static_cast<double>(page.cy) / params.Height);
    } else {
        BObjAssert(params.SizeMode == TSM_ByResolution);
        const int resolution = GetImageResolution(info);
        BObjAssert(resolution >= 1);
        // A page of 200 dots per inch brought to 8 has scale 25, so 1700 x 2200 pixels become 68 x
        // 88.
        scale = static_cast<double>(resolution) / params.Resolution;
    }
    // A very long, thin page could round to a side of 0, hence the lower bound.
    return {std::max(1, Zentrope::Round(page.cx / scale)), std::max(1, Zentrope::Round(page.cy / scale))};
}

// rp * tw / wp rounded to nearest, halves away from zero, at least 1.
int stretchedResolution(int resolution, int thumbnailWidth, int preparedWidth)
{
    // The product is formed in 64 bits. For example, resolution 100 with widths 50 and 60 gives
    // (5000 + 30) / 60 = 83.
    const long long product = static_cast<long long>(resolution) * thumbnailWidth;
    const long long half = preparedWidth / 2;
    const long long rounded = (product >= 1 ? product + half : product - half) / preparedWidth;
    return static_cast<int>(std::max(1LL, rounded));
}

// The rows of a region as bit sets over the size, then the region again
// from them; used for masks built pixel by pixel.
BObj::CPtr<IRegion> regionFromRows(std::vector<BObj::CDynamicBitSet>& rows)
{
    const BObj::CPtr<IRegion> region = CreateRegion();
    // With no rows there is nothing to fill from, and the newly created region is returned as it
    // is.
    if(!rows.empty()) {
        region->FillFromBitSets(rows.data(), static_cast<int>(rows.size()), BObj::CPoint(0, 0));
    }
    return region;
}

} // namespace

CThumbnailImage::CThumbnailImage(IImage* newImage, IRegion* newMask) : image(newImage), mask(newMask)
{
    BObjAssert(image != nullptr && mask != nullptr);
}

// Loading reads in the order of storing, image first and then mask. Both parts go to locals and
// reach the members only after the checks, so a refused archive leaves the object as it was.
void CThumbnailImage::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(1);
    const BObj::CPtr<IImageServices> services = imageServices();
    if(archive.IsStoring()) {
        BObjAssert(image != nullptr && mask != nullptr);
        services->StoreImageToArchive(archive, *image, true);
        services->StoreRegionToArchive(archive, *mask);
        return;
    }
    BObj::CPtr<IImage> loadedImage;
    services->LoadImageFromArchive(loadedImage, archive);
    if(loadedImage == nullptr || loadedImage->GetKind() != IK_Gray) {
        archive.GenerateBadArchive();
    }
    BObj::CPtr<IRegion> loadedMask;
    services->LoadRegionFromArchive(loadedMask, archive);
    const BObj::CSize size = imageSize(loadedImage.Ptr());
    // The area is multiplied in 64 bits, so large sides cannot overflow before they are compared
    // with the limit.
    if(loadedMask == nullptr || static_cast<long long>(size.cx) * size.cy > MaxThumbnailPixels ||
       !loadedMask->IsInsideRect(BObj::CRect(0, 0, size.cx, size.cy))) {
        archive.GenerateBadArchive();
    }
    image = loadedImage;
    mask = loadedMask;
}

CThumbnailImageProcessor::CThumbnailImageProcessor(const CThumbnailParams& thumbnailParams) : params(thumbnailParams)
{
    BObjAssert(params.IsValid());
}

BObj::CPtr<CThumbnailImage> CThumbnailImageProcessor::BuildThumbnail(IImage* image) const
{
    BObjAssert(image != nullptr && image->GetKind() == IK_BlackWhite);
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    // The target size comes from the page as given, not from the prepared image, whose size is
    // read separately below.
    const BObj::CSize size = thumbnailSize(params, {info->GetWidth(), info->GetHeight()}, *info);
    const auto transformation = BObj::CreateObject<IImageTransformationServices>(u"Image.ImageTransformationServices");
    const BObj::CPtr<IImageServices> services = imageServices();

    BObj::CPtr<IImage> prepared;
    transformation->PrepareBlackWhiteImage(prepared, *image);
    const BObj::CSize preparedSize = imageSize(prepared.Ptr());
    BObj::CPtr<IImage> reduced;
    // Reduction needs a source at least as large as the target on both sides. For a target of 60 x
    // 90, a prepared image of 50 x 200 is too narrow and takes the other branch, where it is made
    // gray and stretched.
    if(preparedSize.cx >= size.cx && preparedSize.cy >= size.cy) {
        transformation->ReduceToGrayImage(reduced, *prepared, size);
    } else {
        const BObj::CPtr<IImage> gray = ConvertImageToGray(prepared.Ptr());
        // The resolution follows the change in width alone and is passed for both axes.
        const int resolution = stretchedResolution(GetImageResolution(*prepared->GetInfo()), size.cx, preparedSize.cx);
        StretchImageToSize(reduced, gray.Ptr(), size, resolution, resolution, 0, nullptr);
    }
    BObj::CPtr<IImage> thumbnail;
    services->ConvertImage(thumbnail, *reduced, IC_Gray8);
    const BObj::CPtr<IRegion> mask = BuildMask(thumbnail.Ptr());
    return new CThumbnailImage(thumbnail.Ptr(), mask.Ptr());
}

BObj::CPtr<IRegion> CThumbnailImageProcessor::BuildMask(IImage* grayImage) const
{
    BObjAssert(grayImage != nullptr && grayImage->GetKind() == IK_Gray);
    const BObj::CSize size = imageSize(grayImage);
    std::vector<BYTE> pixels;
    ReadGrayPixels(grayImage, pixels);
    std::array<long long, 256> histogram{};
    long long sum = 0;
    for(const BYTE value : pixels) {
        histogram[value]++;
        sum += value;
    }
    // Gray values are darkness, so their sum is the total ink. With pixels 200, 190 and 10 the sum
    // is 400 and the target 380; going down from 255 the ink reaches 200, then 390, so the
    // threshold is 190 and the pixel of 10 stays out.
    const long long target = static_cast<long long>(0.95 * static_cast<double>(sum) + 0.5);
    int threshold = 255;
    long long accumulated = 0;
    // On a blank image the target is 0 and is met at once at level 255; no pixel is that dark, so
    // no row gets a bit.
    for(int level = 255; level >= 0; --level) {
        accumulated += level * histogram[level];
        if(accumulated >= target) {
            threshold = level;
            break;
        }
    }
    std::vector<BObj::CDynamicBitSet> rows(size.cy);
    for(int y = 0; y < size.cy; ++y) {
        for(int x = 0; x < size.cx; ++x) {
            if(pixels[static_cast<size_t>(y) * size.cx + x] >= threshold) {
                rows[y].Include(x);
            }
        }
    }
    const BObj::CPtr<IRegion> mask = regionFromRows(rows);
    // Growing by 3 bridges small gaps between inked pixels before 2 is taken back. Growth can pass
    // the image's border, and the clip restores the rule that a mask lies inside its image, which
    // loading checks.
    mask->Grow(3, 3);
    mask->Grow(-2, -2);
    mask->ClipToRect(BObj::CRect(0, 0, size.cx, size.cy));
    return mask;
}

BObj::CPtr<CThumbnailImage> CThumbnailImageProcessor::RotateThumbnail(const CThumbnailImage& thumbnail,
                                                                      const BObj::rational& angle) const
{
    BObjAssert(angle == BObj::rational(90) || angle == BObj::rational(180) || angle == BObj::rational(270));
    const auto converter = BObj::CreateObject<ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
    CImageCreationParams fill;
    fill.Blue = 0;
    fill.Green = 0;
    fill.Red = 0;
    fill.Gray = 255;
    fill.BlackWhite = 0;
    fill.FurtherColor = 0;
    // The converter is handed to the rotation and then maps the mask's points, so the rotation has
    // to come first for image and mask to turn alike.
    const BObj::CPtr<IImage> rotated = RotateImage(thumbnail.GetImage().Ptr(), angle, &fill, converter.Ptr());
    const BObj::CSize size = imageSize(rotated.Ptr());

    BObj::CArray<BObj::CPoint> points;
    thumbnail.GetMask()->GetPoints(points);
    std::vector<BObj::CDynamicBitSet> rows(size.cy);
    for(BObj::CPoint point : points) {
        converter->ConvertPoint(&point, true);
        // The row index must be in range for the vector, so points falling outside the turned
        // image are dropped.
        if(point.x >= 0 && point.x < size.cx && point.y >= 0 && point.y < size.cy) {
            rows[point.y].Include(point.x);
        }
    }
    const BObj::CPtr<IRegion> mask = regionFromRows(rows);
    return new CThumbnailImage(rotated.Ptr(), mask.Ptr());
}

// The canvas takes the largest width and the largest height among the members and starts at the
// representative's origin. Pixels that an offset moves beyond it are lost; it is not widened for
// them.
BObj::CPtr<CThumbnailImage> CThumbnailImageProcessor::MergeThumbnails(const BObj::CArray<CClusterMember>& cluster) const
{
    const int count = cluster.Size();
    BObjAssert(count >= 2);
    BObj::CSize canvasSize(0, 0);
    std::vector<std::vector<BYTE>> pixels(static_cast<size_t>(count));
    std::vector<BObj::CSize> sizes(static_cast<size_t>(count));
    for(int i = 0; i < count; ++i) {
        IImage* image = cluster[i].Thumbnail->GetImage().Ptr();
        sizes[static_cast<size_t>(i)] = imageSize(image);
        canvasSize.cx = std::max(canvasSize.cx, sizes[static_cast<size_t>(i)].cx);
        canvasSize.cy = std::max(canvasSize.cy, sizes[static_cast<size_t>(i)].cy);
        ReadGrayPixels(image, pixels[static_cast<size_t>(i)]);
    }
    BObjAssert(canvasSize.cx >= 1 && canvasSize.cy >= 1);
    const int resolution = GetImageResolution(*cluster[0].Thumbnail->GetImage()->GetInfo());
    BObj::CPtr<IImage> canvas;
    imageServices()->CreateGrayImage(canvas, canvasSize.cx, canvasSize.cy, resolution, ICF_Writable);
    const auto writer = BObj::CheckedCast<IGrayImageWriter>(canvas->GetWriter());
    for(int y = 0; y < canvasSize.cy; ++y) {
        BYTE* line = writer->GetLine(y);
        for(int x = 0; x < canvasSize.cx; ++x) {
            int sum = 0;
            for(int i = 0; i < count; ++i) {
                const BObj::CSize& size = sizes[static_cast<size_t>(i)];
                // The offset is subtracted because the loop runs over canvas pixels and looks up
                // the member pixel that lands there.
                const int mx = x - cluster[i].Offset.x;
                const int my = y - cluster[i].Offset.y;
                if(mx >= 0 && mx < size.cx && my >= 0 && my < size.cy) {
                    sum += pixels[static_cast<size_t>(i)][static_cast<size_t>(my) * size.cx + mx];
                }
            }
            // The divisor is the full count even where a member does not reach, so a missing
            // member counts as blank. Three members giving 100, 50 and nothing yield (150 + 1) / 3
            // = 50.
            line[x] = static_cast<BYTE>((sum + count / 2) / count);
        }
        writer->ReleaseLine(y);
    }
    const BObj::CPtr<IRegion> mask = BuildMask(canvas.Ptr());
    return new CThumbnailImage(canvas.Ptr(), mask.Ptr());
}

// Registering again changes nothing. The held reference keeps the address from being reused by a
// new thumbnail, which would otherwise find another's cached data.
void CThumbnailImageProcessor::registerThumbnail(CThumbnailImage& thumbnail)
{
    registry.try_emplace(&thumbnail, &thumbnail);
}

void CThumbnailImageProcessor::ForgetThumbnail(const CThumbnailImage& thumbnail) noexcept
{
    reducedImages.erase(&thumbnail);
    // Spectra are keyed by thumbnail and size, so every size that has a transform is tried; a
    // missing key erases nothing. The transforms stay, as they belong to sizes and not to a
    // thumbnail.
    for(const auto& [size, transform] : transforms) {
        spectra.erase(CSpectrumKey(&thumbnail, size.first, size.second));
    }
    // This comes last because it may release the final reference and destroy the thumbnail that
    // the argument refers to.
    registry.erase(&thumbnail);
}

// References to cached spectra or transforms must not be used after this call. The registry goes
// last, so thumbnails are released only when no entry is keyed by their addresses.
void CThumbnailImageProcessor::ClearCaches()
{
    transforms.clear();
    spectra.clear();
    reducedImages.clear();
    registry.clear();
}

} // namespace Image
