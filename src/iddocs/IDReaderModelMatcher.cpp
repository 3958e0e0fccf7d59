#include "iddocs/IDReaderModelMatcher.h"
#include "iddocs/FieldHypothesis.h"
#include "iddocs/IDReaderClassification.h"
#include "iddocs/IDDocumentModel.h"
#include "brioobj/Errors.h"

namespace Image::IDReader {

namespace {

// Below it a turned-away hypothesis is no evidence for its next field.
constexpr double MinAlternativeProbability = 0.007;

} // namespace

CModelMatcher::CModelMatcher(CDocumentModel* documentModel) : model(documentModel)
{
    BObjAssert(documentModel != nullptr);
}

void CModelMatcher::Match(const BObj::CArray<CClassification>& input,
    const BObj::CArray<BObj::CPtr<IFieldHypothesis>>& hypotheses, BObj::CFastArray<int, 20>& output)
{
    BObjAssert(output.Size() == 0);
    BObjAssert(input.Size() == hypotheses.Size());
    classifications = input;
    labels.DeleteAll();
    for(int i = 0; i < classifications.Size(); ++i) {
        labels.Add(classifications[i].BestClass);
    }
    const int classCount = model->GetClassCount();
    BObj::CFastArray<int, 20> count;
    BObj::CFastArray<int, 20> notCandidate;
    BObj::CFastArray<int, 20> notMulti;
    count.Add(0, classCount);
    notCandidate.Add(0, classCount);
    notMulti.Add(0, classCount);
    for(int i = 0; i < labels.Size(); ++i) {
        const int c = labels[i];
        BObjAssert(c >= 0 && c < classCount);
        BObjAssert(hypotheses[i] != nullptr);
        ++count[c];
        notCandidate[c] += hypotheses[i]->IsFieldCandidate() ? 0 : 1;
        notMulti[c] += hypotheses[i]->IsMultiField() ? 0 : 1;
    }
    for(int c = 2; c < classCount; ++c) {
        BObjAssert(count[c] == notMulti[c] && notCandidate[c] == 0);
        if(!model->GetField(c)->IsMultiHypothesis() && count[c] > 1) {
            resolveDuplicates(c, hypotheses);
        }
    }
    labels.MoveTo(output);
    labels.DeleteAll();
    classifications.DeleteAll();
}

void CModelMatcher::resolveDuplicates(int c, const BObj::CArray<BObj::CPtr<IFieldHypothesis>>& hypotheses)
{
    int kept = -1;
    double keptProbability = -1.0;
    for(int i = 0; i < labels.Size(); ++i) {
        const double p = classifications[i].Probabilities[c];
        if(labels[i] == c && p > keptProbability) {
            kept = i;
            keptProbability = p;
        }
    }
    BObjAssert(kept >= 0);
    for(int i = 0; i < labels.Size(); ++i) {
        if(i == kept || labels[i] != c) {
            continue;
        }
        const BObj::CFastArray<double, 20>& p = classifications[i].Probabilities;
        int alternative = -1;
        double alternativeProbability = -1.0;
        for(int k = 0; k < p.Size(); ++k) {
            if(k != c && p[k] > alternativeProbability) {
                alternative = k;
                alternativeProbability = p[k];
            }
        }
        const bool moves = alternative >= 2 && model->GetField(alternative)->IsMultiHypothesis()
            && alternativeProbability > MinAlternativeProbability && hypotheses[i]->IsFieldCandidate();
        labels[i] = moves ? alternative : 0;
    }
}

} // namespace Image::IDReader
