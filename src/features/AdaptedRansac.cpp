#include "features/AdaptedRansac.h"
#include "math/ProjectiveEquations.h"
#include "image/CoordinatesConverter.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include <algorithm>
#include <cmath>
#include <string_view>

namespace Image {

namespace {

constexpr int SampleSize = 4;
constexpr int MinMatchesCount = SampleSize + 1;
constexpr BObj::UINT64 SamplingSeed = 35;

// One xorshift step, then a position below n from the state's low 31 bits.
int drawPosition(BObj::UINT64& state, int n)
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<int>(((state & 0x7FFFFFFFu) * static_cast<BObj::UINT64>(n)) >> 31);
}

// Whether the points lie strictly closer than the limit; squares are
// compared, since this runs for every candidate against every inlier.
bool isCloser(double dx, double dy, double limit)
{
    return limit > 0 && dx * dx + dy * dy < limit * limit;
}

bool isCloser(const CFloatPoint& a, const CFloatPoint& b, double limit)
{
    return isCloser(a.x - b.x, a.y - b.y, limit);
}

BObj::CPoint roundedPoint(const CFloatPoint& p)
{
    return BObj::CPoint(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
}

bool isCloser(const CFloatPoint& a, const BObj::CPoint& b, double limit)
{
    return isCloser(a.x - b.x, a.y - b.y, limit);
}

// Carries the point through the converter; false when it has no image there
// (it lies on the transform's horizon).
bool convert(const ICoordinatesConverter& converter, BObj::CPoint& point, bool back)
{
    try {
        if(back) {
            converter.ConvertPointBack(&point, false);
        } else {
            converter.ConvertPoint(&point, false);
        }
        return true;
    } catch(const BObj::CCheckError& e) {
        if(std::string_view(e.Error().Identifier()) == "ERR_IMAGE_POINT_AT_INFINITY") {
            return false;
        }
        throw;
    }
}

BObj::CPtr<ICoordinatesConvertersCreator> createConvertersCreator()
{
    auto creator = BObj::CreateObject<ICoordinatesConvertersCreator>(u"Image.CoordinatesConvertersCreator");
    BObjAssert(creator != nullptr);
    return creator;
}

void checkMatches(const BObj::CArray<CFeaturePointWithDescriptor>& firstPoints,
                  const BObj::CArray<CFeaturePointWithDescriptor>& secondPoints,
                  const BObj::CArray<CPointMatch>& matches)
{
    for(const CPointMatch& m : matches) {
        BObjAssert(m.First >= 0 && m.First < firstPoints.Size() && m.Second >= 0 && m.Second < secondPoints.Size());
    }
}

} // namespace

CAdaptedRansac::CAdaptedRansac(const CAdaptedRansacSettings& newSettings) : settings(newSettings)
{
    BObjAssert(settings.SampleMinDistance > 0);
}

void CAdaptedRansac::Estimate(const BObj::CArray<CFeaturePointWithDescriptor>& firstPoints,
                              const BObj::CArray<CFeaturePointWithDescriptor>& secondPoints,
                              const BObj::CArray<CPointMatch>& matches, const BObj::CSize& newFirstSize,
                              const BObj::CSize& newSecondSize)
{
    firstSize = newFirstSize;
    secondSize = newSecondSize;
    BObjAssert(matches.Size() >= MinMatchesCount);
    checkMatches(firstPoints, secondPoints, matches);
    BObj::UINT64 state = SamplingSeed;
    BObj::CArray<CPointMatch> inliers;
    for(int iteration = 0; iteration < settings.IterationsCount; ++iteration) {
        if(!drawSampleModel(state, firstPoints, secondPoints, matches)) {
            continue;
        }
        findInliers(firstPoints, secondPoints, matches, inliers);
        if(inliers.Size() > bestInliers.Size()) {
            bestModel = currentModel;
            bestInliers = inliers;
        }
    }
    sample.DeleteAll();
    firstSamplePoints.DeleteAll();
    secondSamplePoints.DeleteAll();
}

void CAdaptedRansac::GetResult(double* model, BObj::CArray<CPointMatch>& inliers) const
{
    std::copy(bestModel.begin(), bestModel.end(), model);
    inliers = bestInliers;
}

// Draws four distinct matches and fits the current model to them; false when
// the sample is degenerate or gives no non-singular model.
bool CAdaptedRansac::drawSampleModel(BObj::UINT64& state, const BObj::CArray<CFeaturePointWithDescriptor>& firstPoints,
                                     const BObj::CArray<CFeaturePointWithDescriptor>& secondPoints,
                                     const BObj::CArray<CPointMatch>& matches)
{
    sample.DeleteAll();
    firstSamplePoints.DeleteAll();
    secondSamplePoints.DeleteAll();
    while(sample.Size() < SampleSize) {
        int position = drawPosition(state, matches.Size());
        while(std::find(sample.begin(), sample.end(), position) != sample.end()) {
            position = drawPosition(state, matches.Size());
        }
        sample.Add(position);
    }
    for(const int position : sample) {
        firstSamplePoints.Add(firstPoints[matches[position].First].Point);
        secondSamplePoints.Add(secondPoints[matches[position].Second].Point);
    }
    if(isDegenerate(firstSamplePoints) || isDegenerate(secondSamplePoints)) {
        return false;
    }
    BObj::CArray<CProjectiveEquation> equations;
    BuildProjectiveTransformEquations(firstSamplePoints, secondSamplePoints, equations);
    BObj::CArray<double> parameters;
    if(!SolveProjectiveEquations(equations, parameters)) {
        return false;
    }
    ProjectiveMatrixFromParameters(parameters, currentModel.data());
    return IsProjectiveMatrixNonSingular(currentModel.data());
}

bool CAdaptedRansac::isDegenerate(const BObj::CArray<CFeaturePoint>& points) const
{
    for(int i = 0; i < points.Size(); ++i) {
        for(int j = i + 1; j < points.Size(); ++j) {
            if(isCloser(points[i].Position, points[j].Position, settings.SampleMinDistance)) {
                return true;
            }
        }
    }
    return false;
}

// The matches outside the sample, in order, that the current model carries
// within InlierMaxDistance both ways and that keep InlierMinSpacing from the
// inliers before them.
void CAdaptedRansac::findInliers(const BObj::CArray<CFeaturePointWithDescriptor>& firstPoints,
                                 const BObj::CArray<CFeaturePointWithDescriptor>& secondPoints,
                                 const BObj::CArray<CPointMatch>& matches, BObj::CArray<CPointMatch>& inliers) const
{
    inliers.DeleteAll();
    const BObj::CPtr<ICoordinatesConvertersCreator> creator = createConvertersCreator();
    BObj::CPtr<ICoordinatesConverter> converter;
    try {
        converter = creator->CreateProjectiveConverter(firstSize, secondSize, currentModel.data());
    } catch(const BObj::CInternalError&) {
        // Too close to singular for the converter to invert: no inliers.
        return;
    }
    for(int position = 0; position < matches.Size(); ++position) {
        if(std::find(sample.begin(), sample.end(), position) != sample.end()) {
            continue;
        }
        const CFloatPoint& p = firstPoints[matches[position].First].Point.Position;
        const CFloatPoint& q = secondPoints[matches[position].Second].Point.Position;
        const bool crowded = std::any_of(inliers.begin(), inliers.end(), [&](const CPointMatch& inlier) {
            return isCloser(q, secondPoints[inlier.Second].Point.Position, settings.InlierMinSpacing) ||
                   isCloser(p, firstPoints[inlier.First].Point.Position, settings.InlierMinSpacing);
        });
        if(crowded) {
            continue;
        }
        BObj::CPoint carriedP = roundedPoint(p);
        BObj::CPoint carriedQ = roundedPoint(q);
        if(!convert(*converter, carriedP, false) || !convert(*converter, carriedQ, true)) {
            continue;
        }
        if(isCloser(q, carriedP, settings.InlierMaxDistance) && isCloser(p, carriedQ, settings.InlierMaxDistance)) {
            inliers.Add(matches[position]);
        }
    }
}

} // namespace Image
