/*
 * Finds quadrangles in an image in two stages. A segmentation network first gives a probability
 * image; then a context built from that image, a gray copy of the source stretched to the same
 * size and a line classifier looks for quadrangles at given thresholds. Both public crop calls go
 * through run, which classifies the candidate lines once and reuses them for each threshold.
 * Corners are found at working size and scaled back to source pixels at the end.
 */
#include "iddocs/QuintavalIDCrop.h"
#include "features/ImageToGray.h"
#include "features/StretchImage.h"
#include "modelstore/PatternsManager.h"
#include "toolset/ModuleServices.h"
#include "image/ImageServices.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <cmath>

namespace Image {

namespace {

constexpr double CropThreshold = 0.5;
// The position is also the index of the list in CropVariants. The first value equals
// CropThreshold, so the first variant is searched at the same threshold as Crop.
constexpr double VariantThresholds[3] = {0.5, 0.95, 0.2};

BYTE probabilityByte(float value)
{
    const float scaled = value * 255.0f;
    // Rounded and clamped before the cast, which would otherwise wrap: 1.01 gives 257.55, rounded
    // to 258, and would be stored as 2 instead of 255. A probability of 0.5 gives 127.5 and
    // becomes 128.
    const long rounded = std::lround(scaled);
    return static_cast<BYTE>(std::clamp(rounded, 0L, 255L));
}

BObj::CPtr<IImage> grayOf(IImageServices& services, IImage& image)
{
    BObj::CPtr<IImage> gray;
    services.ConvertImage(gray, image, IC_Gray8);
    return gray;
}

int truncated(int coordinate, double ratio)
{
    return static_cast<int>(coordinate * ratio);
}

} // namespace

// The preprocessor exists from the start but gets its parameters only in loadNetwork.
CQuintavalIDCrop::CQuintavalIDCrop() : preprocessor(new Cnn::CSemanticSegmentationPreprocessor) {}

void CQuintavalIDCrop::loadNetwork() const
{
    // The storage doubles as the mark that loading is done. It is set last, so a load that throws
    // part way is repeated by the next call.
    if(segmentator.Storage != nullptr) {
        return;
    }
    const BObj::CPtr<Cnn::IStorage> storage =
        GetAnalysisPatternsManager()->GetCnnStorage<Cnn::IStorage>(QuintavalIDSegmentationModelName);
    preprocessor->SetParams(storage->GetMetaparameters());
    segmentator.Preprocessor = preprocessor.Ptr();
    segmentator.Storage = storage;
}

BObj::CPtr<IImage> CQuintavalIDCrop::FindProbabilityImage(IImage* image) const
{
    BObjAssert(image != nullptr);
    loadNetwork();
    const BObj::CPtr<Cnn::ISegmentationResult> result = segmentator.Segment(image, false);
    const int resolution = GetImageResolution(*image->GetInfo());
    const BObj::CSize mapSize = result->GetSize();
    const BObj::CArray<float>& map = result->GetMainMap();
    BObjAssert(map.Size() == mapSize.cx * mapSize.cy);
    const BObj::CPtr<IImageServices> services = BObj::CreateObject<IImageServices>(u"Image.ImageServices");
    BObj::CPtr<IImage> probability;
    services->CreateGrayImage(probability, mapSize.cx, mapSize.cy, resolution, ICF_Writable);
    const BObj::CPtr<IGrayImageWriter> writer = BObj::CheckedCast<IGrayImageWriter>(probability->GetWriter());
    for(int y = 0; y < mapSize.cy; ++y) {
        BYTE* line = writer->GetLine(y);
        for(int x = 0; x < mapSize.cx; ++x) {
            line[x] = probabilityByte(map[y * mapSize.cx + x]);
        }
        writer->ReleaseLine(y);
    }
    // The parameters are there because loadNetwork has run above.
    const auto* meta = dynamic_cast<const Cnn::ISegmentationMetaParameters*>(preprocessor->GetParams().Ptr());
    BObjAssert(meta != nullptr);
    // The result need not have the map's size after this stretch, so run takes its working size
    // from the returned image.
    return StretchImage(ConvertImageToGray(probability.Ptr()).Ptr(), meta->GetSizeMultiple(), 0);
}

void CQuintavalIDCrop::Crop(IImage* image, BObj::CArray<CQuintavalQuadrangle>& quadrangles)
{
    // The single threshold and the single list are passed as arrays of one element. Quadrangles
    // found are added to what the list already holds, as run does not empty it.
    run(image, &CropThreshold, 1, &quadrangles);
}

void CQuintavalIDCrop::CropVariants(IImage* image, BObj::CArray<BObj::CArray<CQuintavalQuadrangle>>& lists)
{
    lists.SetSize(3);
    run(image, VariantThresholds, 3, lists.GetPtr());
}

void CQuintavalIDCrop::run(IImage* image, const double* thresholds, int count,
    BObj::CArray<CQuintavalQuadrangle>* lists) const
{
    BObjAssert(image != nullptr);
    const BObj::CPtr<IImage> probability = FindProbabilityImage(image);
    const BObj::CPtr<IImageInfo> sourceInfo = image->GetInfo();
    const BObj::CPtr<IImageInfo> workingInfo = probability->GetInfo();
    const BObj::CSize source(sourceInfo->GetWidth(), sourceInfo->GetHeight());
    const BObj::CSize working(workingInfo->GetWidth(), workingInfo->GetHeight());
    BObj::CPtr<IImage> stretched;
    // The resolution shrinks or grows with the pixel size, so the physical size stays about the
    // same: 300 dpi at 3000 pixels becomes 100 dpi at 1000. Multiplying first, in 64 bits, keeps
    // the precision and avoids overflow.
    StretchImageToSize(stretched, image, working,
        static_cast<int>(static_cast<long long>(sourceInfo->GetHorizontalResolution()) * working.cx / source.cx),
        static_cast<int>(static_cast<long long>(sourceInfo->GetVerticalResolution()) * working.cy / source.cy), 0,
        nullptr);
    const BObj::CPtr<IImageServices> services = BObj::CreateObject<IImageServices>(u"Image.ImageServices");
    const BObj::CPtr<const VexML::IModel> classifier =
        GetAnalysisPatternsManager()->GetQuintavalIDCropLinesClassifier<VexML::IModel>();
    BObjAssert(classifier != nullptr);
    CQuintavalIDCropContext context(grayOf(*services, *stretched).Ptr(), grayOf(*services, *probability).Ptr(),
        classifier.Ptr());
    // Done once before the loop, since it does not depend on the threshold.
    context.ClassifyCandidateLines();
    // Each axis has its own ratio, as the working size need not keep the source's exact
    // proportions.
    const double xRatio = static_cast<double>(source.cx) / working.cx;
    const double yRatio = static_cast<double>(source.cy) / working.cy;
    for(int t = 0; t < count; ++t) {
        BObj::CArray<CQuintavalQuadrangle> found;
        context.FindQuadrangles(thresholds[t], found);
        for(CQuintavalQuadrangle quadrangle : found) {
            for(BObj::CPoint& corner : quadrangle.Corners) {
                // Cut to whole pixels, not rounded: with a source width of 3000 and a working
                // width of 1024 the ratio is about 2.93, and x = 500 becomes 1464.84, stored as
                // 1464.
                corner = BObj::CPoint(truncated(corner.x, xRatio), truncated(corner.y, yRatio));
            }
            lists[t].Add(quadrangle);
        }
    }
}

BOBJ_REGISTER_CLASS(CQuintavalIDCrop, u"Image.Analysis.QuintavalIDCrop");

} // namespace Image
