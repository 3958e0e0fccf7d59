// Matches between two point arrays for the projective estimation's tests:
// points of a 600 x 500 image and their images under a known projective
// transform, with outliers made on request.
#pragma once
#include "features/FeaturePoints.h"
#include "features/PlanarModel.h"
#include "math/XorShiftRandom.h"
#include "brioobj/Rect.h"

namespace RansacTests {

inline const double KnownTransform[9] = {0.95, 0.12, 25, -0.08, 1.05, 14, 0.0002, -0.0001, 1};

inline const BObj::CSize ImageSize(600, 500);

inline CFeaturePointWithDescriptor PointAt(double x, double y)
{
    CFeaturePointWithDescriptor point;
    point.Point.Position = {x, y};
    return point;
}

inline CFeaturePointWithDescriptor Project(const double* h, double x, double y)
{
    const double w = h[6] * x + h[7] * y + h[8];
    return PointAt((h[0] * x + h[1] * y + h[2]) / w, (h[3] * x + h[4] * y + h[5]) / w);
}

struct CScene {
    BObj::CArray<CFeaturePointWithDescriptor> First;
    BObj::CArray<CFeaturePointWithDescriptor> Second;
    BObj::CArray<CPointMatch> Matches;

    void Add(const CFeaturePointWithDescriptor& p, const CFeaturePointWithDescriptor& q)
    {
        Matches.Add(CPointMatch{First.Size(), Second.Size()});
        First.Add(p);
        Second.Add(q);
    }
};

// 40 matches under the known transform, every other one (odd indexes) moved far away.
inline CScene HalfOutliers()
{
    Image::CXorShiftRandom random(11);
    CScene scene;
    for(int i = 0; i < 40; ++i) {
        const double x = random.NextDouble(20, 560);
        const double y = random.NextDouble(20, 460);
        CFeaturePointWithDescriptor q = Project(KnownTransform, x, y);
        if(i % 2 == 1) {
            q.Point.Position.x = random.NextDouble(20, 560);
            q.Point.Position.y = random.NextDouble(20, 460);
        }
        scene.Add(PointAt(x, y), q);
    }
    return scene;
}

} // namespace RansacTests
