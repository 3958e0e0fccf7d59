/*
 * Runs the defect network once per patch and turns its three named outputs into two raw arrays and
 * one record. The model's metaparameters drive the whole path: they give the patch side, the
 * output names and the ranges for the scores. DetectPatches only sizes the results and calls
 * DetectPatch for each index.
 */
#include "pagequality/PatchDetectDetector.h"
#include "pagequality/DefectDetectorMetaparams.h"
#include "cnn/Runner.h"
#include "modelstore/PatternsManager.h"
#include "brioobj/Errors.h"

namespace Image::DefectDetector {

namespace {

// Four scores followed by the two values whose comparison gives the verdict.
constexpr int ScoreValues = 6;

BObj::CPtr<VexML::CDnnBlob> requiredOutput(const Cnn::CImageRunner& runner, const BObj::CString& name)
{
    BObj::CPtr<VexML::CDnnBlob> output = runner.GetOutputBlob(name);
    BObjAssert(output != nullptr);
    return output;
}

void copyOutput(const Cnn::CImageRunner& runner, const BObj::CString& name, BObj::CArray<float>& values)
{
    const BObj::CPtr<VexML::CDnnBlob> output = requiredOutput(runner, name);
    // The array must have its full size first, since CopyTo writes straight into its memory.
    values.SetSize(output->GetDataSize());
    output->CopyTo(values.GetPtr());
}

} // namespace

void CPatchDetectDetector::DetectPatches(const BObj::CArray<BObj::CPtr<IImage>>& patches,
                                         BObj::CArray<BObj::CArray<float>>& firstOutputs,
                                         BObj::CArray<BObj::CArray<float>>& secondOutputs,
                                         BObj::CArray<CPatchDefectRecord>& records) const
{
    // The arrays are sized before the loop because DetectPatch writes into their elements by
    // reference; with no patches all three end up empty.
    firstOutputs.SetSize(patches.Size());
    secondOutputs.SetSize(patches.Size());
    records.SetSize(patches.Size());
    for(int i = 0; i < patches.Size(); ++i) {
        DetectPatch(patches[i].Ptr(), firstOutputs[i], secondOutputs[i], records[i]);
    }
}

void CPatchDetectDetector::DetectPatch(IImage* patch, BObj::CArray<float>& firstOutput,
                                       BObj::CArray<float>& secondOutput, CPatchDefectRecord& scoresAndVerdict) const
{
    const BObj::CPtr<Cnn::IStorage> storage =
        GetAnalysisPatternsManager()->GetCnnStorage<Cnn::IStorage>(DefectDetectorModelName);
    BObjAssert(storage != nullptr);
    // This plain pointer comes from the storage, which the local smart pointer holds until the
    // method ends. The cast gives null for metaparameters of another class.
    const auto* metaparams = dynamic_cast<const CDefectDetectorMetaparams*>(storage->GetMetaparameters());
    BObjAssert(metaparams != nullptr);
    BObjAssert(patch != nullptr);
    const BObj::CPtr<IImageInfo> info = patch->GetInfo();
    BObjAssert(info->GetHeight() == metaparams->PatchSize);
    BObjAssert(info->GetWidth() == metaparams->PatchSize);

    Cnn::CImageRunner runner(storage.Ptr());
    runner.SetDefaultInputImage(patch);
    runner.Run(false);
    copyOutput(runner, metaparams->FirstOutputName, firstOutput);
    copyOutput(runner, metaparams->SecondOutputName, secondOutput);

    const BObj::CPtr<VexML::CDnnBlob> scores = requiredOutput(runner, metaparams->ScoresOutputName);
    BObjAssert(scores->GetDataSize() == ScoreValues);
    float o[ScoreValues];
    scores->CopyTo(o);
    // The ranges are not taken in letter order: the first three values use B, C and D, and the
    // fourth uses A.
    scoresAndVerdict.Scores[0] = metaparams->RangeB.Map(o[0]);
    scoresAndVerdict.Scores[1] = metaparams->RangeC.Map(o[1]);
    scoresAndVerdict.Scores[2] = metaparams->RangeD.Map(o[2]);
    scoresAndVerdict.Scores[3] = metaparams->RangeA.Map(o[3]);
    // The comparison is strict, so equal values mean no defect; 0.4 and 0.6 in o[4] and o[5] give
    // true.
    scoresAndVerdict.IsDefect = o[5] > o[4];
}

} // namespace Image::DefectDetector
