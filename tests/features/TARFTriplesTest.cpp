#include "features/TARFTriples.h"
#include "features/PointDescriptor.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

using BObj::CArray;
using BObj::CPtr;
using Image::CDescribedPoints;
using Image::CTARFTriple;
using Image::CTARFTripleSettings;
using TestSupport::InternalErrorSource;

CFeaturePoint point(double x, double y, double size, double response = 1, double angle = -1)
{
    CFeaturePoint p;
    p.Position = Image::CFloatPoint{x, y};
    p.Size = size;
    p.Response = response;
    p.Angle = angle;
    return p;
}

// Kind 0 geometry with support factors 1: r = size / 2.
CTARFTripleSettings settings(int maxNeighbours = 7, int maxPairs = 2500)
{
    CTARFTripleSettings s;
    s.Geometry = Image::TARFNeighbourGeometry(0);
    s.MaxNeighboursCount = maxNeighbours;
    s.MaxPairsCount = maxPairs;
    return s;
}

std::vector<CTARFTriple> triplesOf(const CArray<CFeaturePoint>& central, const CArray<CFeaturePoint>& neighbours,
    const CTARFTripleSettings& s, int side = 400)
{
    std::vector<CTARFTriple> triples;
    Image::BuildTARFTriples(central, neighbours, side, side, s, triples);
    return triples;
}

TEST(TARFTriples, KindsAndTheirGeometry)
{
    EXPECT_EQ(Image::TARFNeighbourGeometry(1).SearchFactor, 1.8);
    EXPECT_EQ(Image::TARFNeighbourGeometry(6).WeightCentre, 0.4);
    EXPECT_EQ(InternalErrorSource([] { Image::TARFNeighbourGeometry(7); }), "TARFFeaturesExtractor");
    EXPECT_EQ(InternalErrorSource([] { Image::TARFNeighbourGeometry(-1); }), "TARFFeaturesExtractor");
}

TEST(TARFTriples, NeighboursWithinReachOfTheirSize)
{
    // Central size 100: r1 = 50, reach ceil(75). Neighbours of size 20 (r2 10).
    const CArray<CFeaturePoint> central{point(200, 200, 100)};
    const CArray<CFeaturePoint> neighbours{
        point(225, 200, 20, 0.9), // d 25: in
        point(200, 230, 20, 0.8), // d 30: in
        point(276, 200, 20, 1.0), // d 76 >= 75: out
        point(203, 200, 20, 1.0), // d 3 < 0.5 r2: too near
        point(170, 200, 80, 1.0), // r2 40 > 0.6 r1: too large
    };
    const std::vector<CTARFTriple> triples = triplesOf(central, neighbours, settings());
    ASSERT_EQ(triples.size(), 1u);
    // Distances 25 and 30 differ by less than 10: ordered by the cross product's sign.
    EXPECT_EQ(triples[0].First.Position.x, 225);
    EXPECT_EQ(triples[0].Second.Position.y, 230);

    // Mirrored, the order turns.
    const CArray<CFeaturePoint> mirrored{point(175, 200, 20, 0.9), point(200, 230, 20, 0.8)};
    const std::vector<CTARFTriple> back = triplesOf(central, mirrored, settings());
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].First.Position.y, 230);

    // Far apart distances: the nearer neighbour first.
    const CArray<CFeaturePoint> apart{point(260, 200, 20, 0.9), point(200, 215, 20, 0.8)};
    const std::vector<CTARFTriple> near = triplesOf(central, apart, settings());
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0].First.Position.y, 215);

    // A tiny central point reaches 1 pixel: nothing.
    EXPECT_TRUE(triplesOf(CArray<CFeaturePoint>{point(200, 200, 1)}, neighbours, settings()).empty());
}

TEST(TARFTriples, CrowdedNeighboursAndRepeatedCentroidsGiveOneTriple)
{
    const CArray<CFeaturePoint> central{point(200, 200, 100)};
    // The second lies within half a radius of the first (stronger) one.
    const CArray<CFeaturePoint> crowded{point(230, 200, 20, 0.9), point(232, 200, 20, 0.5), point(200, 230, 20, 0.8)};
    EXPECT_EQ(triplesOf(central, crowded, settings()).size(), 1u);
}

