// The identity-document preprocessor ("Image.Analysis.IdentityDocumentPreprocessor"):
// finds an identity card in a photo or scan and cuts it out upright with the
// perspective removed. It combines the image layer's generic crop, the
// SegLinks text lines of the cut card, a quarter-turn fix from the lines'
// direction and the vanishing points of the lines, from which the card's
// edges are rebuilt. The answer is the card's quadrangle in the source
// image, the pixel size of the cut-out and the resolution that size implies
// for a card of the ID-1 format (85.60 mm x 53.98 mm).
//
// Choices of this implementation:
// - A card whose text lines run mostly vertically is taken to be turned
//   clockwise (its text reads downwards). The working image is turned a
//   quarter counterclockwise on the screen, which makes it upright, and the
//   crop corners are renumbered to match (the new first corner is the old
//   second one).
// - Perspective corners are mapped back to the source as corner points, not
//   as pixels.
// - ExtractDocument and Preprocess take a null converter for none.
#pragma once
#include "textdetect/SegLinksTextLine.h"
#include "textdetect/VanishingPointFinder.h"
#include "image/CoordinatesConverter.h"
#include "image/Image.h"
#include "image/Services.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"
#include <array>

namespace Image {

// Where the document lies and what its cut-out is.
struct CIdentityDocumentLocation {
    // The pixel size of the upright document image.
    BObj::CSize Size;
    // Top-left, top-right, bottom-right, bottom-left, in source-image pixels.
    BObj::CPoint Corners[4];
    // Dots per inch that Size implies for an ID-1 card.
    double HorizontalResolution = 0;
    double VerticalResolution = 0;
};

class IIdentityDocumentPreprocessor : public virtual BObj::IObject {
public:
    // The image is required (internal error).
    virtual void FindDocument(CIdentityDocumentLocation& location, IImage* image, bool usePerspective) = 0;
    // The quadrangle of the location cut out to its size with the
    // perspective removed; the converter (may be null) receives the mapping.
    virtual void ExtractDocument(BObj::CPtr<IImage>& result, IImage* image, const CIdentityDocumentLocation& location,
                                 ICompoundCoordinatesConverter* converter) = 0;
    // FindDocument, then ExtractDocument with the location found.
    virtual void Preprocess(BObj::CPtr<IImage>& result, IImage* image, bool usePerspective,
                            ICompoundCoordinatesConverter* converter) = 0;
};

namespace IDReader {

// What the generic crop gave.
enum TDocumentCropState {
    DCS_Found = 0,
    // The document fills the image.
    DCS_NotNeeded = 1,
    // The crop is unreliable, or too little text was found on it.
    DCS_Unusable = 2,
    DCS_Initial = 3,
};

// Which corners answer.
enum TDocumentCornersChoice {
    DCC_Crop,
    DCC_Perspective,
    DCC_WholeImage,
};

// The ID-1 card's sides in inches.
inline constexpr double CardLongSideInches = 3.37007874015748;
inline constexpr double CardShortSideInches = 2.1251968503937007;

// True when the crop corners (top-left, top-right, bottom-right, bottom-left)
// lie within W / 15 + 1 and H / 15 + 1 pixels of the image's corners.
bool CropCornersFillImage(const BObj::CPoint corners[4], const BObj::CSize& imageSize);
// A line runs vertically when its first edge (corner 0 to corner 1) moves
// at least as far down as across.
bool IsVerticalTextLine(const std::array<CFPoint, 4>& quadrangle);
// Fewer of the lines run horizontally than vertically.
bool IsTurnedByAQuarter(const BObj::CArray<CSegLinksDetectedLine>& lines);
// The perspective mode of the horizontal vanishing point's kind.
int PerspectiveModeOfKind(int horizontalKind);
// The rectangle (0, 0, W, H) with its top and bottom edges turned towards
// the horizontal vanishing point when its kind is found (0) or weakly
// supported (2), and its left and right edges towards the vertical one
// likewise; corners rounded half away from zero. False, with the corners
// of the rectangle, when two edges that should meet are parallel.
bool PerspectiveCorners(const BObj::CSize& size, const CVanishPoints& points, BObj::CPoint corners[4]);
TDocumentCornersChoice ChooseDocumentCorners(int cropState, int perspectiveMode, bool usePerspective);
// The resolutions of an ID-1 card of that pixel size, landscape or portrait.
void SetCardResolution(CIdentityDocumentLocation& location);

class CIdentityDocumentPreprocessor : public IIdentityDocumentPreprocessor {
public:
    void FindDocument(CIdentityDocumentLocation& location, IImage* image, bool usePerspective) override;
    void ExtractDocument(BObj::CPtr<IImage>& result, IImage* image, const CIdentityDocumentLocation& location,
                         ICompoundCoordinatesConverter* converter) override;
    void Preprocess(BObj::CPtr<IImage>& result, IImage* image, bool usePerspective,
                    ICompoundCoordinatesConverter* converter) override;

    // What the last FindDocument saw.
    int GetCropState() const { return cropState; }
    int GetPerspectiveMode() const { return perspectiveMode; }
    const BObj::CArray<CSegLinksDetectedLine>& GetTextLines() const { return textLines; }

private:
    BObj::CPtr<IImage> sourceImage;
    BObj::CPtr<IImage> workingImage;
    BObj::CPtr<ICompoundCoordinatesConverter> workingConverter;
    BObj::CPtr<IImage> croppedImage;
    BObj::CPtr<ICompoundCoordinatesConverter> cropConverter;
    BObj::CPtr<ICropHypothesis> cropHypothesis;
    BObj::CPoint cropCorners[4];
    BObj::CArray<CSegLinksDetectedLine> textLines;
    int perspectiveMode = 4;
    int cropState = DCS_Initial;

    void crop();
    void useSourceAsWorkingImage();
    void detectTextLines();
    void fixQuarterTurn();
    void perspectiveCornersInSource(const BObj::CPoint corners[4], BObj::CPoint result[4]);
};

} // namespace IDReader
} // namespace Image
