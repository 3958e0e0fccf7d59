/*
 * Designs sets of Gabor filter records and stores or loads them. Both build methods check their
 * bounds, walk the scales in a loop and let one helper add the orientations of each scale, so
 * records lie scale by scale. The finished array goes into a new bank, which afterwards changes
 * only by loading.
 */
#include "features/GaborFilterBank.h"
#include "brioobj/Errors.h"
#include "brioobj/Registration.h"
#include <cmath>
#include <limits>
#include <numbers>

namespace Image {

namespace {

constexpr double Epsilon = std::numeric_limits<double>::epsilon();
constexpr int StoredFilterBytes = 4 * static_cast<int>(sizeof(double));

// Serves both storing and loading, so the two directions cannot drift apart. The order here is the
// stored format and differs from the member order of the struct: the shape comes first.
void serializeFilter(BObj::CArchive& archive, CGaborFilter& filter)
{
    archive.Serialize(filter.Shape);
    archive.Serialize(filter.FirstScale);
    archive.Serialize(filter.SecondScale);
    archive.Serialize(filter.Orientation);
}

// K records of one scale, orientations i·π/K.
void addOrientations(BObj::CArray<CGaborFilter>& filters, double first, double second, int orientations, double shape)
{
    // Four orientations give 0, π/4, π/2 and 3π/4; π itself is left out because it would repeat
    // the direction of 0. A count of zero or less skips the loop, so the division by it is never
    // reached.
    for(int i = 0; i < orientations; ++i) {
        filters.Add(CGaborFilter{first, second, i * std::numbers::pi / orientations, shape});
    }
}

} // namespace

void CBaseGaborFilterBank::Serialize(BObj::CArchive& archive)
{
    if(archive.IsStoring()) {
        archive << filters.Size();
        for(CGaborFilter& filter : filters) {
            serializeFilter(archive, filter);
        }
        return;
    }
    int count = 0;
    archive >> count;
    // The count comes from the stream, so it is checked against 32 bytes per record before it
    // sizes the array.
    archive.CheckStoredCount(count, StoredFilterBytes);
    BObj::CArray<CGaborFilter> loaded;
    loaded.Add(CGaborFilter{}, count);
    for(CGaborFilter& filter : loaded) {
        serializeFilter(archive, filter);
    }
    filters = std::move(loaded);
}

class CGaborFilterBankBuilder : public IGaborFilterBankBuilder {
public:
    BObj::CPtr<IGaborFilterBank> BuildByFrequencyRange(double fMin, double fMax, int orientations,
                                                       int scales) const override
    {
        BObjAssert(scales >= 2);
        BObjAssert(fMax > fMin + Epsilon);
        // Frequencies must be positive and finite, or every record is NaN.
        BObjAssert(fMin > 0 && std::isfinite(fMax));
        BObjAssert(orientations >= 1);
        // Ratio between neighbouring scales: fMax / fMin = 8 with 4 scales gives the cube root, 2.
        // A single scale would divide by zero here.
        const double a = std::pow(fMax / fMin, 1.0 / (scales - 1));
        const double ln2 = std::numbers::ln2;
        BObj::CArray<CGaborFilter> filters;
        for(int k = scales; k >= 1; --k) {
            const double f = fMax / std::pow(a, k);
            const double sigmaU = (a - 1) * f / ((a + 1) * std::sqrt(2 * ln2));
            const double t = -2 * ln2 * sigmaU * sigmaU / f;
            // With r = (a - 1) / (a + 1), f + t equals f·(1 - r²) and the root's argument 2·ln2·(1
            // - r²). Since a > 1 keeps r below 1, both stay positive.
            const double sigmaV = std::tan(std::numbers::pi / (2 * orientations)) * (f + t) /
                                  std::sqrt(2 * ln2 - (t / sigmaU) * (t / sigmaU));
            addOrientations(filters, 1 / f, 1 / (2 * std::numbers::pi * sigmaU), orientations, sigmaV / sigmaU);
        }
        return BObj::CPtr<IGaborFilterBank>(new CBaseGaborFilterBank(filters));
    }

    BObj::CPtr<IGaborFilterBank> BuildByOctaves(double octaves, double x1, double x2, int orientations,
                                                double shape) const override
    {
        const double twoB = std::pow(2.0, octaves);
        const double c = std::sqrt(std::numbers::ln2 / 2) / std::numbers::pi * (twoB + 1) / (twoB - 1);
        BObjAssert(c > 0);
        // Bounds widen outwards to whole powers: x1 = 3 and x2 = 20 give lo = 1 and hi = 5, so the
        // scales are 2, 4, 8, 16 and 32.
        const double lo = std::floor(std::log2(x1));
        const double hi = std::ceil(std::log2(x2));
        BObjAssert(hi > lo + Epsilon);
        // A bound at or below zero has no octave (and would never end the walk).
        BObjAssert(std::isfinite(lo) && std::isfinite(hi));
        BObj::CArray<CGaborFilter> filters;
        for(double power = lo; power <= hi; power += 1) {
            const double s = std::exp2(power);
            addOrientations(filters, c / s, s, orientations, shape);
        }
        return BObj::CPtr<IGaborFilterBank>(new CBaseGaborFilterBank(filters));
    }
};

BOBJ_REGISTER_CLASS(CGaborFilterBankBuilder, u"Image.Analysis.GaborFilterBankBuilder");

} // namespace Image
