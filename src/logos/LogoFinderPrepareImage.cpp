/*
 * Builds the prepared image in a fixed chain of gray, scale, rotate, smooth and border. Beside the
 * image goes a black-and-white mask whose runs mark the pixels that come from the input; it is
 * rotated along with the image, and the border step copies only its runs and has the rest filled.
 * The geometric steps append to the caller's converter as they run, so the order of the calls is
 * also the order of the point mapping.
 */
#include "logos/LogoFinderPrepareImage.h"
#include "toolset/ImageHelpers.h"
#include "features/ImageToGray.h"
#include "features/StretchImage.h"
#include "regions/GradientByPixelCalculator.h"
#include "toolset/ImageAccess.h"
#include "toolset/ModuleServices.h"
#include "image/RunLine.h"
#include "image/Services.h"
#include "brioobj/Factory.h"
#include <algorithm>
#include <cstring>

namespace Image {

namespace {

constexpr double KeepSizeRatio = 1.2;
constexpr double SmoothingSigma = 1.0;
constexpr int MinBorder = 50;

BObj::CPtr<IImageServices> imageServices()
{
    BObj::CPtr<IImageServices> services;
    CreateImageServices(services);
    BObjAssert(services != nullptr);
    return services;
}

BObj::CPtr<ICoordinatesConvertersCreator> convertersCreator()
{
    return BObj::CreateObject<ICoordinatesConvertersCreator>(u"Image.CoordinatesConvertersCreator");
}

BObj::CSize sizeOf(IImage* image)
{
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    return {info->GetWidth(), info->GetHeight()};
}

// Copies the mask's runs of every row from the source to the destination,
// shifted by the borders, and writes the shifted runs into the border mask.
void copyMaskedRows(IImage* source, IImage* mask, IImage* destination, IImage* borderMask, int borderX, int borderY)
{
    const BObj::CSize size = sizeOf(source);
    // Both images are walked with the same row and column numbers, so a mask that was not rotated
    // along with the image stops here.
    BObjAssert(sizeOf(mask) == size);
    const BObj::CPtr<IGrayImageReader> reader = GetGrayImageReader(source);
    const BObj::CPtr<IGrayImageWriter> writer = GetGrayImageWriter(destination);
    BObj::CPtr<IRLEImageReader> runs;
    GetRLEImageReader(mask, runs);
    BObj::CPtr<IRLEImageWriter> borderRuns;
    if(borderMask != nullptr) {
        GetRLEImageWriter(borderMask, borderRuns);
    }
    for(int y = 0; y < size.cy; ++y) {
        const DWORD* line = runs->GetLine(y);
        const BYTE* from = reader->GetLine(y);
        BYTE* to = writer->GetLine(y + borderY);
        DWORD* shifted = borderRuns != nullptr ? borderRuns->GetLine(y + borderY) : nullptr;
        int words = 0;
        for(const DWORD* word = line; *word != RLETerminator; ++word) {
            const int start = RunStart(*word);
            const int end = RunEnd(*word);
            BObjAssert(start >= 0 && end <= size.cx);
            // A run covers start up to but not including end, so an empty run copies nothing;
            // pixels between runs keep the destination's background.
            std::memcpy(to + start + borderX, from + start, static_cast<size_t>(end - start));
            if(shifted != nullptr) {
                // With borderX 50 the run 10..20 becomes 60..70, the same columns the pixels were
                // just copied to.
                shifted[words++] = MakeRunWord(start + borderX, end + borderX);
            }
        }
        if(shifted != nullptr) {
            // The terminator counts as a word, as SetLineEnd is given the position just past it.
            shifted[words++] = RLETerminator;
            borderRuns->SetLineEnd(y + borderY, shifted + words);
            borderRuns->ReleaseLine(y + borderY);
        }
        writer->ReleaseLine(y + borderY);
        reader->ReleaseLine(y);
        runs->ReleaseLine(y);
    }
}

} // namespace

int LogoImageTargetSize(int sizeClass)
{
    static constexpr int targets[] = {640, 960, 1280};
    BObjAssert(sizeClass >= 0 && sizeClass < 3);
    return targets[sizeClass];
}

CImageCreationParams LogoImageBackground()
{
    CImageCreationParams background;
    background.Blue = 0xFF;
    background.Green = 0xFF;
    background.Red = 0xFF;
    background.Gray = 0;
    // The opposite of the 0 the mask is filled with: corners that a rotation opens in the mask
    // take this value and so form no run.
    background.BlackWhite = 1;
    background.FurtherColor = 0xFFFFFF;
    return background;
}

BObj::CPtr<IImage> PrepareLogoImage(IImage* image, int sizeClass, const BObj::rational& angle,
                                    ICompoundCoordinatesConverter* converter)
{
    const int target = LogoImageTargetSize(sizeClass);
    BObjAssert(image != nullptr && converter != nullptr);
    const BObj::CPtr<IImage> gray = ConvertImageToGray(image);
    BObj::CPtr<IImage> working = ScaleLogoImage(gray.Ptr(), target, converter);
    const BObj::CSize scaledSize = sizeOf(working.Ptr());
    const BObj::CPtr<IImageServices> services = imageServices();
    BObj::CPtr<IImage> mask;
    // Filled with 0 throughout, the mask starts with every pixel of the scaled image inside its
    // runs.
    services->CreateBlackWhiteImageLike(mask, *working->GetInfo(), 0);
    const CImageCreationParams background = LogoImageBackground();
    if(angle != BObj::rational(0)) {
        working = RotateImage(working.Ptr(), angle, &background, converter);
        // The same angle keeps the mask congruent with the image. No converter is passed, because
        // the image's own call has already appended this rotation and a second step would turn
        // mapped points twice.
        mask = RotateImage(mask.Ptr(), angle, &background, nullptr);
    }
    BObj::CPtr<IImage> smoothed;
    // Smoothing comes before the border, which is therefore filled from smoothed pixels.
    SmoothImageByGauss(smoothed, working.Ptr(), SmoothingSigma, converter);
    // A scaled image of 640 x 480 gives 480 / 10 = 48 and so the minimum of 50; one of 1280 x 960
    // gives 96.
    const int border = std::max(std::min(scaledSize.cx, scaledSize.cy) / 10, MinBorder);
    const BObj::CPtr<IImage> bordered =
        AddLogoImageBorder(smoothed.Ptr(), border, border, background, mask.Ptr(), true, converter);
    const BObj::CSize preparedSize = sizeOf(bordered.Ptr());
    BObjAssert(preparedSize.cx <= MaxPreparedLogoImageSide && preparedSize.cy <= MaxPreparedLogoImageSide);
    BObj::CPtr<IImage> prepared;
    services->CopyImageWithFlags(prepared, *bordered, ICF_Writable);
    return prepared;
}

BObj::CPtr<IImage> ScaleLogoImage(IImage* image, int targetSize, ICompoundCoordinatesConverter* converter)
{
    BObjAssert(targetSize >= 1 && image != nullptr && converter != nullptr);
    const BObj::CSize size = sizeOf(image);
    const double longer = std::max(size.cx, size.cy);
    const double shrink = longer / targetSize;
    const double enlarge = targetSize / longer;
    // For target 960 a longer side of 1000 gives shrink 1.04 and is kept, while 2000 gives 2.08
    // and is resized by enlarge = 0.48.
    if(shrink > KeepSizeRatio || enlarge > KeepSizeRatio) {
        return StretchImage(image, enlarge, 0, converter);
    }
    converter->AppendStep(convertersCreator()->CreateIdentityConverter(size).Ptr());
    // The caller gets its own image back here, not a copy, so writing to the result would change
    // the input.
    return BObj::CPtr<IImage>(image);
}

BObj::CPtr<IImage> AddLogoImageBorder(IImage* grayImage, int borderX, int borderY,
                                      const CImageCreationParams& background, IImage* mask, bool fillBorder,
                                      ICompoundCoordinatesConverter* converter)
{
    BObjAssert(borderX >= 0 && borderY >= 0);
    BObjAssert(grayImage != nullptr && grayImage->GetKind() == IK_Gray && mask != nullptr && converter != nullptr);
    const BObj::CSize size = sizeOf(grayImage);
    const BObj::CSize newSize(size.cx + 2 * borderX, size.cy + 2 * borderY);
    // The window is given in the old image's coordinates: its corner (-borderX, -borderY) becomes
    // the new origin, so old point (0, 0) lands at (borderX, borderY), where copyMaskedRows puts
    // that pixel.
    const BObj::CRect window(-borderX, -borderY, size.cx + borderX, size.cy + borderY);
    converter->AppendStep(convertersCreator()->CreateWindowConverter(size, window).Ptr());
    const int resolution = GetImageResolution(*grayImage->GetInfo());
    const BObj::CPtr<IImageServices> services = imageServices();
    BObj::CPtr<IImage> destination;
    services->CreateGrayImageWithResolution(destination, newSize.cx, newSize.cy, resolution, resolution,
                                            background.Gray, ICF_Writable);
    BObj::CPtr<IImage> borderMask;
    if(fillBorder) {
        services->CreateBlackWhiteImage(borderMask, newSize.cx, newSize.cy, resolution);
    }
    copyMaskedRows(grayImage, mask, destination.Ptr(), borderMask.Ptr(), borderX, borderY);
    if(!fillBorder) {
        return destination;
    }
    const BObj::CPtr<IImageTransformationServices> transformation =
        BObj::CreateObject<IImageTransformationServices>(u"Image.ImageTransformationServices");
    BObj::CPtr<IImage> filled;
    // The border and the corners opened by a rotation both lie outside the runs, so one call fills
    // them both.
    transformation->FillOutsideMask(filled, *destination, *borderMask, 1, 1, 1);
    return filled;
}

} // namespace Image
