/*
 * Tests how central points and their neighbours are joined into TARF triples, and how triples and
 * described points become features. Small hand-placed cases fix each rule by itself: reach, size,
 * crowding, order of the two neighbours, repeated centroids and the pair cap. A plain search
 * written out in the test then serves as the reference for detected points and for a lattice rich
 * in ties, where the triples must agree exactly and in the same order. The last test follows
 * triples through point collection, description and assembly.
 */
#include "features/TARFTriples.h"
#include "TexturedScene.h"
#include "features/DetectorParams.h"
#include "features/PointDescriptor.h"
#include "support/ErrorChecks.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

namespace {

using BObj::CArray;
using BObj::CPtr;
using Image::CDescribedPoints;
using Image::CTARFTriple;
using Image::CTARFTripleSettings;
using TestSupport::InternalErrorSource;

// The default angle of -1 marks a point without orientation: assembly accepts described copies of
// it at any angle, as the last test shows.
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

// The image is a square of the given side, and the result starts empty for each call.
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
    // Kinds 0 to 6 exist; the numbers just outside on both sides must fail under the extractor's
    // name.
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
    // Two of the five neighbours survive, which makes a single pair.
    ASSERT_EQ(triples.size(), 1u);
    // Distances 25 and 30 differ by less than 10: ordered by the cross product's sign.
    EXPECT_EQ(triples[0].First.Position.x, 225);
    // The offsets (25, 0) and (0, 30) have the cross product 25 * 30 = 750, which is not negative,
    // so the stronger neighbour stays first.
    EXPECT_EQ(triples[0].Second.Position.y, 230);

    // Mirrored, the order turns.
    const CArray<CFeaturePoint> mirrored{point(175, 200, 20, 0.9), point(200, 230, 20, 0.8)};
    const std::vector<CTARFTriple> back = triplesOf(central, mirrored, settings());
    ASSERT_EQ(back.size(), 1u);
    // The offsets are now (-25, 0) and (0, 30), the product is -750, and the two change places.
    EXPECT_EQ(back[0].First.Position.y, 230);

    // Far apart distances: the nearer neighbour first.
    const CArray<CFeaturePoint> apart{point(260, 200, 20, 0.9), point(200, 215, 20, 0.8)};
    const std::vector<CTARFTriple> near = triplesOf(central, apart, settings());
    ASSERT_EQ(near.size(), 1u);
    // The distances are 60 and 15. They differ by 45, so the cross product is not consulted and
    // the stronger but farther neighbour goes second.
    EXPECT_EQ(near[0].First.Position.y, 215);

    // A tiny central point reaches 1 pixel: nothing.
    EXPECT_TRUE(triplesOf(CArray<CFeaturePoint>{point(200, 200, 1)}, neighbours, settings()).empty());
}

TEST(TARFTriples, CrowdedNeighboursAndRepeatedCentroidsGiveOneTriple)
{
    const CArray<CFeaturePoint> central{point(200, 200, 100)};
    // The second lies within half a radius of the first (stronger) one.
    const CArray<CFeaturePoint> crowded{point(230, 200, 20, 0.9), point(232, 200, 20, 0.5), point(200, 230, 20, 0.8)};
    // Only two neighbours are left, hence one pair.
    EXPECT_EQ(triplesOf(central, crowded, settings()).size(), 1u);
    // Exactly half a radius (5) apart is not crowded: three neighbours, whose
    // pairs have the centroids (221.7, 200), (210, 210) and (211.7, 210); the
    // last lies within 2 of the second, so two triples.
    const CArray<CFeaturePoint> apart{point(230, 200, 20, 0.9), point(235, 200, 20, 0.5), point(200, 230, 20, 0.8)};
    // The close centroids are 5/3 apart, a squared distance of about 2.8, below the limit of 4.
    EXPECT_EQ(triplesOf(central, apart, settings()).size(), 2u);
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
            // Responses rise from 0.1 to 0.4 around the first point and from 0.5 to 0.8 around the
            // second, so the cap reaches the first point's neighbours before the second's.
            neighbours.Add(point(cx + 30 * std::cos(angle), cx + 30 * std::sin(angle), 20, 0.1 * (c * 4 + i + 1)));
        }
    }
    EXPECT_EQ(triplesOf(central, neighbours, settings()).size(), 12u);
    // At most 6 pairs: the weakest responses 0.1, 0.2 go (6 -> 3 -> 1 pairs for
    // the first point, T = 7), then 0.3 (T = 6); every neighbour at or below
    // 0.3 is cut, leaving the first point one neighbour.
    const std::vector<CTARFTriple> capped = triplesOf(central, neighbours, settings(7, 6));
    // The total goes 12, 9, 7, 6 and stops there, as 6 is no longer above the cap. The 6 triples
    // left are the second point's.
    EXPECT_EQ(capped.size(), 6u);
    for(const CTARFTriple& t : capped) {
        EXPECT_EQ(t.Central.Position.x, 300);
    }
    // Without a cap, neighbours of response 0 go anyway.
    neighbours[4].Response = 0;
    // Index 4 is the second point's weakest neighbour. Without it that point has 3 neighbours and
    // 3 pairs, which with the first point's 6 makes 9.
    EXPECT_EQ(triplesOf(central, neighbours, settings()).size(), 9u);
}

