/*
 * Produces random variants of an image by passing it through a chain of steps, each taking the
 * previous step's image. Transform stores the parameters and source size in members first, because
 * the private steps read them from there. All steps draw from one generator, so the number and
 * order of draws decide every later result, and Serialize keeps that generator's state so a
 * sequence can go on after loading. Content cropping works on a small binarised copy and maps the
 * measured extent back to the full image.
 */
#include "classifiers/CnnDistortionTransformer.h"
#include "toolset/ImageHelpers.h"
#include "features/ImageToGray.h"
#include "features/StretchImage.h"
#include "toolset/BWImageHelper.h"
#include "toolset/ModuleServices.h"
#include "toolset/RLEImageData.h"
#include "image/ImageServices.h"
#include "image/ToneFilters.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Image {

namespace {

// The generator's state is its first 16 bytes.
static_assert(std::is_trivially_copyable_v<VexML::CRandom> && std::is_standard_layout_v<VexML::CRandom>);
constexpr int GeneratorStateWords = 4;
static_assert(sizeof(VexML::CRandom) >= GeneratorStateWords * sizeof(std::uint32_t));

constexpr double ContentSide = 64.0;

BObj::CPtr<IImage> cut(IImage* image, const BObj::CRect& rect)
{
    return CutImageRect(image, rect, nullptr);
}

} // namespace

void CCnnDistortionTransfromerParams::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    if(archive.IsStoring()) {
        archive << brightnessAmplitude << minCropArea << rotationSteps;
        return;
    }
    double amplitude = 0;
    double area = 0;
    int steps = 0;
    archive >> amplitude >> area >> steps;
    // The negated comparisons also refuse NaN, for which every comparison is false.
    if(!(amplitude >= 0.0 && amplitude <= 1.0) || !(area > 0.0 && area <= 1.0) || steps < 0) {
        archive.GenerateBadArchive();
    }
    brightnessAmplitude = amplitude;
    minCropArea = area;
    rotationSteps = steps;
}

// Rounds outwards so that the shrunk measurement does not cut ink: floor for the left and top,
// ceil for the right and bottom. For a 640 x 480 image the scale is 64 / 480, so a start of 11
// maps to 82.5 and becomes 82, while an end of 21 maps to 157.5 and becomes 158. The far edges are
// capped at width - 1 and height - 1.
BObj::CRect ContentRectangle(int leastStart, int emptyTop, int greatestEnd, int inkedBottom, double scale,
                             const BObj::CSize& size)
{
    const int left = std::max(0, static_cast<int>(std::floor(leastStart / scale)));
    const int top = std::max(0, static_cast<int>(std::floor(emptyTop / scale)));
    const int right = std::min(size.cx - 1, static_cast<int>(std::ceil(greatestEnd / scale)));
    const int bottom = std::min(size.cy - 1, static_cast<int>(std::ceil(inkedBottom / scale)));
    BObjAssert(left < size.cx && top < size.cy && right >= 0 && bottom >= 0);
    return BObj::CRect(left, top, right, bottom);
}

BObj::CPtr<IImage> CropToContent(IImage* image)
{
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    const BObj::CSize size(info->GetWidth(), info->GetHeight());
    // A 640 x 480 image gets a scale of about 0.133; a shorter side below 64 gives a scale above
    // 1.
    const double scale = ContentSide / std::min(size.cx, size.cy);
    const BObj::CPtr<IImage> shrunk = StretchImage(image, scale, 1);
    BObj::CPtr<IImage> closed;
    ApplyMorphologicalFilter(closed, shrunk.Ptr(), 3, 3, 4, nullptr);
    BObj::CPtr<IImage> binary;
    ApplyTransformer(binary, closed.Ptr(), u"Image.FastBinarizer", nullptr, nullptr);
    BObj::CPtr<CRLEImageData> lines;
    BWImageHelper::CreateRLEImageData(lines, binary.Ptr());
    int emptyTop = 0;
    int emptyBottom = 0;
    int leastStart = 0;
    int greatestEnd = 0;
    CalculateRLELinesExtent(lines->GetLines(), emptyTop, emptyBottom, leastStart, greatestEnd, lines->GetHeight());
    // When no line has ink, the stroke extent means nothing, so this check must come before the
    // rectangle is computed.
    if(emptyTop >= lines->GetHeight()) {
        return image;
    }
    return cut(image,
               ContentRectangle(leastStart, emptyTop, greatestEnd, lines->GetHeight() - emptyBottom, scale, size));
}

