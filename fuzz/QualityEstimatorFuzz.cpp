// Quality features estimators (".imodel" files of the quality assessment) in
// their own form, versions 0 to 2: loads one, predicts with it as the block
// analyser does (a regression's quality or a classifier's block score over a
// feature vector) and asks verdicts when it has three thresholds; stores it
// again: the stored copy must load and answer the same.
//
// A stored model that takes more features than the estimator selects breaks
// the model's own precondition, which it raises as an internal error by
// contract: those are accepted for the prediction only, and must happen the
// same way for the stored copy.
#include "FuzzSupport.h"
#include "pagequality/QualityFeaturesEstimator.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using BObj::CPtr;

CPtr<Image::CQualityFeaturesEstimator> Load(const void* data, int size)
{
    BObj::CMemoryFile in(data, size);
    in.SetFileName(u"fuzz.imodel");
    BObj::CArchive archive(in, BObj::CArchive::Loading);
    CPtr<Image::CQualityFeaturesEstimator> estimator(new Image::CQualityFeaturesEstimator());
    estimator->Serialize(archive);
    return estimator;
}

double Prediction(const Image::CQualityFeaturesEstimator& estimator, const Image::CQualityFeatures& features)
{
    try {
        if(dynamic_cast<const VexML::IRegressionModel*>(estimator.Model.Ptr()) != nullptr) {
            return estimator.PredictQuality(features);
        }
        if(dynamic_cast<const VexML::IModel*>(estimator.Model.Ptr()) != nullptr) {
            return estimator.PredictBlockScore(features);
        }
    } catch(const BObj::CInternalError&) {
        return -1e9;
    }
    return -2e9;
}

std::vector<double> Answers(const Image::CQualityFeaturesEstimator& estimator)
{
    std::vector<double> answers{static_cast<double>(estimator.CollectorBlockSize),
                                static_cast<double>(estimator.CollectorEdgeLevelPercent),
                                static_cast<double>(estimator.CollectorMaxInkPercent)};
    for(const int index : estimator.FeatureIndexes) {
        answers.push_back(index);
    }
    for(int v = 0; v < 3; ++v) {
        Image::CQualityFeatures features;
        for(int i = 0; i < Image::BQF_Count; ++i) {
            features[static_cast<std::size_t>(i)] = static_cast<float>((i * 5 + v * 3) % 7) / 3 - 1;
        }
        answers.push_back(Prediction(estimator, features));
    }
    if(estimator.VerdictThresholds.Size() == Image::CQualityFeaturesEstimator::VerdictThresholdsCount) {
        for(const float quality : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
            answers.push_back(estimator.GetVerdict(quality));
        }
    }
    return answers;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if(size > INT_MAX) {
        return 0;
    }
    Fuzz::RunGuarded([&] {
        const CPtr<Image::CQualityFeaturesEstimator> estimator = Load(data, static_cast<int>(size));
        const std::vector<double> answers = Answers(*estimator);
        BObj::CMemoryFile out;
        {
            BObj::CArchive archive(out, BObj::CArchive::Storing);
            estimator->Serialize(archive);
        }
        try {
            const CPtr<Image::CQualityFeaturesEstimator> reloaded =
                Load(out.GetBuffer(), static_cast<int>(out.GetLength()));
            const std::vector<double> again = Answers(*reloaded);
            // NaN predictions compare unequal to themselves: compare the bytes.
            if(again.size() != answers.size() ||
               std::memcmp(again.data(), answers.data(), answers.size() * sizeof(double)) != 0) {
                std::fprintf(stderr, "the stored copy of a loaded estimator answers differently\n");
                std::abort();
            }
        } catch(const BObj::CException&) {
            std::fprintf(stderr, "the stored copy of a loaded estimator does not load\n");
            std::abort();
        }
    });
    return 0;
}
