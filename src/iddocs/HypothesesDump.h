// The labelled field hypotheses of training images, held in memory while a
// document model is trained. Dumps have no stored form.
#pragma once
#include "iddocs/FieldHypothesis.h"
#include "iddocs/IDReaderContext.h"
#include "brioobj/Array.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"

namespace Image::IDReader {

// The hypotheses of one training image (or page-location variant of it),
// one label per hypothesis (-1 until labelled, else a class of the document
// model) and the context they were produced in. Every index outside
// [0, hypotheses count) is an internal error.
class CImageHypothesesDump : public virtual BObj::IObject {
public:
    // Shares the hypotheses; every label starts at -1.
    CImageHypothesesDump(const CFieldHypotheses& hypotheses, CContext* context);

    int GetHypothesesCount() const { return hypotheses.Size(); }
    IFieldHypothesis* GetHypothesis(int index) const;
    int GetLabel(int index) const;
    void SetLabel(int index, int label);
    CContext* GetContext() const { return context.Ptr(); }

private:
    CFieldHypotheses hypotheses;
    BObj::CArray<int> labels;
    BObj::CPtr<CContext> context;
};

class CHypothesesDump : public virtual BObj::IObject {
public:
    CHypothesesDump() = default;

    // A null dump is an internal error.
    void Add(CImageHypothesesDump* imageDump);
    int GetImageDumpsCount() const { return imageDumps.Size(); }
    // An index outside [0, count) is an internal error.
    BObj::CPtr<CImageHypothesesDump> GetImageDump(int index) const;

private:
    BObj::CArray<BObj::CPtr<CImageHypothesesDump>> imageDumps;
};

} // namespace Image::IDReader