TEST(TARFTriples, ThePairCapTakesTheWeakestNeighboursOfTheImage)
{
    // Two central points with 4 neighbours each: 6 + 6 pairs.
    CArray<CFeaturePoint> central{point(100, 100, 100), point(300, 300, 100)};
    CArray<CFeaturePoint> neighbours;
    for(int c = 0; c < 2; ++c) {
        const double cx = c == 0 ? 100 : 300;
        for(int i = 0; i < 4; ++i) {
            const double angle = i * 1.3 + 0.2; // no two opposite: centroids apart
            neighbours.Add(point(cx + 30 * std::cos(angle), cx + 30 * std::sin(angle), 20, 0.1 * (c * 4 + i + 1)));
        }
    }
    EXPECT_EQ(triplesOf(central, neighbours, settings()).size(), 12u);
    // At most 6 pairs: the weakest responses 0.1, 0.2 go (6 -> 3 -> 1 pairs for
    // the first point, T = 7), then 0.3 (T = 6); every neighbour at or below
    // 0.3 is cut, leaving the first point one neighbour.
    const std::vector<CTARFTriple> capped = triplesOf(central, neighbours, settings(7, 6));
    EXPECT_EQ(capped.size(), 6u);
    for(const CTARFTriple& t : capped) {
        EXPECT_EQ(t.Central.Position.x, 300);
    }
    // Without a cap, neighbours of response 0 go anyway.
    neighbours[4].Response = 0;
    EXPECT_EQ(triplesOf(central, neighbours, settings()).size(), 9u);
}

CPtr<Image::IPointDescriptor> descriptor(float value)
{
    CPtr<Image::CPointDescriptor> d(new Image::CPointDescriptor);
    const float values[2] = {value, 0};
    d->SetFloat(values, 2);
    return d;
}

CDescribedPoints described(const CArray<CFeaturePoint>& points)
{
    CDescribedPoints d;
    d.Points = points;
    for(int i = 0; i < points.Size(); ++i) {
        d.Descriptors.Add(descriptor(static_cast<float>(i)));
    }
    return d;
}

TEST(TARFTriples, FeaturesFromTheDescribedPoints)
{
    const CFeaturePoint p = point(100, 100, 40);
    const CFeaturePoint q1 = point(120, 100, 10);
    const CFeaturePoint q2 = point(100, 125, 10);
    const CFeaturePoint q3 = point(80, 100, 10);
    const std::vector<CTARFTriple> triples{{p, q1, q2}, {p, q2, q3}};
    CArray<CFeaturePoint> central;
    CArray<CFeaturePoint> neighbours;
    Image::CollectTARFPoints(triples, central, neighbours);
    ASSERT_EQ(central.Size(), 1);
    ASSERT_EQ(neighbours.Size(), 3);

    // The central extractor split the unoriented point into two orientations.
    CFeaturePoint a = p;
    a.Angle = 0.5;
    CFeaturePoint b = p;
    b.Angle = 2.0;
    CArray<CTARFFeature> features;
    Image::AssembleTARFFeatures(triples, described(CArray<CFeaturePoint>{a, b}), described(neighbours), 2.0, features);
    ASSERT_EQ(features.Size(), 4);
    EXPECT_EQ(features[0].CentralPointIndex, 0);
    EXPECT_EQ(features[1].CentralPointIndex, 1);
    EXPECT_EQ(features[1].CentralPoint.Point.Angle, 2.0);
    EXPECT_EQ(features[0].SupportRadius, 40.0);
    EXPECT_EQ(features[0].FirstNeighbourIndex, 0);
    EXPECT_EQ(features[0].SecondNeighbourIndex, 1);
    EXPECT_EQ(features[2].FirstNeighbourIndex, 1);
    EXPECT_EQ(features[0].FirstNeighbour.Descriptor, features[1].FirstNeighbour.Descriptor) << "shared, not copied";

    // A neighbour dropped by its extractor takes its triples with it.
    Image::AssembleTARFFeatures(triples, described(central), described(CArray<CFeaturePoint>{q1, q2}), 2.0, features);
    EXPECT_EQ(features.Size(), 1);

    // An oriented central point whose angle changed gives nothing.
    CFeaturePoint oriented = p;
    oriented.Angle = 1.0;
    CFeaturePoint turned = p;
    turned.Angle = 1.5;
    Image::AssembleTARFFeatures(std::vector<CTARFTriple>{{oriented, q1, q2}}, described(CArray<CFeaturePoint>{turned}),
        described(neighbours), 2.0, features);
    EXPECT_EQ(features.Size(), 0);

    // Two described neighbours at one place, or counts that differ, are internal errors.
    EXPECT_EQ(InternalErrorSource([&] {
                  Image::AssembleTARFFeatures(triples, described(central), described(CArray<CFeaturePoint>{q1, q1}),
                                              2.0, features);
              }),
              "TARFFeaturesExtractor");
    CDescribedPoints short_ = described(central);
    short_.Descriptors.DeleteAll();
    EXPECT_EQ(InternalErrorSource(
                  [&] { Image::AssembleTARFFeatures(triples, short_, described(neighbours), 2.0, features); }),
              "TARFFeaturesExtractor");
}

} // namespace
