// The passport crop hypothesis: the two pages of a spread, each an image
// module crop hypothesis, with the cuts of one page or of the whole spread.
// Registered as "Image.Analysis.PassportCropHypothesis"; serialisable.
#pragma once
#include "iddocs/PassportCrop.h"
#include "brioobj/Array.h"

namespace Image {

class CPassportCropHypothesis : public IPassportCropHypothesis {
public:
    // Two new "Image.CropHypothesis" pages in the image module's default state.
    CPassportCropHypothesis();

    // A page of confidence above 0 whose corners make a convex quadrangle
    // takes part. No page: the source itself; one page: that page alone;
    // both: the pages at a common size (the wider width, the mean height at
    // that width), page 0 above page 1, of the source's kind.
    BObj::CPtr<IImage> CutSpread(IImage* image, ICompoundCoordinatesConverter* converter) const override;
    // The page's confidence is not looked at.
    BObj::CPtr<IImage> CutPage(IImage* image, int pageIndex, ICompoundCoordinatesConverter* converter) const override;
    BObj::CPtr<const ICropHypothesis> GetPageCrop(int pageIndex) const override;
    BObj::CPtr<ICropHypothesis> GetPageCrop(int pageIndex) override;
    // A null hypothesis leaves the page empty (as a loaded null page is).
    void SetPageCrop(int pageIndex, const ICropHypothesis* hypothesis) override;
    // Each corner is taken from the converter's result back to its source.
    void ConvertPageCrop(const ICoordinatesConverter* converter, int pageIndex) override;

    int GetPageCount() const { return pages.Size(); }

    // n clockwise quarter turns of every corner of pages 0 and 1 on a map of
    // the size: (x, y) becomes (h - y, x), then the size turns; nothing for n <= 0.
    void RotateQuarterTurns(const BObj::CSize& mapSize, int n);
    // Every corner of every page becomes (R(x * sx), R(y * sy)).
    void ScaleCorners(double sx, double sy);
    // n mod 4 times (nothing for negative n): the new corner c of pages 0
    // and 1 is the old corner (c + 3) mod 4.
    void ShiftCornerLabels(int n);

    // Version 0: the page count, then every page as an object (null allowed).
    // A negative count or a stored object that is not a crop hypothesis is
    // ERR_BAD_ARCHIVE; the pages held before are replaced only by a whole load.
    void Serialize(BObj::CArchive& archive) override;

private:
    BObj::CArray<BObj::CPtr<ICropHypothesis>> pages;

    ICropHypothesis& page(int pageIndex) const;
};

} // namespace Image
