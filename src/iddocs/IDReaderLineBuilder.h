// The field line builder: turns the hypotheses matched to each field of the
// document model into the field's text lines and hands them to the result
// builder. A field allowed one hypothesis gets that hypothesis's quadrangle;
// a field allowed several has its hypotheses grouped into rows, each row one
// line bounded by least-squares top and bottom lines and by end lines
// perpendicular to their bisector. Vertical text is built in a frame turned
// by 90 degrees; a field without a common orientation gets no line. Every
// line is enlarged by 15 % of its height on each side before it is mapped to
// the source image.
#pragma once
#include "iddocs/FieldHypothesis.h"
#include "iddocs/IDReaderClassification.h"
#include "iddocs/IDReaderHelpers.h"
#include "brioobj/Array.h"
#include "brioobj/FastArray.h"
#include "brioobj/Ptr.h"

namespace Image::IDReader {

class CContext;
class CDocumentModel;
class CFieldModel;
class CResultBuilder;

// Line orientations of a field.
enum TLineOrientation {
    LO_None = 0, // no hypothesis pair to tell, or no common orientation
    LO_Horizontal = 1,
    LO_Vertical = 2,
};

// What BuildFieldLines reports.
enum TLineBuildStatus {
    LBS_Done = 0,
    LBS_SeveralHypothesesForSingleField = 1,
    LBS_InconsistentOrientation = 2,
};

// One hypothesis of the field being built: corners top-left, top-right,
// bottom-right, bottom-left of its page quadrangle.
struct CFieldLineCandidate {
    BObj::CPtr<IFieldHypothesis> Hypothesis;
    CClassification Classification;
    CFloatQuadrangle Quadrangle;
    // The mean y of the corners once rows are formed.
    double Key = 0.0;
};

struct CFieldLine {
    CFloatQuadrangle Quadrangle;
    CClassification Classification;
};

// The common orientation of two or more candidates from the mean and the
// spread of their edge angles; a top or bottom edge of zero length is an
// internal error.
TLineOrientation DecideLineOrientation(const BObj::CArray<CFieldLineCandidate>& candidates);
// Rows of candidates (each row spans at most the mean candidate height in
// mean y, measured from its first candidate), one line per row from the top
// down. The lines must be empty on entry; the candidates come back sorted.
void GroupCandidatesIntoLines(BObj::CArray<CFieldLineCandidate>& candidates, BObj::CArray<CFieldLine>& lines);
// The line of one row of candidates (not empty).
CFieldLine BuildRowLine(const BObj::CArray<CFieldLineCandidate>& row);
// Every corner moved outward by 15 % of the mean height along both its edges.
CFloatQuadrangle EnlargeLineQuadrangle(const CFloatQuadrangle& quadrangle);

class CLineBuilder {
public:
    // Both required (internal error).
    CLineBuilder(CDocumentModel* model, CContext* context);

    // One class index per hypothesis in `matches`, one classification per
    // hypothesis; the lines of fields 2 ... in class order go to the result
    // builder. Returns a TLineBuildStatus.
    int BuildFieldLines(const BObj::CArray<BObj::CPtr<IFieldHypothesis>>& hypotheses,
        const BObj::CArray<CClassification>& classifications, const BObj::CFastArray<int, 20>& matches,
        CResultBuilder& resultBuilder);

private:
    BObj::CPtr<CDocumentModel> model;
    BObj::CPtr<CContext> context;
    BObj::CArray<CFieldLineCandidate> candidates;
    BObj::CArray<CFieldLine> lines;
    int orientation = LO_None;

    bool buildMultiHypothesisLines(const CFieldModel& field);
    void emitLines(int classIndex, const CFieldModel& field, CResultBuilder& resultBuilder) const;
};

} // namespace Image::IDReader
