// An ordered group of letters that may form a word or a part of one, with
// the geometry the properties calculator and the base-line finder compute
// for it. "Frame" coordinates: x along the main line, y along its normal.
// A plain data holder: the stages read and write its fields directly.
// Reference counted; it has no stored form.
#pragma once
#include "text/TextLetter.h"
#include "geometry/FPoint.h"
#include "geometry/Line2D.h"
#include "brioobj/Array.h"
#include "brioobj/FastArray.h"

namespace Image {

using CFragmentQuadrangle = BObj::CFastArray<CFPoint, 4>;

class CTextWordFragment : public BObj::IObject {
public:
    // After the properties are computed, ordered by the left edges of their
    // frame rectangles.
    BObj::CArray<BObj::CPtr<CTextLetter>> Letters;
    // The normalised axis through the letters' centres.
    Zentrope::CLine2D MainLine;
    // The mean of the letters' centres: the frame's origin.
    CFPoint Centre;
    // Maps an image point to (distance along the main line, signed distance from it).
    Zentrope::CRigidTransform2D Frame;
    // Radians, atan2(-a, b) of the main line.
    double Angle = 0.0;
    // One per letter, in the letters' order, frame coordinates.
    BObj::CArray<CFloatRect> LetterRects;
    CFloatRect BoundingRect;
    // The bounding rectangle's corners in the image: (left, top), (right,
    // top), (right, bottom), (left, bottom).
    CFragmentQuadrangle BoundingQuadrangle;
    double CentreDeviation = 0.0;
    double MaxCentreDeviation = 0.0;
    double MeanLetterWidth = 0.0;
    double MeanLetterHeight = 0.0;
    // -1 when no letter has a stroke width.
    double MeanStrokeWidth = 0.0;
    double StrokeWidthSpread = 0.0;
    double MeanGap = 0.0;
    double MeanPitch = 0.0;
    double MeanOverlap = 0.0;
    double MaxGap = 0.0;
    // Free for the creator; nothing in the text model changes it.
    int Index = -1;
    // The text lines: mean and ascender above, base and descender below.
    Zentrope::CLine2D MeanLine;
    Zentrope::CLine2D AscenderLine;
    Zentrope::CLine2D BaseLine;
    Zentrope::CLine2D DescenderLine;
    BObj::BYTE IsFirstPass = 0;
    // The box of the word along its base lines.
    CFragmentQuadrangle TextBoxQuadrangle;
    // CalculateLetterSetHash of the letters.
    BObj::DWORD LetterSetHash = 0;
    BObj::BYTE ArePropertiesComputed = 0;
    BObj::BYTE AreBaseLinesComputed = 0;
    BObj::BYTE HasTextBox = 0;

    CTextWordFragment();
    // The letters are shared, everything else copied. A quadrangle of other
    // than four points is an internal error.
    CTextWordFragment(const CTextWordFragment& other);
    CTextWordFragment& operator=(const CTextWordFragment&) = delete;
};

// A new fragment of the one letter with its letter-set hash; nothing else computed.
void MakeOneLetterFragment(BObj::CPtr<CTextWordFragment>& result, const BObj::CPtr<CTextLetter>& letter);
// A new fragment of the first fragment's letters followed by the second's,
// with its letter-set hash; nothing else copied or computed.
void MakeJoinedFragment(BObj::CPtr<CTextWordFragment>& result, const CTextWordFragment& first,
                        const CTextWordFragment& second);

// The hash of the fragment's set of letter indexes, independent of their
// order: sorted ascending, h := h·33 + index in 32 bits, then h mod 65713.
// A fragment without letters is an internal error. Equal hashes do not mean
// equal sets: users confirm a match by comparing the fragments.
BObj::DWORD CalculateLetterSetHash(const CTextWordFragment& fragment);

} // namespace Image