void CCnnDistortionTransfromer::Transform(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* callParams,
                                          BObj::IObject* /*callback*/)
{
    BObjAssert(source != nullptr && callParams != nullptr);
    params = BObj::CheckedCast<CCnnDistortionTransfromerParams>(BObj::CPtr<BObj::IObject>(callParams));
    const BObj::CPtr<IImageInfo> info = source->GetInfo();
    sourceSize = BObj::CSize(info->GetWidth(), info->GetHeight());

    BObj::CPtr<IImage> image = source;
    // Skipped steps also skip their draws, so one decision shifts all the random values that
    // follow it.
    if(decide()) {
        const BObj::CPtr<IImage> content = CropToContent(image.Ptr());
        image = placeOnCanvas(content.Ptr());
    }
    if(decide()) {
        image = cropRandomly(image.Ptr());
    }
    if(params->GetRotationSteps() != 0) {
        image = rotate(image.Ptr());
    }
    // The optional steps may all have been skipped, so the image can still have the source's
    // format here.
    image = ConvertImageToGray(image.Ptr());
    result = correctBrightness(image.Ptr());
}

BObj::CPtr<IImage> CCnnDistortionTransfromer::placeOnCanvas(IImage* cropped)
{
    BObj::CPtr<IImageServices> services;
    CreateImageServices(services);
    const BObj::CPtr<IImageInfo> info = cropped->GetInfo();
    const int resolution = GetImageResolution(*info);
    // White paper or black: a gray canvas, as every result ends gray.
    const bool white = decide();
    BObj::CPtr<IImage> canvas;
    services->CreateFilledGrayImage(canvas, sourceSize.cx, sourceSize.cy, resolution, white ? 0 : 255);
    // The content is cut from the source or is the source itself, so it is no larger than the
    // canvas and neither range is negative. Drawing y before x is part of the reproducible
    // sequence.
    const int y = random.UniformInt(0, sourceSize.cy - info->GetHeight());
    const int x = random.UniformInt(0, sourceSize.cx - info->GetWidth());
    services->PasteImage(*cropped, *canvas, BObj::CPoint(x, y), 0);
    return canvas;
}

// Draws the share of the area to keep, then solves for sides with the same aspect ratio. For 800 x
// 600 and a share of 0.81 the area is 388800 and the ratio 4 / 3, which gives 720 x 540, with x
// drawn from 0 to 80 and y from 0 to 60. The area is multiplied as long long because the product
// of two large sides can overflow an int.
BObj::CPtr<IImage> CCnnDistortionTransfromer::cropRandomly(IImage* image)
{
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    const int width = info->GetWidth();
    const int height = info->GetHeight();
    const double area = random.Uniform(params->GetMinCropArea(), 1.0) * (static_cast<long long>(width) * height);
    const double ratio = static_cast<double>(width) / height;
    // At least one pixel each way, at most the whole side.
    const int newWidth = std::clamp(static_cast<int>(std::lround(std::sqrt(ratio * area))), 1, width);
    const int newHeight = std::clamp(static_cast<int>(std::lround(std::sqrt(area / ratio))), 1, height);
    const int x = random.UniformInt(0, width - newWidth);
    const int y = random.UniformInt(0, height - newHeight);
    return cut(image, BObj::CRect(x, y, x + newWidth, y + newHeight));
}

