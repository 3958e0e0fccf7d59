// Candidate cut lines of the several-cards crop and their eleven features
// for the lines classifier. Everything is in working coordinates (the size of
// the crop's probability image).
//
// Features of a line, sampled at every pixel of its chord through the
// component's bounding rectangle: s1 and s2 the Sobel gradient across and
// along the line over 128, p the probability over 255, s3 the gradient
// strength over 255. In order: the means of s1, s2, p, s3; the maxima of s1,
// s2, s3; |b| of the line (1 horizontal, 0 vertical); the spreads of s1 and of
// s2 around their means; the spread of s3 around the mean of p (trained
// classifiers rely on that value as it is).
#pragma once
#include "geometry/FloatLine.h"
#include "image/Image.h"
#include "image/Region.h"
#include "vexml/Problem.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"
#include <vector>

namespace Image {

inline constexpr int QuintavalLineFeaturesCount = 11;

// One candidate: a normalised line and where it was placed.
struct CQuintavalCropLine {
    enum TPlace : BYTE {
        // At a jump of the component's row or column profile.
        P_ProfileJump = 0,
        // Through the component's centre (or 3 pixels off it).
        P_Centre = 1,
    };
    Zentrope::Geometry::CFloatLine Line;
    BYTE Place = P_ProfileJump;
};

// The line's pixels inside the rectangle (right and bottom exclusive), as a
// region: the chord's ends rounded, the walk's pixels after the start pixel
// up to and including the end pixel. The line must meet the rectangle.
BObj::CPtr<IRegion> CreateLineRegion(const Zentrope::Geometry::CFloatLine& line, const BObj::CRect& rect);

class CQuintavalIDCropFeatures {
public:
    // Both gray images of one size (internal errors otherwise); the working
    // image at least 3 x 3.
    CQuintavalIDCropFeatures(IImage* workingImage, IImage* probabilityImage);

    // The eleven features of the line over the component; a line that misses
    // the component's bounding rectangle is an internal error.
    VexML::CFloatVector GetFeatureVector(const Zentrope::Geometry::CFloatLine& line, const IRegion& component) const;

private:
    struct CSample {
        double Across = 0.0;
        double Along = 0.0;
        double Strength = 0.0;
        double Probability = 0.0;
    };

    BObj::CSize size;
    std::vector<BYTE> horizontal;
    std::vector<BYTE> vertical;
    std::vector<BYTE> strength;
    std::vector<BYTE> probability;

    std::vector<CSample> sampleLine(const Zentrope::Geometry::CFloatLine& line, const IRegion& component) const;
    static VexML::CFloatVector calculateFeatures(const Zentrope::Geometry::CFloatLine& line,
        const std::vector<CSample>& samples);
};

} // namespace Image
