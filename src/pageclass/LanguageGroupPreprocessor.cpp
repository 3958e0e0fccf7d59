/*
 * Turns a page image into a gray working image and cuts it into equally sized patches at several
 * magnifications. Prepare or PrepareForTextHeight comes first, because CutScalePatches and
 * CutPatch assert a gray image. CutScalePatches then handles one scale per call: SetUpScale
 * derives the sizes, the search region is created or widened, and TilePatches walks the grid and
 * lets CutPatch resize each cell it keeps. The scale entry carries the state between these steps;
 * the class itself holds just constants.
 */
#include "pageclass/LanguageGroupPreprocessor.h"
#include "toolset/ImageHelpers.h"
#include "features/ImageToGray.h"
#include "features/StretchImage.h"
#include "geometry/Numeric.h"
#include "toolset/ModuleServices.h"
#include <algorithm>
#include <cmath>
#include <utility>

namespace Image::LanguageGroup {

namespace {

constexpr int Resolution = 300;
constexpr int TargetTextHeight = 20;

BObj::CSize imageSize(IImage* image)
{
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    return BObj::CSize(info->GetWidth(), info->GetHeight());
}

// Resizes the gray image and brings it to the one-byte gray format when it is in another.
BObj::CPtr<IImage> resizeGray(IImage* gray, const BObj::CSize& size, BObj::IObject* converter)
{
    BObj::CPtr<IImage> resized;
    StretchImageToSize(resized, gray, size, Resolution, Resolution, 0, converter);
    BObj::CPtr<IImageServices> services;
    CreateImageServices(services);
    if(services->NeedsGrayConversion(*resized)) {
        BObj::CPtr<IImage> converted;
        services->ConvertImage(converted, *resized, IC_Gray8);
        return converted;
    }
    return resized;
}

// How many steps a grid from 0 needs so that its last patch reaches the far edge.
int gridCount(int imageSide, int patchSide, int step)
{
    // Rounds (imageSide - patchSide) / step up and adds one. With a side of 3840, a patch of 2048
    // and a step of 1434, t is 3226, then 4659, which gives 3 patches: the last spans 2868 to
    // 4916, while two would end at 3482. An image smaller than the patch still gets one.
    int t = imageSide - patchSide + step;
    if(t > 0) {
        t += step - 1;
    }
    return std::max(1, t / step);
}

} // namespace

int RoundUpToMultiple(int v, int m)
{
    BObjAssert(m > 0);
    if(v > 0) {
        const int t = v + m - 1;
        return t - t % m;
    }
    return v - v % m;
}

BObj::CPtr<IImage> CPreprocessor::Prepare(IImage* source, BObj::IObject* converter) const
{
    BObjAssert(source != nullptr);
    const BObj::CPtr<IImage> gray = ConvertImageToGray(source);
    BObj::CSize size = imageSize(gray.Ptr());
    const double q = std::max(size.cx, size.cy) / static_cast<double>(MaxWorkingSide);
    if(q > 1) {
        size = BObj::CSize(Zentrope::Round(size.cx / q), Zentrope::Round(size.cy / q));
    }
    // 3840 is 15 x 256, so rounding up cannot pass the limit. A 1000 x 700 image is not shrunk and
    // becomes 1024 x 768, so the two sides may stretch by slightly different factors.
    size = BObj::CSize(RoundUpToMultiple(size.cx, PatchSize.cx), RoundUpToMultiple(size.cy, PatchSize.cy));
    return resizeGray(gray.Ptr(), size, converter);
}

BObj::CPtr<IImage> CPreprocessor::PrepareForTextHeight(IImage* source, int textHeight, BObj::IObject* converter) const
{
    BObjAssert(source != nullptr && textHeight != 0);
    const BObj::CPtr<IImage> gray = ConvertImageToGray(source);
    const BObj::CSize size = imageSize(gray.Ptr());
    const double f = textHeight > -1 ? static_cast<double>(TargetTextHeight) / textHeight : 1.0;
    int width = Zentrope::Round(size.cx * f);
    int height = Zentrope::Round(size.cy * f);
    BObjAssert(width >= 1 && height >= 1);
    // A 3000 x 2000 image with text height 10 first doubles to 6000 x 4000; g is then 0.64 and the
    // result 3840 x 2560, so the limit wins over the target text height.
    if(width > MaxWorkingSide || height > MaxWorkingSide) {
        const double g = std::min(static_cast<double>(MaxWorkingSide) / height, static_cast<double>(MaxWorkingSide) / width);
        width = Zentrope::Round(width * g);
        height = Zentrope::Round(height * g);
    }
    return resizeGray(gray.Ptr(), BObj::CSize(width, height), converter);
}

void CPreprocessor::SetUpScale(int scale, CScalePatches& entry, IImage* image) const
{
    BObjAssert(image != nullptr);
    entry.ScaleIndex = scale - MinScale;
    entry.ImageSize = imageSize(image);
    const double factor = std::pow(2.0, scale);
    // Scale -1 gives 128-pixel patches with a step of 90 (89.6 rounded), scale 3 gives 2048 with a
    // step of 1434.
    entry.PatchSize = BObj::CSize(Zentrope::Round(PatchSize.cx * factor), Zentrope::Round(PatchSize.cy * factor));
    entry.Step = BObj::CSize(Zentrope::Round(entry.PatchSize.cx * StepRatio),
                             Zentrope::Round(entry.PatchSize.cy * StepRatio));
}

void CPreprocessor::CutScalePatches(int scale, IImage* image, CScalePatches& entry, bool restrictToBox) const
{
    BObjAssert(image != nullptr && image->GetKind() == IK_Gray);
    SetUpScale(scale, entry, image);
    const BObj::CRect whole(0, 0, entry.ImageSize.cx, entry.ImageSize.cy);
    if(entry.SearchRegion == nullptr) {
        entry.SearchRegion = CreateRectRegion(whole);
    }
    // True for scales 2 and 3. The entry's region object grows in place, so whoever shares it sees
    // the change; the part past the image edge is clipped again in TilePatches.
    if(scale >= MaxScale - 2 && !restrictToBox) {
        const int nx = gridCount(whole.Width(), entry.PatchSize.cx, entry.Step.cx);
        const int ny = gridCount(whole.Height(), entry.PatchSize.cy, entry.Step.cy);
        entry.SearchRegion->UniteWithRect(BObj::CRect(0, 0, (nx - 1) * entry.Step.cx + entry.PatchSize.cx,
                                                      (ny - 1) * entry.Step.cy + entry.PatchSize.cy));
    }
    TilePatches(image, entry, restrictToBox);
}

void CPreprocessor::TilePatches(IImage* image, CScalePatches& entry, bool restrictToBox) const
{
    BObjAssert(image != nullptr && entry.SearchRegion != nullptr);
    const BObj::CSize size = imageSize(image);
    // A clone, because clipping the entry's own region would lose its parts outside the image.
    const BObj::CPtr<IRegion> region = entry.SearchRegion->Clone();
    region->ClipToRect(BObj::CRect(0, 0, size.cx, size.cy));
    const BObj::CRect box = region->GetBoundingRect();
    const BObj::CSize step = entry.Step;
    BObjAssert(step.cx > 0 && step.cy > 0);
    BObj::CPoint start(0, 0);
    // The extra step lets the loops run past the edge; cells starting there cover nothing of the
    // clipped region and are skipped below.
    BObj::CPoint end(RoundUpToMultiple(size.cx, step.cx) + step.cx, RoundUpToMultiple(size.cy, step.cy) + step.cy);
    if(restrictToBox) {
        start = BObj::CPoint(box.left, box.top);
        end = BObj::CPoint(box.left + RoundUpToMultiple(box.Width(), step.cx) + step.cx,
                           box.top + RoundUpToMultiple(box.Height(), step.cy) + step.cy);
    }
    const BObj::CSize patchSize = entry.PatchSize;
    // At scale 0 this is 0.3 x 256 x 256, rounded to 19661 pixels. A kept cell must cover more
    // than that of the clipped region, so CutPatch gets a rectangle that overlaps the image.
    const int minCovered = Zentrope::Round((1 - StepRatio) * patchSize.cx * patchSize.cy);
    int row = 0;
    for(int y = start.y; y < end.y; y += step.cy, ++row) {
        int column = 0;
        for(int x = start.x; x < end.x; x += step.cx, ++column) {
            const BObj::CRect rect(x, y, x + patchSize.cx, y + patchSize.cy);
            if(region->GetAreaInRect(rect) <= minCovered) {
                continue;
            }
            CPatch patch;
            // The member PatchSize, not the local patchSize: patches of all scales come out at 256
            // x 256.
            patch.Image = CutPatch(image, rect, PatchSize);
            patch.Rect = rect;
            patch.ScaleIndex = entry.ScaleIndex;
            // Skipped cells still advance column and row, so a position names the cell in the full
            // grid. With restrictToBox it counts from the box's corner.
            patch.GridPosition = BObj::CPoint(column, row);
            entry.Patches.Add(std::move(patch));
        }
    }
}

BObj::CPtr<IImage> CPreprocessor::CutPatch(IImage* image, const BObj::CRect& rect, const BObj::CSize& patchSize) const
{
    BObjAssert(image != nullptr && image->GetKind() == IK_Gray);
    const BObj::CSize size = imageSize(image);
    const BObj::CRect whole(0, 0, size.cx, size.cy);
    if(whole.IncludesRect(rect)) {
        BObj::CPtr<IImage> cut = CutImageRect(image, rect, nullptr);
        if(rect.Size() == patchSize) {
            return cut;
        }
        BObj::CPtr<IImage> resized;
        StretchImageToSize(resized, cut.Ptr(), patchSize, Resolution, Resolution, 0, nullptr);
        return resized;
    }
    BObj::CRect part;
    const bool overlaps = part.IntersectRect(rect, whole);
    BObjAssert(overlaps);
    // One factor serves both axes, which relies on square patches. A 2048-pixel patch starting at
    // x = 2868 in an image 3840 wide keeps 972 pixels, shrunk by 0.125 to about 122 columns; the
    // rest of the canvas stays blank.
    const double factor = static_cast<double>(patchSize.cx) / rect.Width();
    const BObj::CPtr<IImage> cut = CutImageRect(image, part, nullptr);
    const BObj::CPtr<IImage> resized = StretchImage(cut.Ptr(), factor, 0, nullptr);
    const BObj::CSize resizedSize = imageSize(resized.Ptr());
    BObjAssert(resizedSize.cx <= patchSize.cx && resizedSize.cy <= patchSize.cy);
    BObj::CPtr<IImageServices> services;
    CreateImageServices(services);
    BObj::CPtr<IImage> blank;
    services->CreateBlankImage(blank, patchSize.cx, patchSize.cy, 0, false);
    BObj::CPtr<IImage> canvas;
    services->ConvertImage(canvas, *blank, IC_Gray8);
    services->PasteImage(*resized, *canvas, BObj::CPoint(0, 0), 0);
    return canvas;
}

} // namespace Image::LanguageGroup
