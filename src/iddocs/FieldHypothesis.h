// Field hypotheses (candidate regions of a page that may hold one field)
// and the generators that produce them.
#pragma once
#include "iddocs/LocationFeatures.h"
#include "geometry/FPoint.h"
#include "brioobj/Array.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"
#include "brioobj/UnicodeString.h"
#include <array>

namespace Image::IDReader {

class CContext;
class CDocumentModel;
class CFieldModel;

// Corners top-left, top-right, bottom-right, bottom-left along the text
// direction: corner 0 to corner 1 runs along the text.
using CFQuadrangle = std::array<CFPoint, 4>;

class IFieldHypothesis : public virtual BObj::IObject {
public:
    // The page (index in the image context) the hypothesis lies on.
    virtual int GetPageIndex() const = 0;
    // Corner i (0 to 3) in page-image coordinates.
    virtual CFPoint GetPagePoint(int index) const = 0;
    virtual CFQuadrangle GetPageQuadrangle() const = 0;
    // Corner i (0 to 3) in source-image coordinates.
    virtual CFPoint GetImagePoint(int index) const = 0;
    virtual CFQuadrangle GetImageQuadrangle() const = 0;
    virtual CLocationFeatures CalculateLocationFeatures(const CFieldModel* field, const CContext* context) const = 0;
    virtual bool IsFieldCandidate() const = 0;
    virtual bool IsMultiField() const = 0;
    // The registered name of the generator class that made it.
    virtual BObj::CUnicodeString GetGeneratorName() const = 0;
    virtual bool HasClassScores() const = 0;
    virtual int GetClassScoresCount() const = 0;
    virtual float GetClassScore(int index) const = 0;
};

using CFieldHypotheses = BObj::CArray<BObj::CPtr<IFieldHypothesis>>;

class IFieldHypothesesGenerator : public virtual BObj::IObject {
public:
    virtual void Initialize(CContext* context, CDocumentModel* model) = 0;
    // Appends the hypotheses of every page of the current image.
    virtual bool GenerateHypotheses(CFieldHypotheses& hypotheses) = 0;
    // The page-image size it wants; 0 x 0 means any size.
    virtual BObj::CSize GetWorkingPageSize() const = 0;
    virtual bool HasClassScores() const = 0;
    virtual int GetClassScoresCount() const = 0;
};

} // namespace Image::IDReader
