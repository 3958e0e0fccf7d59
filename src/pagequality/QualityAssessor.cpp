/*
 * Judges a page by cutting a square gray copy of it into patches at four scales, measuring the
 * patches with the defect detector and passing the resulting vectors to a network that returns one
 * number. Each scale supplies two numbered network inputs, and all of them must be set before the
 * single run. The records of one scale are written straight into the caller's result; their
 * measurements are rescaled last, once the detector has received them.
 */
#include "pagequality/QualityAssessor.h"
#include "toolset/ImageHelpers.h"
#include "pagequality/QualityAssessorMetaparameters.h"
#include "cnn/Runner.h"
#include "features/ImageToGray.h"
#include "modelstore/PatternsManager.h"
#include "toolset/ModuleServices.h"
#include "brioobj/Errors.h"
#include <cmath>
#include <string>

namespace Image::DefectDetector {

namespace {

// One scale: the page side is cut into `Divisor` tiles a row, of which every
// `Step`-th row and column is taken.
struct CScale {
    int Divisor;
    int Step;
};

// The grids have Divisor / Step patches a side: 8, 8, 4 and 2. The first scale skips every other
// row and column of its small tiles. The position in this table decides the input numbers, so
// reordering the scales would feed the network wrongly.
constexpr CScale Scales[] = {{16, 2}, {8, 1}, {4, 1}, {2, 1}};
// The scale whose patches the result keeps.
constexpr int KeptScale = 1;

BObj::CString inputName(int number)
{
    return BObj::CString(("Source(" + std::to_string(number) + ")").c_str());
}

BObj::CPtr<IImage> stretched(IImage* image, int width, int height, int horizontalResolution, int verticalResolution)
{
    BObj::CPtr<IImage> result;
    StretchImageToSize(result, image, BObj::CSize(width, height), horizontalResolution, verticalResolution, 0,
                       nullptr);
    return result;
}

// The gray page stretched to a square of its height rounded down to the multiple.
BObj::CPtr<IImage> preparedPage(IImage* image, int sizeMultiple)
{
    const BObj::CPtr<IImage> gray = ConvertImageToGray(image);
    const BObj::CPtr<IImageInfo> info = gray->GetInfo();
    // A height of 3508 with a multiple of 32 gives 3488. The width plays no part, so the
    // proportions of the page change. A page lower than the multiple gives 0 and fails the
    // assertion.
    const int side = info->GetHeight() - info->GetHeight() % sizeMultiple;
    BObjAssert(side > 0);
    return stretched(gray.Ptr(), side, side, info->GetHorizontalResolution(), info->GetVerticalResolution());
}

// The patch of the rectangle, stretched to patchSize at its own resolution.
BObj::CPtr<IImage> patchOf(IImage* page, const BObj::CRect& rect, int patchSize)
{
    const BObj::CPtr<IImage> cut = CutImageRect(page, rect, nullptr);
    const BObj::CPtr<IImageInfo> info = cut->GetInfo();
    BObjAssert(info->GetHorizontalResolution() == info->GetVerticalResolution());
    return stretched(cut.Ptr(), patchSize, patchSize, info->GetHorizontalResolution(),
                     info->GetVerticalResolution());
}

// The vectors of all patches back to back, set as one g x g object.
void setVectors(Cnn::CRunner& runner, const BObj::CArray<BObj::CArray<float>>& vectors, int grid, int number)
{
    BObjAssert(vectors.Size() == grid * grid);
    const int channels = vectors[0].Size();
    BObj::CArray<float> data;
    data.SetBufferSize(vectors.Size() * channels);
    for(const BObj::CArray<float>& vector : vectors) {
        // The buffer is dense, with channel c of the patch in row y and column x at (y * grid + x)
        // * channels + c, so one vector of another length would shift all that follow.
        BObjAssert(vector.Size() == channels);
        for(const float value : vector) {
            data.Add(value);
        }
    }
    runner.SetInputData(data, Cnn::CInputDataShape{1, grid, grid, channels}, inputName(number));
}

void setScaleInputs(Cnn::CRunner& runner, IImage* page, int patchSize, int scaleIndex,
                    BObj::CArray<CPatchDefectRecord>& records)
{
    // Records and patches are added in step, so record i describes patch i only if the list starts
    // empty.
    BObjAssert(records.IsEmpty());
    const CScale& scale = Scales[scaleIndex];
    const int side = page->GetInfo()->GetHeight();
    BObjAssert(side % scale.Divisor == 0);
    const int tile = side / scale.Divisor;
    BObj::CArray<BObj::CPtr<IImage>> patches;
    // With a side of 3488 and the first scale, the tile is 218 and the stride 436, which gives 8
    // positions a row.
    for(int y = 0; y < side; y += tile * scale.Step) {
        for(int x = 0; x < side; x += tile * scale.Step) {
            const BObj::CRect rect(x, y, x + tile, y + tile);
            patches.Add(patchOf(page, rect, patchSize));
            records.Add(CPatchDefectRecord{rect});
        }
    }
    BObj::CArray<BObj::CArray<float>> first;
    BObj::CArray<BObj::CArray<float>> second;
    CPatchDetectDetector().DetectPatches(patches, first, second, records);
    const int grid = scale.Divisor / scale.Step;
    // Scale 2, for example, feeds Source(4) and Source(5).
    setVectors(runner, first, grid, 2 * scaleIndex);
    setVectors(runner, second, grid, 2 * scaleIndex + 1);
}

double diagonal(const BObj::CRect& rect)
{
    return std::hypot(static_cast<double>(rect.Width()), static_cast<double>(rect.Height()));
}

// All patches of a scale are equally large, so the first one gives the factor for all. A 436 x 436
// tile with a patch size of 128 gives about 4.82. Scores[2] is left as it is.
void scaleMeasurements(BObj::CArray<CPatchDefectRecord>& patches, int patchSize)
{
    BObjAssert(!patches.IsEmpty());
    const float factor = static_cast<float>(diagonal(patches[0].Rect) / patchSize);
    for(CPatchDefectRecord& patch : patches) {
        for(const int i : {0, 1, 3}) {
            patch.Scores[i] *= factor;
        }
    }
}

} // namespace

void CQualityAssessor::RunAssessment(IImage* image, CNetworkQualityResult& result) const
{
    BObjAssert(image != nullptr);
    const BObj::CPtr<Cnn::IStorage> storage =
        GetAnalysisPatternsManager()->GetCnnStorage<Cnn::IStorage>(QualityAssessorModelName);
    BObjAssert(storage != nullptr);
    const auto* metaparams = dynamic_cast<const CQualityAssessorMetaparameters*>(storage->GetMetaparameters());
    BObjAssert(metaparams != nullptr);
    // The largest divisor in Scales is 16, so a side that is a multiple of 16 splits evenly at
    // each scale. An unset -1 fails here too.
    BObjAssert(metaparams->SizeMultiple > 0 && metaparams->SizeMultiple % 16 == 0);
    BObjAssert(metaparams->PatchSize > 0);

    const BObj::CPtr<IImage> page = preparedPage(image, metaparams->SizeMultiple);
    Cnn::CRunner runner(storage.Ptr());
    for(int s = 0; s < static_cast<int>(std::size(Scales)); ++s) {
        BObj::CArray<CPatchDefectRecord> scratch;
        setScaleInputs(runner, page.Ptr(), metaparams->PatchSize, s, s == KeptScale ? result.Patches : scratch);
    }
    runner.Run(false);
    const BObj::CPtr<VexML::CDnnBlob> output = runner.GetOutputBlob();
    // CopyTo writes into a single float, so the output must hold exactly one value.
    BObjAssert(output != nullptr && output->GetDataSize() == 1);
    output->CopyTo(&result.Quality);
    // A quality equal to the limit counts as low.
    result.IsLowQuality = result.Quality <= LowQualityLimit ? 1 : 0;
    scaleMeasurements(result.Patches, metaparams->PatchSize);
}

float CQualityAssessor::GetQuality(IImage* image) const
{
    CNetworkQualityResult result;
    RunAssessment(image, result);
    return result.Quality;
}

} // namespace Image::DefectDetector
