// The gradient-boosting trainers of the machine-learning hypotheses
// classifier: one multi-class boosting model whose tree count is chosen by
// cross-validation (with an optional differential-evolution search of six
// boosting parameters), and a one-versus-all ensemble of boosting models.
#pragma once
#include "brioobj/Array.h"
#include "brioobj/TextStream.h"
#include "vexml/DifferentialEvolution.h"
#include "vexml/GradientBoost.h"
#include "vexml/Learning.h"

namespace Image::IDReader {

// The boosting parameters of the multi-class trainer before any search: on
// every logical processor.
VexML::CGradientBoost::CParams MultiClassBoostingParams();
// The boosting parameters of the one-versus-all trainer's binary models: one
// thread each.
VexML::CGradientBoost::CParams OneVersusAllBoostingParams();

// What the tree-count cross-validation gives: the score of the out-of-part
// results after 1, 2, ... trees, the first tree count of the highest score,
// and every vector's result at that count.
struct CTreeCountValidation {
    BObj::CArray<double> Qualities;
    int BestTreeCount = 0;
    BObj::CArray<VexML::CClassificationResult> Results;
};

// The position, counted from 1, of the first highest quality (0 for none).
int FirstBestTreeCount(const BObj::CArray<double>& qualities);

// Cross-validates the tree count: one boosting run per part on the rest of
// the problem (vector v lies in part v mod partsCount), the part classified
// after every tree. The problem (held by counted pointers: the parts' views
// hold it too), 0 < partsCount < vector count / 2 and an empty output are
// required (internal errors). `progressLog`, when given, gets one
// "Cross-validation part k/n\r" line per part; `libraryLog` is the booster's.
void CrossValidateTreeCount(const VexML::IProblem* problem, const VexML::CGradientBoost::CParams& params,
                            int partsCount, VexML::TScore score, BObj::CTextStream* libraryLog,
                            BObj::CTextStream* progressLog, CTreeCountValidation& validation);

// The report precision of a problem of `vectorCount` vectors: 0.5 ·
// log10(count) rounded half away from zero, plus 1.
int ReportPrecision(int vectorCount);

} // namespace Image::IDReader