BObj::CPtr<IImage> CCnnDistortionTransfromer::rotate(IImage* image)
{
    const int steps = params->GetRotationSteps();
    const int k = random.UniformInt(0, steps);
    // With 4 steps, k = 1 turns by 90 degrees and k = 3 by 270. Transform calls this method only
    // for a nonzero step count, so the division is valid.
    const BObj::rational angle(k * 360.0 / steps, 1e-6);
    const bool white = decide();
    CImageCreationParams fill;
    fill.Blue = fill.Green = fill.Red = white ? 255 : 0;
    // Gray values run opposite to the colour channels here: white is 0 in gray and 255 in RGB. The
    // fill is given in all forms because rotation comes before the conversion to gray.
    fill.Gray = white ? 0 : 255;
    fill.BlackWhite = white ? 1 : 0;
    return RotateImage(image, angle, &fill, nullptr);
}

BObj::CPtr<IImage> CCnnDistortionTransfromer::correctBrightness(IImage* image)
{
    const double amplitude = params->GetBrightnessAmplitude();
    // The default amplitude of 0.2 gives the range -20 to 20. The casts drop the fraction towards
    // zero, so an amplitude below 0.01 leaves only 0.
    const int low = static_cast<int>(-100 * amplitude);
    const int high = static_cast<int>(100 * amplitude);
    const BObj::CPtr<IBrightnessContrastCorrectionParams> correction =
        BObj::CreateObject<IBrightnessContrastCorrectionParams>(u"Image.BrightnessContrastCorrectionParams");
    // Each draw is a statement of its own, which fixes the order in which the generator is used.
    correction->SetBrightness(random.UniformInt(low, high));
    correction->SetContrast(random.UniformInt(low, high));
    correction->SetGamma(random.UniformInt(low, high));
    correction->SetShadows(random.UniformInt(low, high));
    correction->SetHighlights(random.UniformInt(low, high));
    BObj::CPtr<IImage> result;
    ApplyTransformer(result, image, u"Image.BrightnessContrastCorrectionTransformer", correction.Ptr(), nullptr);
    return result;
}

// Copies the generator as raw bytes, which the static assertions above make valid. Of the 1026
// stored words the first 4 carry state and the other 1022 are written as zero. The parameters and
// the source size are not stored, as each Transform call sets them again.
void CCnnDistortionTransfromer::Serialize(BObj::CArchive& archive)
{
    unsigned char bytes[sizeof(VexML::CRandom)];
    std::memcpy(bytes, static_cast<const void*>(&random), sizeof(bytes));
    std::uint32_t words[StoredStateWords] = {};
    if(archive.IsStoring()) {
        std::memcpy(words, bytes, GeneratorStateWords * sizeof(std::uint32_t));
        for(const std::uint32_t word : words) {
            archive << word;
        }
        return;
    }
    for(std::uint32_t& word : words) {
        archive >> word;
    }
    const bool stateIsZero = std::all_of(words, words + GeneratorStateWords, [](std::uint32_t w) { return w == 0; });
    const bool restIsZero =
        std::all_of(words + GeneratorStateWords, words + StoredStateWords, [](std::uint32_t w) { return w == 0; });
    if(stateIsZero || !restIsZero) {
        archive.GenerateBadArchive();
    }
    // A freshly seeded generator supplies the bytes beyond the first 16, and the loaded words then
    // replace the state. The member is overwritten only after the checks have passed.
    VexML::CRandom loaded(Seed);
    std::memcpy(bytes, static_cast<const void*>(&loaded), sizeof(bytes));
    std::memcpy(bytes, words, GeneratorStateWords * sizeof(std::uint32_t));
    std::memcpy(static_cast<void*>(&random), bytes, sizeof(bytes));
}

BOBJ_REGISTER_CLASS(CCnnDistortionTransfromerParams, CnnDistortionTransformerParamsClassName);
BOBJ_REGISTER_CLASS(CCnnDistortionTransfromer, CnnDistortionTransformerClassName);

} // namespace Image
