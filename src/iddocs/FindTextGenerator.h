// The find-text field-hypothesis generators: every text line that the
// SegLinks detector finds on a page becomes one field hypothesis. The plain
// generator's hypotheses carry geometry only; the classified one runs a
// SegLinks network that also scores every line per text class and passes the
// scores on.
#pragma once
#include "iddocs/FieldHypothesis.h"
#include "textdetect/SegLinksDetector.h"
#include "image/CoordinatesConverter.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"
#include <array>

namespace Image::IDReader {

class CContext;
class CDocumentModel;

// Page aspect ratios of the document kinds the detector's working size is made for.
inline constexpr double CardPageAspectRatio = 1.585772508336421;
inline constexpr double PassportPageAspectRatio = 1.408;

// A detected text line's corners as a hypothesis keeps them: a line whose
// first edge runs upward (|dy| > |dx|, dy < 0) is turned over (p2, p3, p0, p1).
std::array<CFPoint, 4> GetHypothesisPageQuadrangle(const std::array<CFPoint, 4>& lineQuadrangle);

class CFindTextHypothesis : public IFieldHypothesis {
public:
    CFindTextHypothesis(const std::array<CFPoint, 4>& imageQuadrangle, const std::array<CFPoint, 4>& pageQuadrangle,
        int pageIndex);

    int GetPageIndex() const override { return pageIndex; }
    CFPoint GetPagePoint(int i) const override { return pageQuadrangle[static_cast<std::size_t>(i)]; }
    std::array<CFPoint, 4> GetPageQuadrangle() const override { return pageQuadrangle; }
    CFPoint GetImagePoint(int i) const override { return imageQuadrangle[static_cast<std::size_t>(i)]; }
    std::array<CFPoint, 4> GetImageQuadrangle() const override { return imageQuadrangle; }
    CLocationFeatures CalculateLocationFeatures(const CFieldModel* field, const CContext* context) const override;
    bool IsFieldCandidate() const override { return true; }
    bool IsMultiField() const override { return false; }
    BObj::CUnicodeString GetGeneratorName() const override;
    bool HasClassScores() const override { return false; }
    int GetClassScoresCount() const override { return 0; }
    float GetClassScore(int i) const override;

private:
    std::array<CFPoint, 4> imageQuadrangle;
    std::array<CFPoint, 4> pageQuadrangle;
    int pageIndex = 0;
};

class CFindTextClassifiedHypothesis : public CFindTextHypothesis {
public:
    // The scores must not be empty (internal error).
    CFindTextClassifiedHypothesis(const std::array<CFPoint, 4>& imageQuadrangle,
        const std::array<CFPoint, 4>& pageQuadrangle, int pageIndex, const BObj::CArray<float>& scores);

    BObj::CUnicodeString GetGeneratorName() const override;
    bool HasClassScores() const override { return true; }
    int GetClassScoresCount() const override { return scores.Size(); }
    float GetClassScore(int i) const override;

private:
    BObj::CArray<float> scores;
};

// "Image.Analysis.IDReader.FindTextGenerator".
class CFindTextGenerator : public IFieldHypothesesGenerator {
public:
    // Holds the context, sets up a detector with the SegLinks network of the
    // model's document kind and takes its working page size.
    void Initialize(CContext* context, CDocumentModel* model) override;
    // Appends the hypotheses of every page of the current image, page by page.
    bool GenerateHypotheses(BObj::CArray<BObj::CPtr<IFieldHypothesis>>& hypotheses) override;
    BObj::CSize GetWorkingPageSize() const override { return workingPageSize; }
    bool HasClassScores() const override { return false; }
    int GetClassScoresCount() const override { return 0; }

    // The SegLinks model kind for a document kind: 7 for cards (0), 5 for
    // passports (1); another kind is an internal error.
    virtual int GetSegLinksModelKind(int documentKind) const;

protected:
    CContext& GetContext() const;
    CSegLinksDetector& GetDetector() const;
    // The page converter's mapping of the page quadrangle to the source image.
    static std::array<CFPoint, 4> MapToImage(const std::array<CFPoint, 4>& pageQuadrangle,
        const ICoordinatesConverter& converter);

private:
    BObj::CPtr<CContext> context;
    BObj::CPtr<CSegLinksDetector> detector;
    BObj::CSize workingPageSize;
};

// "Image.Analysis.IDReader.FindTextClassifiedGenerator".
class CFindTextClassifiedGenerator : public CFindTextGenerator {
public:
    bool GenerateHypotheses(BObj::CArray<BObj::CPtr<IFieldHypothesis>>& hypotheses) override;
    bool HasClassScores() const override { return true; }
    int GetClassScoresCount() const override;
    // 6 for passports (1); another kind is an internal error.
    int GetSegLinksModelKind(int documentKind) const override;
};

} // namespace Image::IDReader