// The triples as the straightforward search makes them: every neighbour of
// the cells within reach (column by column, each cell's in their order)
// tested in full, the candidates stably sorted by weight, the image's weakest
// neighbours cut down to the pair cap, the neighbour pairs of each point.
std::vector<CTARFTriple> referenceTriples(const CArray<CFeaturePoint>& central, const CArray<CFeaturePoint>& neighbours,
    int width, int height, const CTARFTripleSettings& s)
{
    // The cell size affects more than speed: it sets the order in which neighbours are met, and
    // that order decides between equal weights.
    constexpr int Cell = 20;
    std::vector<CTARFTriple> triples;
    if(central.IsEmpty() || neighbours.IsEmpty()) {
        return triples;
    }
    const auto distance = [](const CFeaturePoint& a, const CFeaturePoint& b) {
        return std::hypot(a.Position.x - b.Position.x, a.Position.y - b.Position.y);
    };
    // Rounded up so that a partial last cell has its place: a width of 410 needs 21 columns.
    const int columns = (width + Cell - 1) / Cell;
    const int rows = (height + Cell - 1) / Cell;
    std::vector<std::vector<const CFeaturePoint*>> cells(static_cast<std::size_t>(columns * rows));
    for(const CFeaturePoint& q : neighbours) {
        const long x = std::lround(q.Position.x);
        const long y = std::lround(q.Position.y);
        // A neighbour is dropped if its rounded position falls outside the image: 199.6 rounds to
        // 200 and is out at a width of 200.
        if(x >= 0 && x < width && y >= 0 && y < height) {
            // Cells are stored row by row: with 10 columns, the point (45, 30) goes to cell 2 + 1
            // * 10 = 12. The pointers refer to the caller's array, which stays unchanged
            // throughout.
            cells[static_cast<std::size_t>(x / Cell + (y / Cell) * columns)].push_back(&q);
        }
    }
    const Image::CTARFNeighbourGeometry& g = s.Geometry;
    // One list for each central point, empty ones included, so that the index of a list is also
    // the index of its point.
    std::vector<std::vector<CFeaturePoint>> lists;
    for(const CFeaturePoint& p : central) {
        const double r1 = s.CentralSupportFactor * 0.5 * p.Size;
        // The reach is rounded up to whole pixels and used so in the distance test. With a search
        // factor of 1.5, size 21 gives 15.75 and so 16, and a neighbour at 15.9 is in.
        const int reach = static_cast<int>(std::ceil(r1 * g.SearchFactor));
        const int x = static_cast<int>(std::lround(p.Position.x));
        const int y = static_cast<int>(std::lround(p.Position.y));
        struct CCandidate {
            const CFeaturePoint* Point;
            double Radius;
            double Weight;
        };
        std::vector<CCandidate> candidates;
        // Limits are clamped to the image before the division: x = 10 with a reach of 15 covers
        // pixels 0 to 25, that is columns 0 and 1. Columns form the outer loop because the order
        // of meeting counts for ties.
        for(int c = std::max(0, x - reach) / Cell; c <= std::min(x + reach, width - 1) / Cell && c < columns; ++c) {
            for(int r = std::max(0, y - reach) / Cell; r <= std::min(y + reach, height - 1) / Cell && r < rows; ++r) {
                for(const CFeaturePoint* q : cells[static_cast<std::size_t>(c + r * columns)]) {
                    const double r2 = s.NeighbourSupportFactor * 0.5 * q->Size;
                    const double d = distance(p, *q);
                    // The cells cover a square, and this cuts it to a circle. The reach itself is
                    // excluded, while the least distance and the greatest size are included.
                    if(d < reach && d >= g.MinDistanceFactor * r2 && r2 <= g.NeighbourSizeFactor * r1) {
                        // The weight is the response times two Gaussian terms, which peak at the
                        // preferred size and distance, both measured in parts of r1. Division by w
                        // is no problem for a central point of size 0: its reach is 0 and no
                        // distance is below that.
                        const double w = g.WeightWidth * r1;
                        const double sizeTerm = (r2 - g.SizeCentre * r1) / w;
                        const double distanceTerm = (d - g.WeightCentre * r1) / w;
                        candidates.push_back({q, r2,
                            q->Response * std::exp(-0.5 * sizeTerm * sizeTerm) *
                                std::exp(-0.5 * distanceTerm * distanceTerm)});
                    }
                }
            }
        }
        // Stable, so candidates of equal weight keep the order in which the cells gave them. This
        // matters when the neighbour limit falls among equals.
        std::stable_sort(candidates.begin(), candidates.end(),
            [](const CCandidate& a, const CCandidate& b) { return a.Weight > b.Weight; });
        std::vector<CCandidate> selected;
        for(const CCandidate& c : candidates) {
            // Counts only the neighbours kept, so a crowded candidate does not use up a place.
            if(static_cast<int>(selected.size()) >= s.MaxNeighboursCount) {
                break;
            }
            // Since heavier candidates come first, the lighter of two crowded ones is the one
            // dropped. The smaller radius decides: with radii 10 and 40, they are crowded when
            // closer than 5.
            if(std::none_of(selected.begin(), selected.end(), [&](const CCandidate& t) {
                   return distance(*c.Point, *t.Point) < 0.5 * std::min(c.Radius, t.Radius);
               })) {
                selected.push_back(c);
            }
        }
        std::vector<CFeaturePoint> list;
        for(const CCandidate& c : selected) {
            list.push_back(*c.Point);
        }
        // From here the order is by response, with ties left in order of weight. The cut below
        // relies on it to take the weakest from the back, and the order of pairs decides which of
        // two close centroids comes first.
        std::stable_sort(list.begin(), list.end(),
            [](const CFeaturePoint& a, const CFeaturePoint& b) { return a.Response > b.Response; });
        lists.push_back(list);
    }
    std::vector<std::int64_t> counts;
    std::vector<std::pair<double, std::size_t>> byResponse;
    std::int64_t pairs = 0;
    for(std::size_t i = 0; i < lists.size(); ++i) {
        const auto k = static_cast<std::int64_t>(lists[i].size());
        counts.push_back(k);
        // Lists of 0 or 1 neighbours contribute no pairs.
        pairs += k * (k - 1) / 2;
        for(const CFeaturePoint& q : lists[i]) {
            // A neighbour shared by several central points is entered once for each, tied to the
            // list it would leave.
            byResponse.emplace_back(q.Response, i);
        }
    }
    std::stable_sort(byResponse.begin(), byResponse.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // With no cap in force the threshold stays 0, and the cut below still removes neighbours whose
    // response is 0 or less.
    double threshold = 0;
    for(std::size_t next = 0; pairs > s.MaxPairsCount && next < byResponse.size(); ++next) {
        threshold = byResponse[next].first;
        // Taking one neighbour from a list of k loses its pairs with the other k - 1: from 4 to 3
        // the pairs go from 6 to 3. The count must be lowered after this, not before.
        pairs -= counts[byResponse[next].second] - 1;
        --counts[byResponse[next].second];
    }
    for(std::size_t i = 0; i < lists.size(); ++i) {
        std::vector<CFeaturePoint>& list = lists[i];
        // Neighbours equal to the threshold go as well, so the result can fall well below the cap.
        // Four neighbours of equal response under a cap of 3 need only one removal by the count,
        // yet the cut takes all four.
        while(!list.empty() && list.back().Response <= threshold) {
            list.pop_back();
        }
        const CFeaturePoint& p = central[static_cast<int>(i)];
        // Started afresh for each central point: triples of different central points are not
        // compared with each other.
        std::vector<Image::CFloatPoint> centroids;
        for(std::size_t a = 0; a < list.size(); ++a) {
            for(std::size_t b = a + 1; b < list.size(); ++b) {
                // Copies, because the swap below must not reorder the list that the loops are
                // still walking.
                CFeaturePoint qa = list[a];
                CFeaturePoint qb = list[b];
                const Image::CFloatPoint centroid{(p.Position.x + qa.Position.x + qb.Position.x) / 3,
                    (p.Position.y + qa.Position.y + qb.Position.y) / 3};
                if(std::any_of(centroids.begin(), centroids.end(), [&](const Image::CFloatPoint& c) {
                       return (c.x - centroid.x) * (c.x - centroid.x) + (c.y - centroid.y) * (c.y - centroid.y) < 4;
                   })) {
                    continue;
                }
                // Recorded only for a pair that is kept, so a skipped pair does not block later
                // ones near it.
                centroids.push_back(centroid);
                const double da = distance(p, qa);
                const double db = distance(p, qb);
                // Nearly equal distances make a poor basis for order, as a small shift could turn
                // them round, so the side on which the neighbours lie decides. A product of 0,
                // with the points on one line, leaves the stronger first.
                if(std::abs(da - db) < 10) {
                    if((qa.Position.x - p.Position.x) * (qb.Position.y - p.Position.y) -
                           (qb.Position.x - p.Position.x) * (qa.Position.y - p.Position.y) <
                       0) {
                        std::swap(qa, qb);
                    }
                } else if(da > db) {
                    std::swap(qa, qb);
                }
                triples.push_back({p, qa, qb});
            }
        }
    }
    return triples;
}

// Exact comparison without tolerance: triples are expected to carry the detected points unchanged.
bool samePoint(const CFeaturePoint& a, const CFeaturePoint& b)
{
    return a.Position.x == b.Position.x && a.Position.y == b.Position.y && a.Size == b.Size &&
           a.Response == b.Response && a.Angle == b.Angle;
}

// The first triple where the two lists differ, or "" when they agree.
std::string firstDifference(const std::vector<CTARFTriple>& ours, const std::vector<CTARFTriple>& expected)
{
    // Compares the common length first, so a differing triple is named by its index even when the
    // counts differ too.
    for(std::size_t i = 0; i < std::min(ours.size(), expected.size()); ++i) {
        if(!samePoint(ours[i].Central, expected[i].Central) || !samePoint(ours[i].First, expected[i].First) ||
            !samePoint(ours[i].Second, expected[i].Second)) {
            return "triple " + std::to_string(i);
        }
    }
    return ours.size() == expected.size() ? std::string()
                                          : std::to_string(ours.size()) + " triples instead of " +
                                                std::to_string(expected.size());
}

CArray<CFeaturePoint> detected(const char16_t* extractorName, Image::IFeaturesDetectorParams* params, Image::IImage* image)
{
    const auto extractor = BObj::CreateObject<Image::IFeaturesExtractor>(extractorName);
    extractor->SetImage(image, nullptr);
    CArray<CFeaturePoint> points;
    // Detection only; building triples needs no descriptors.
    extractor->DetectFeaturePoints(params, points);
    return points;
}

// The points of the TARF extractor's detectors on photograph-like pictures:
// SIFT's central points (of many sizes, with their sub-pixel positions) and
// BRISK's neighbours (few sizes, integer responses, so equal weights occur).
TEST(TARFTriples, DetectedPointsGiveTheTriplesOfTheFullSearch)
{
    const struct {
        unsigned Seed;
        int Width;
        int Height;
        int Shapes;
    } pictures[] = {{5, 420, 300, 150}, {9, 300, 260, 40}, {13, 160, 120, 25}};
    for(const auto& picture : pictures) {
        const TestSupport::CTexturedScene scene(picture.Seed, picture.Width, picture.Height, picture.Shapes);
        const CPtr<Image::IImage> image = TestSupport::RenderScene(scene, picture.Width, picture.Height,
            [](double x, double y) { return TestSupport::CScenePoint{x, y}; });
        const auto sift = BObj::CreateObject<Image::ISIFTDetectorParams>(u"Image.Analysis.SIFTDetectorParams");
        sift->SetMaxPointsCount(1000);
        sift->SetContrastThreshold(0.01);
        const auto brisk = BObj::CreateObject<Image::IBriskDetectorParams>(u"Image.Analysis.BRISKDetectorParams");
        brisk->SetMaxPointsCount(-1);
        brisk->SetMaxDetectedPointsCount(-1);
        brisk->SetThreshold(5);
        const CArray<CFeaturePoint> central = detected(u"Image.Analysis.SIFTFeaturesExtractor", sift.Ptr(), image.Ptr());
        const CArray<CFeaturePoint> neighbours =
            detected(u"Image.Analysis.BRISKFeaturesExtractor", brisk.Ptr(), image.Ptr());
        // Guards against pictures too poor in points to exercise the search.
        ASSERT_GT(central.Size(), 20) << picture.Width;
        ASSERT_GT(neighbours.Size(), central.Size()) << picture.Width;
        for(const int maxPairs : {3000, 300}) {
            CTARFTripleSettings s = settings(7, maxPairs);
            // These factors give fractional radii: a central point of size 10 gets r1 of about
            // 53.03 and a reach of 80, and a neighbour of size 12 gets a radius of 15.5.
            s.CentralSupportFactor = 10.60660171508789;
            s.NeighbourSupportFactor = 31.0 / 12.0;
            std::vector<CTARFTriple> ours;
            Image::BuildTARFTriples(central, neighbours, picture.Width, picture.Height, s, ours);
            const std::vector<CTARFTriple> expected =
                referenceTriples(central, neighbours, picture.Width, picture.Height, s);
            // Two empty lists would agree, so the reference has to find something.
            EXPECT_FALSE(expected.empty());
            EXPECT_EQ(firstDifference(ours, expected), "")
                << picture.Width << " x " << picture.Height << ", " << maxPairs << " pairs";
        }
    }
}

// Neighbours on a lattice of whole pixels around central points of sizes
// whose reach is whole: distances exactly at the reach and just inside it,
// and many equal weights (equal responses at equal distances), which keep
// the order the search met them in.
TEST(TARFTriples, LatticeNeighboursAtTheReachAndOfEqualWeights)
{
    std::mt19937 random(17);
    CArray<CFeaturePoint> neighbours;
    for(int y = 1; y < 200; y += 3) {
        for(int x = 2; x < 200; x += 3) {
            // Radii are 2, 3 or 4, so crowding needs a distance below 2 at most, and points 3
            // apart never crowd each other. Responses are 1 or 2, above the cut at 0.
            neighbours.Add(point(x, y, 4 + 2 * static_cast<int>(random() % 3), 1 + static_cast<int>(random() % 2)));
        }
    }
    CArray<CFeaturePoint> central;
    for(int i = 0; i < 40; ++i) {
        // r1 = size / 2 and reach = 1.5 r1: sizes of 4k give reaches of 3k.
        central.Add(point(10 + static_cast<int>(random() % 180), 10 + static_cast<int>(random() % 180),
            4.0 * (2 + static_cast<int>(random() % 12)), 1.0));
    }
    // A limit of 2 leaves at most one pair, and among equal weights the order of meeting picks its
    // members.
    for(const int maxNeighbours : {2, 7}) {
        // The cap cannot act: 40 central points with at most 21 pairs each make 840.
        const CTARFTripleSettings s = settings(maxNeighbours, 100000);
        std::vector<CTARFTriple> ours;
        Image::BuildTARFTriples(central, neighbours, 200, 200, s, ours);
        const std::vector<CTARFTriple> expected = referenceTriples(central, neighbours, 200, 200, s);
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(firstDifference(ours, expected), "") << maxNeighbours << " neighbours";
    }
}

CPtr<Image::IPointDescriptor> descriptor(float value)
{
    CPtr<Image::CPointDescriptor> d(new Image::CPointDescriptor);
    const float values[2] = {value, 0};
    d->SetFloat(values, 2);
    return d;
}

// Points and descriptors are parallel arrays. Each descriptor holds its own index as a value,
// which tells them apart.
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
    // Both triples share p and q2, and each distinct point is collected once.
    ASSERT_EQ(central.Size(), 1);
    ASSERT_EQ(neighbours.Size(), 3);

    // The central extractor split the unoriented point into two orientations.
    CFeaturePoint a = p;
    a.Angle = 0.5;
    CFeaturePoint b = p;
    b.Angle = 2.0;
    CArray<CTARFFeature> features;
    Image::AssembleTARFFeatures(triples, described(CArray<CFeaturePoint>{a, b}), described(neighbours), 2.0, features);
    // Two triples times two orientations. The orientations of one triple come together, so
    // features 0 and 1 belong to the first triple and 2 and 3 to the second.
    ASSERT_EQ(features.Size(), 4);
    EXPECT_EQ(features[0].CentralPointIndex, 0);
    EXPECT_EQ(features[1].CentralPointIndex, 1);
    EXPECT_EQ(features[1].CentralPoint.Point.Angle, 2.0);
    // The factor 2 times half the size of 40.
    EXPECT_EQ(features[0].SupportRadius, 40.0);
    EXPECT_EQ(features[0].FirstNeighbourIndex, 0);
    EXPECT_EQ(features[0].SecondNeighbourIndex, 1);
    EXPECT_EQ(features[2].FirstNeighbourIndex, 1);
    EXPECT_EQ(features[0].FirstNeighbour.Descriptor, features[1].FirstNeighbour.Descriptor) << "shared, not copied";

    // A neighbour dropped by its extractor takes its triples with it.
    Image::AssembleTARFFeatures(triples, described(central), described(CArray<CFeaturePoint>{q1, q2}), 2.0, features);
    // The array held 4 features before the call, so assembly replaces its contents instead of
    // adding to them. Only the triple without q3 remains.
    EXPECT_EQ(features.Size(), 1);

    // An oriented central point whose angle changed gives nothing.
    CFeaturePoint oriented = p;
    oriented.Angle = 1.0;
    CFeaturePoint turned = p;
    turned.Angle = 1.5;
    // A point that already has an angle is matched by it as well as by position, so 1.0 does not
    // find 1.5 at the same place.
    Image::AssembleTARFFeatures(std::vector<CTARFTriple>{{oriented, q1, q2}}, described(CArray<CFeaturePoint>{turned}),
        described(neighbours), 2.0, features);
    EXPECT_EQ(features.Size(), 0);

    // Two described neighbours at one place, or counts that differ, are internal errors.
    EXPECT_EQ(InternalErrorSource([&] {
                  // With q1 listed twice, its position no longer names a single index.
                  Image::AssembleTARFFeatures(triples, described(central), described(CArray<CFeaturePoint>{q1, q1}),
                                              2.0, features);
              }),
              "TARFFeaturesExtractor");
    CDescribedPoints short_ = described(central);
    // Leaves one point with no descriptor to go with it.
    short_.Descriptors.DeleteAll();
    EXPECT_EQ(InternalErrorSource(
                  [&] { Image::AssembleTARFFeatures(triples, short_, described(neighbours), 2.0, features); }),
              "TARFFeaturesExtractor");
}

} // namespace
