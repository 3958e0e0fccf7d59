/*
 * Passes the class scores that hypotheses already carry through as classification probabilities,
 * after checking their count and sum. Train runs the same Classify over the labelled dump, image
 * by image, and reports the share of matches. Nothing is learned, so the data object that GetData
 * and SetData exchange carries no state. One of the initializing methods must run before Classify
 * or Train, since the class count starts at -1, which no real count of scores equals.
 */
#include "iddocs/NaiveClassifier.h"
#include "iddocs/HypothesesDump.h"
#include "iddocs/IDDocumentModel.h"
#include "brioobj/Archive.h"
#include "brioobj/Errors.h"
#include "brioobj/Registration.h"
#include <cmath>

namespace Image::IDReader {

BOBJ_ERROR(ERR_IDREADER_HYPOTHESIS_WITHOUT_CLASS_SCORES,
           u"The naive classifier needs one text score per field class on every hypothesis: the model's generators "
           u"give none or another count.");

namespace {

// Leaves room for rounding in the scores: 0.7, 0.2 and 0.10005 sum to 1.00005 and pass, while 0.7,
// 0.2 and 0.11 sum to 1.01 and fail.
constexpr double MaxScoreSumDeviation = 0.0001;

} // namespace

BObj::CUnicodeString CNaiveClassifierData::GetClassifierName() const
{
    return u"Image.Analysis.IDReader.NaiveClassifier";
}

void CNaiveClassifierData::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
}

void CNaiveClassifier::Initialize(const CClassifierConfiguration& configuration, CContext* /*context*/)
{
    // The context is not needed because the scores are read from the hypotheses themselves.
    InitializeForTraining(configuration);
}

void CNaiveClassifier::InitializeForTraining(const CClassifierConfiguration& configuration)
{
    BObjAssert(configuration.GetModel() != nullptr);
    classCount = configuration.GetModel()->GetClassCount();
}

void CNaiveClassifier::Classify(const BObj::CArray<BObj::CPtr<IFieldHypothesis>>& hypotheses,
    BObj::CArray<CClassification>& results)
{
    BObjAssert(results.Size() == 0);
    results.SetBufferSize(hypotheses.Size());
    for(int i = 0; i < hypotheses.Size(); ++i) {
        const IFieldHypothesis& hypothesis = *hypotheses[i];
        // This check comes before the loop below, which reads scores 0 to classCount - 1 and
        // relies on all of them being there. One unfit hypothesis ends the whole call.
        if(!hypothesis.HasClassScores() || hypothesis.GetClassScoresCount() != classCount) {
            BObj::GenerateCheck(ERR_IDREADER_HYPOTHESIS_WITHOUT_CLASS_SCORES);
        }
        BObj::CFastArray<double, 20> probabilities;
        double sum = 0.0;
        for(int c = 0; c < classCount; ++c) {
            probabilities.Add(static_cast<double>(hypothesis.GetClassScore(c)));
            sum += probabilities[c];
        }
        BObjAssert(std::fabs(sum - 1.0) < MaxScoreSumDeviation);
        results.Add(CClassification(probabilities));
    }
}

void CNaiveClassifier::Train(CTrainingQuality& quality, const CClassifierTrainingData& data)
{
    const CHypothesesDump& dump = *data.GetTrainingDump();
    long long correct = 0;
    long long total = 0;
    BObj::CArray<CClassification> results;
    CFieldHypotheses hypotheses;
    for(int imageIndex = 0; imageIndex < dump.GetImageDumpsCount(); ++imageIndex) {
        const BObj::CPtr<CImageHypothesesDump> image = dump.GetImageDump(imageIndex);
        // Both arrays are emptied for each image: index j must mean the same hypothesis here and
        // in the image's labels, and Classify requires an empty result array.
        hypotheses.DeleteAll();
        for(int j = 0; j < image->GetHypothesesCount(); ++j) {
            hypotheses.Add(BObj::CPtr<IFieldHypothesis>(image->GetHypothesis(j)));
        }
        results.DeleteAll();
        Classify(hypotheses, results);
        BObjAssert(results.Size() == hypotheses.Size());
        for(int j = 0; j < results.Size(); ++j) {
            correct += results[j].BestClass == image->GetLabel(j) ? 1 : 0;
        }
        total += results.Size();
    }
    // The small addend keeps an empty dump from dividing by zero and gives it quality 0; with 3 of
    // 4 correct the result is 0.75 but for a negligible error. The second value stays 0 because
    // only the training dump is classified.
    quality = CTrainingQuality{static_cast<double>(correct) / (static_cast<double>(total) + 1e-08), 0.0};
}

BObj::CPtr<IHypothesesClassifierData> CNaiveClassifier::GetData() const
{
    return BObj::CPtr<IHypothesesClassifierData>(new CNaiveClassifierData);
}

void CNaiveClassifier::SetData(IHypothesesClassifierData* data)
{
    // Only the type is checked, as there is no state to take over. Null fails too, since the cast
    // of a null pointer gives null.
    BObjAssert(dynamic_cast<CNaiveClassifierData*>(data) != nullptr);
}

BOBJ_REGISTER_CLASS(CNaiveClassifier, u"Image.Analysis.IDReader.NaiveClassifier");
BOBJ_REGISTER_CLASS(CNaiveClassifierData, u"Image.Analysis.IDReader.NaiveClassifierData");

} // namespace Image::IDReader
