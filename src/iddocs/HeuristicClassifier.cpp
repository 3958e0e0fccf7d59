/*
 * Assigns field classes to hypotheses by thresholding location features, and finds the four
 * thresholds by exhaustive search. Classify and the training path share MakeHeuristicCandidate and
 * SelectHeuristicHypotheses, so a change in the selection rule affects both alike. Train first
 * turns the dump into cached candidates, then scores each grid point against the labels through
 * cachedAccuracy. The parameters move in and out through CHeuristicClassifierData. An Initialize
 * call must come first: the training one is enough for Train, while Classify also needs a reading
 * context.
 */
#include "iddocs/HeuristicClassifier.h"
#include "iddocs/HypothesesDump.h"
#include "iddocs/IDReaderContext.h"
#include "iddocs/IDDocumentModel.h"
#include "brioobj/Archive.h"
#include "brioobj/Errors.h"
#include "brioobj/Registration.h"
#include "brioobj/TextStream.h"
#include <cstdio>

namespace Image::IDReader {

namespace {

constexpr int HeuristicDataVersion = 1;

// One axis of the training grid: a do-while loop from Start by Step while the
// incremented value stays below Bound.
struct CGridAxis {
    double Start;
    double Step;
    double Bound;
};

// The shift runs over -20, -17.5, ... 80, which is 41 values. The bounds 81, 0.991 and 0.91 lie
// between grid values, so rounding gathered by repeated addition cannot decide whether 80, 0.95 or
// 0.9 is the last one tried. Together the four axes give over four million points, so a finer step
// on one of them lengthens training in proportion.
constexpr CGridAxis ScoreShiftAxis{-20.0, 2.5, 81.0};
constexpr CGridAxis IntersectionAxis{0.0, 0.002, 0.31};
constexpr CGridAxis CoverageAxis{0.1, 0.05, 0.991};
constexpr CGridAxis RelativeThresholdAxis{0.0, 0.025, 0.91};

// The caller's variable is the loop counter, so the body sees each value through it. On return it
// holds the first value not below the bound, not the last one tried.
template<class TBody>
void forEachValue(const CGridAxis& axis, double& value, TBody&& body)
{
    value = axis.Start;
    do {
        body();
        value += axis.Step;
    } while(value < axis.Bound);
}

void writeLog(BObj::CTextStream& log, const char* format, const CHeuristicParameters& p, double accuracy)
{
    // The format must take exactly five doubles in this order: coverage, intersection over union,
    // shift, relative threshold, accuracy. This differs from the member order of the structure.
    char line[160];
    std::snprintf(line, sizeof(line), format, p.MinCoverage, p.MinIntersectionOverUnion, p.ScoreShift,
        p.RelativeScoreThreshold, accuracy);
    log.Write(BObj::CString(line));
}

bool selectsSeveral(const CFieldModel& field)
{
    return field.IsMultiLine() || field.IsMultiHypothesis();
}

} // namespace

CHeuristicCandidate MakeHeuristicCandidate(const CLocationFeatures& features, int pageIndex)
{
    // The shift is left out of the base score and added during selection, so one candidate serves
    // every shift of the grid.
    return CHeuristicCandidate{features.LocationScore - features.NeighbourScore, features.IoU, features.CoveredShare,
        pageIndex};
}

void SelectHeuristicHypotheses(const CHeuristicParameters& parameters, int fieldPageIndex, bool selectSeveral,
    const BObj::CArray<CHeuristicCandidate>& candidates, BObj::CArray<int>& selection)
{
    BObjAssert(selection.Size() == 0);
    int best = -1;
    double bestScore = 0.0;
    // Both minimums are inclusive. Only the candidate's page can be the wildcard -1: a field whose
    // own page is -1 takes just the candidates of page -1.
    const auto accepted = [&](const CHeuristicCandidate& c) {
        return (c.PageIndex == fieldPageIndex || c.PageIndex == -1)
            && c.IntersectionOverUnion >= parameters.MinIntersectionOverUnion && c.Coverage >= parameters.MinCoverage;
    };
    for(int i = 0; i < candidates.Size(); ++i) {
        const double score = candidates[i].BaseScore + parameters.ScoreShift;
        // Starting from 0 means that a shifted score must be positive to win; with shift 35, a
        // base score of -35 is not enough. On equal scores the earlier candidate stays.
        if(accepted(candidates[i]) && score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    if(best < 0) {
        return;
    }
    if(!selectSeveral) {
        selection.Add(best);
        return;
    }
    // With a best score of 50 and a ratio of 0.4 the threshold is 20: a score of 20 is dropped, 25
    // is kept. The best score is positive, so any ratio below 1 keeps the best candidate itself.
    const double threshold = bestScore * parameters.RelativeScoreThreshold;
    for(int i = 0; i < candidates.Size(); ++i) {
        if(accepted(candidates[i]) && candidates[i].BaseScore + parameters.ScoreShift > threshold) {
            selection.Add(i);
        }
    }
}

BObj::CUnicodeString CHeuristicClassifierData::GetClassifierName() const
{
    // Equal to the name CHeuristicClassifier is registered under at the end of the file; the two
    // must change together.
    return u"Image.Analysis.IDReader.HeuristicClassifier";
}

void CHeuristicClassifierData::Serialize(BObj::CArchive& archive)
{
    const int version = archive.SerializeVersion(HeuristicDataVersion);
    if(version == 0) {
        parameters = CHeuristicParameters{};
        return;
    }
    // The order of these four calls is the stored layout of version 1; reordering them would load
    // old data into the wrong parameters.
    archive.Serialize(parameters.ScoreShift);
    archive.Serialize(parameters.MinIntersectionOverUnion);
    archive.Serialize(parameters.MinCoverage);
    archive.Serialize(parameters.RelativeScoreThreshold);
}

void CHeuristicClassifier::Initialize(const CClassifierConfiguration& configuration, CContext* readingContext)
{
    BObjAssert(configuration.GetModel() != nullptr);
    model = configuration.GetModel();
    context = readingContext;
}

void CHeuristicClassifier::InitializeForTraining(const CClassifierConfiguration& configuration)
{
    BObjAssert(configuration.GetModel() != nullptr);
    model = configuration.GetModel();
    // Training takes its contexts from the dump's images. Classify asserts a context, so it needs
    // a call of Initialize after this one.
    context = nullptr;
}

void CHeuristicClassifier::Classify(const BObj::CArray<BObj::CPtr<IFieldHypothesis>>& hypotheses,
    BObj::CArray<CClassification>& results)
{
    BObjAssert(results.Size() == 0);
    BObjAssert(model != nullptr && context != nullptr);
    const BObj::CPtr<CImageContext> imageContext = context->GetImageContext();
    BObjAssert(imageContext != nullptr);
    // Held for the call: the location features read the source image.
    const BObj::CPtr<IImage> sourceImage = imageContext->GetImage();
    const int classCount = model->GetClassCount();
    BObj::CArray<BObj::CArray<int>> classLists;
    classLists.SetSize(hypotheses.Size());
    BObj::CArray<CHeuristicCandidate> candidates;
    BObj::CArray<int> selection;
    // Field classes start at 2; class 0 is the result of a hypothesis that no field selected. Each
    // field selects independently, so one hypothesis can collect several classes, in ascending
    // order.
    for(int c = 2; c < classCount; ++c) {
        const CFieldModel& field = *model->GetField(c);
        candidates.DeleteAll();
        for(int i = 0; i < hypotheses.Size(); ++i) {
            BObjAssert(hypotheses[i] != nullptr && hypotheses[i]->IsFieldCandidate());
            candidates.Add(MakeHeuristicCandidate(hypotheses[i]->CalculateLocationFeatures(&field, context.Ptr()),
                hypotheses[i]->GetPageIndex()));
        }
        selection.DeleteAll();
        SelectHeuristicHypotheses(parameters, field.GetPageIndex(), selectsSeveral(field), candidates, selection);
        for(int j = 0; j < selection.Size(); ++j) {
            classLists[selection[j]].Add(c);
        }
    }
    // One result per hypothesis, in input order.
    for(int i = 0; i < hypotheses.Size(); ++i) {
        if(classLists[i].Size() == 0) {
            results.Add(CClassification(0, classCount));
        } else if(classLists[i].Size() == 1) {
            results.Add(CClassification(classLists[i][0], classCount));
        } else {
            results.Add(CClassification(classLists[i], classCount));
        }
    }
}

// Location features do not depend on the four parameters, so they are computed once per image,
// field and hypothesis and reused at every grid point.
void CHeuristicClassifier::buildCache(const CHypothesesDump& dump)
{
    cache.DeleteAll();
    const int classCount = model->GetClassCount();
    for(int imageIndex = 0; imageIndex < dump.GetImageDumpsCount(); ++imageIndex) {
        const BObj::CPtr<CImageHypothesesDump> image = dump.GetImageDump(imageIndex);
        CImageCache entry;
        // Indexed directly by class, so the entries 0 and 1 stay empty.
        entry.Fields.SetSize(classCount);
        for(int i = 0; i < image->GetHypothesesCount(); ++i) {
            entry.Labels.Add(image->GetLabel(i));
        }
        for(int c = 2; c < classCount; ++c) {
            const CFieldModel& field = *model->GetField(c);
            for(int i = 0; i < image->GetHypothesesCount(); ++i) {
                const IFieldHypothesis& hypothesis = *image->GetHypothesis(i);
                entry.Fields[c].Add(MakeHeuristicCandidate(
                    hypothesis.CalculateLocationFeatures(&field, image->GetContext()), hypothesis.GetPageIndex()));
            }
        }
        cache.Add(std::move(entry));
    }
}

float CHeuristicClassifier::cachedAccuracy(BObj::CArray<int>& selection, BObj::CArray<int>& predicted) const
{
    const int classCount = model->GetClassCount();
    long long correct = 0;
    long long total = 0;
    for(int imageIndex = 0; imageIndex < cache.Size(); ++imageIndex) {
        const CImageCache& image = cache[imageIndex];
        BObjAssert(image.Fields.Size() == classCount);
        predicted.DeleteAll();
        predicted.Add(0, image.Labels.Size());
        for(int c = 2; c < classCount; ++c) {
            const CFieldModel& field = *model->GetField(c);
            BObjAssert(image.Fields[c].Size() == image.Labels.Size());
            selection.DeleteAll();
            SelectHeuristicHypotheses(parameters, field.GetPageIndex(), selectsSeveral(field), image.Fields[c], selection);
            for(int j = 0; j < selection.Size(); ++j) {
                // The first field to select a hypothesis sets its class, any further one turns it
                // into 1. Selected by fields 4 and 7, it goes 0, 4, 1, and counts as correct only
                // if its label is 1.
                int& p = predicted[selection[j]];
                p = p == 0 ? c : 1;
            }
        }
        for(int j = 0; j < predicted.Size(); ++j) {
            correct += predicted[j] == image.Labels[j] ? 1 : 0;
        }
        total += image.Labels.Size();
    }
    // With no hypotheses cached this is 0/0, a NaN, which never compares greater than the best
    // accuracy in Train.
    return static_cast<float>(correct) / static_cast<float>(total);
}

void CHeuristicClassifier::Train(CTrainingQuality& quality, const CClassifierTrainingData& data)
{
    BObjAssert(model != nullptr);
    BObjAssert(data.ClassifierKind == CK_Heuristic);
    buildCache(*data.GetTrainingDump());
    BObj::CArray<int> selection;
    BObj::CArray<int> predicted;
    CHeuristicParameters best;
    double bestAccuracy = 0.0;
    long long points = 0;
    // An alias of the member: the loops write straight into the parameters that cachedAccuracy
    // reads.
    CHeuristicParameters& p = parameters;
    forEachValue(ScoreShiftAxis, p.ScoreShift, [&] {
        forEachValue(IntersectionAxis, p.MinIntersectionOverUnion, [&] {
            forEachValue(CoverageAxis, p.MinCoverage, [&] {
                forEachValue(RelativeThresholdAxis, p.RelativeScoreThreshold, [&] {
                    const double accuracy = cachedAccuracy(selection, predicted);
                    ++points;
                    // Strictly greater, so among equal points the first visited wins, the one with
                    // the lowest shift, then the lowest intersection. If no point gets above 0,
                    // the default parameters remain.
                    if(accuracy > bestAccuracy) {
                        bestAccuracy = accuracy;
                        best = p;
                    }
                });
            });
        });
    });
    cache.DeleteAll();
    // The loops leave each parameter at or past its bound, so the best point must be put back
    // before the test run below uses it.
    parameters = best;
    char summary[80];
    std::snprintf(summary, sizeof(summary), "Grid search: %lld points\n", points);
    data.GetLog().Write(BObj::CString(summary));
    writeLog(data.GetLog(), "Best:    %.2f %.2f %.2f %.2f:  %f\n", best, bestAccuracy);
    // The test quality stays 0 when there is no test dump.
    quality = CTrainingQuality{bestAccuracy, 0.0};
    if(data.GetTestDump() != nullptr) {
        buildCache(*data.GetTestDump());
        quality.Test = cachedAccuracy(selection, predicted);
        cache.DeleteAll();
    }
}

BObj::CPtr<IHypothesesClassifierData> CHeuristicClassifier::GetData() const
{
    // The data object gets its own copy, so training again does not alter data handed out earlier.
    return BObj::CPtr<IHypothesesClassifierData>(new CHeuristicClassifierData(parameters));
}

void CHeuristicClassifier::SetData(IHypothesesClassifierData* data)
{
    // The cast gives null for a null pointer as well as for another classifier's data, so the
    // assertion covers both.
    const auto* heuristic = dynamic_cast<const CHeuristicClassifierData*>(data);
    BObjAssert(heuristic != nullptr);
    parameters = heuristic->GetParameters();
}

BOBJ_REGISTER_CLASS(CHeuristicClassifier, u"Image.Analysis.IDReader.HeuristicClassifier");
BOBJ_REGISTER_CLASS(CHeuristicClassifierData, u"Image.Analysis.IDReader.HeuristicClassifierData");

} // namespace Image::IDReader
