// The model matcher: one class label per hypothesis from its classification,
// made to respect the document model. A field that takes one hypothesis keeps
// the most probable of those labelled with it; each other one moves to its
// next likely field when that field takes several hypotheses and is likely
// enough, and becomes "NotField" otherwise.
#pragma once
#include "brioobj/Array.h"
#include "brioobj/FastArray.h"
#include "brioobj/Ptr.h"

namespace Image::IDReader {

class CClassification;
class CDocumentModel;
class IFieldHypothesis;

class CModelMatcher {
public:
    // The model is required (internal error).
    explicit CModelMatcher(CDocumentModel* model);

    // One label per hypothesis, in input order. The output must be empty and
    // the inputs equally long (internal errors); every hypothesis labelled
    // with a field must be a field candidate and not a multi-field one.
    void Match(const BObj::CArray<CClassification>& classifications,
        const BObj::CArray<BObj::CPtr<IFieldHypothesis>>& hypotheses, BObj::CFastArray<int, 20>& labels);

private:
    BObj::CPtr<CDocumentModel> model;
    BObj::CFastArray<int, 20> labels;
    BObj::CArray<CClassification> classifications;

    void resolveDuplicates(int classIndex, const BObj::CArray<BObj::CPtr<IFieldHypothesis>>& hypotheses);
};

} // namespace Image::IDReader
