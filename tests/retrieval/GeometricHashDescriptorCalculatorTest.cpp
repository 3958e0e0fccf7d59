#include "retrieval/GeometricHashDescriptorCalculator.h"
#include "math/XorShiftRandom.h"
#include "support/ErrorChecks.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"
#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

using BObj::CArray;
using BObj::CPoint;
using Image::CGeometricHashDescriptor;
using Image::CGeometricHashParams;
using Image::IGeometricHashDescriptorCalculator;
using TKey = std::vector<BObj::BYTE>;

CArray<CFeaturePoint> featurePointsAt(const std::vector<std::pair<double, double>>& positions)
{
    CArray<CFeaturePoint> points;
    for(const auto& [x, y] : positions) {
        CFeaturePoint point;
        point.Position = Image::CFloatPoint{x, y};
        points.Add(point);
    }
    return points;
}

CArray<CFeaturePoint> featurePoints(const std::vector<CPoint>& positions)
{
    std::vector<std::pair<double, double>> doubles;
    for(const CPoint& p : positions) {
        doubles.emplace_back(p.x, p.y);
    }
    return featurePointsAt(doubles);
}

BObj::CPtr<IGeometricHashDescriptorCalculator> calculator()
{
    return BObj::CreateObject<IGeometricHashDescriptorCalculator>(u"Image.Analysis.GeometricHashDescriptorCalculator");
}

CGeometricHashParams params(int kind, int n, int m, int step)
{
    CGeometricHashParams p;
    p.Kind = kind;
    p.NeighboursCount = n;
    p.SubsetSize = m;
    p.Step = step;
    return p;
}

struct CDescribed {
    CPoint Centre;
    std::vector<TKey> Keys;
    friend bool operator==(const CDescribed&, const CDescribed&) = default;
};

std::ostream& operator<<(std::ostream& out, const CDescribed& d)
{
    out << "(" << d.Centre.x << ", " << d.Centre.y << "):";
    for(const TKey& key : d.Keys) {
        out << " [";
        for(const BObj::BYTE b : key) {
            out << " " << std::hex << static_cast<int>(b) << std::dec;
        }
        out << " ]";
    }
    return out;
}

std::vector<CDescribed> describe(IGeometricHashDescriptorCalculator& calc, const CGeometricHashParams& p)
{
    CArray<CGeometricHashDescriptor> descriptors;
    calc.CalculateDescriptors(p, descriptors);
    std::vector<CDescribed> described;
    for(const CGeometricHashDescriptor& d : descriptors) {
        CDescribed one{d.Centre, {}};
        for(const CArray<BObj::BYTE>& key : d.Keys) {
            one.Keys.emplace_back(key.begin(), key.end());
        }
        described.push_back(one);
    }
    return described;
}

std::vector<CDescribed> describe(const std::vector<CPoint>& points, const CGeometricHashParams& p)
{
    const auto calc = calculator();
    calc->SetPoints(featurePoints(points));
    return describe(*calc, p);
}

// Distinct points far enough apart that equal distances are rare.
std::vector<CPoint> scatteredPoints(int count, BObj::UINT64 seed)
{
    Image::CXorShiftRandom random(seed);
    std::vector<CPoint> points;
    for(int i = 0; i < count; ++i) {
        const int x = random.NextInt(0, 3000);
        const int y = random.NextInt(0, 3000);
        points.emplace_back(x, y);
    }
    return points;
}

} // namespace

TEST(GeometricHashDescriptorCalculator, LevelsAndCodes)
{
    const struct {
        double Value;
        int Level;
    } levels[] = {{0, 0},     {14.9, 14},
                  {15, 15},   {16, 15},
                  {127, 15},  {128, -128},
                  {255, -1},  {256, 0},
                  {300, 15},  {-1, -1},
                  {-0.5, 0},  {1e10, 0},
                  {-1e10, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}};
    for(const auto& c : levels) {
        EXPECT_EQ(c.Level, Image::GeometricHashLevel(c.Value)) << c.Value;
    }
    // The code is not the level in base 2: it marks which single bit, if any, the level is.
    const int codes[16] = {0xF, 0x1, 0x2, 0, 0x4, 0, 0, 0, 0x8, 0, 0, 0, 0, 0, 0, 0};
    for(int level = 0; level < 16; ++level) {
        EXPECT_EQ(codes[level], Image::GeometricHashCode(level)) << level;
    }
    EXPECT_EQ(0, Image::GeometricHashCode(-1));
    EXPECT_EQ(0, Image::GeometricHashCode(-128));
}

// With N = M = 2 every key is one byte holding the code of one pair of neighbours.
TEST(GeometricHashDescriptorCalculator, AngleKindOnSmallLayouts)
{
    struct CCase {
        const char* Name;
        std::vector<CPoint> Points;
        std::vector<CDescribed> Expected;
    };
    const CCase cases[] = {
        // The ends see both others on one side (angle 0, code 0xF); the middle
        // sees them opposite at equal distance (angle 180, q = 16, level 15).
        {"three on a line", {{0, 0}, {10, 0}, {20, 0}}, {{{0, 0}, {{0x0F}}}, {{10, 0}, {{0x00}}}, {{20, 0}, {{0x0F}}}}},
        // A right angle with equal arms: v = 90, q = 8. At the other corners
        // 45 degrees weighted by 10 / sqrt(200): v = 31.8, q = 2.
        {"right angle", {{0, 0}, {10, 0}, {0, 10}}, {{{0, 0}, {{0x08}}}, {{10, 0}, {{0x02}}}, {{0, 10}, {{0x02}}}}},
        // The duplicate is a neighbour at distance 0, so v = 0 for its tuple.
        {"a duplicate", {{0, 0}, {0, 0}, {30, 0}}, {{{0, 0}, {{0x0F}}}, {{0, 0}, {{0x0F}}}, {{30, 0}, {{0x0F}}}}},
    };
    for(const CCase& c : cases) {
        EXPECT_EQ(c.Expected, describe(c.Points, params(1, 2, 2, 1))) << c.Name;
    }
}

TEST(GeometricHashDescriptorCalculator, AreaKindOfCollinearPointsGivesZero)
{
    // Every triangle of points on one line has area 0: v = 0, code 0xF; one
    // subset of five, one tuple, one code in the low half of one byte.
    const std::vector<CDescribed> described =
        describe({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}, {50, 0}}, params(0, 5, 5, 10));
    ASSERT_EQ(6u, described.size());
    for(const CDescribed& d : described) {
        EXPECT_EQ((std::vector<TKey>{{0x0F}}), d.Keys) << d;
    }
}

// Neighbours are searched in squares of 10 to 100 steps; a point needs N
// others inside one of them.
TEST(GeometricHashDescriptorCalculator, PointsWithoutEnoughNeighboursGetNoDescriptor)
{
    const std::vector<CPoint> cluster{{0, 0}, {5, 0}, {0, 5}, {5, 5}, {500, 500}};
    struct CCase {
        const char* Name;
        std::vector<CPoint> Points;
        int NeighboursCount;
        std::vector<CPoint> Described;
    } cases[] = {
        {"N as many as the points", {{0, 0}, {5, 0}, {0, 5}}, 3, {}},
        {"N one less, but a point beyond the largest square", cluster, 4, {}},
        {"the far point alone has too few", cluster, 3, {{0, 0}, {5, 0}, {0, 5}, {5, 5}}},
    };
    for(const CCase& c : cases) {
        const auto calc = calculator();
        calc->SetPoints(featurePoints(c.Points));
        CArray<CGeometricHashDescriptor> descriptors;
        descriptors.SetSize(1);
        EXPECT_EQ(static_cast<int>(c.Points.size()),
                  calc->CalculateDescriptors(params(1, c.NeighboursCount, 2, 1), descriptors))
            << c.Name;
        // Appended after what the array held.
        ASSERT_EQ(static_cast<int>(c.Described.size()) + 1, descriptors.Size()) << c.Name;
        for(int i = 0; i < static_cast<int>(c.Described.size()); ++i) {
            EXPECT_EQ(c.Described[static_cast<std::size_t>(i)], descriptors[i + 1].Centre) << c.Name;
            EXPECT_EQ(c.NeighboursCount * (c.NeighboursCount - 1) / 2, descriptors[i + 1].Keys.Size()) << c.Name;
        }
    }
    const auto empty = calculator();
    CArray<CGeometricHashDescriptor> none;
    EXPECT_EQ(0, empty->CalculateDescriptors(params(1, 7, 6, 4), none));
    EXPECT_TRUE(none.IsEmpty());
}

TEST(GeometricHashDescriptorCalculator, PositionsAreRoundedHalfAwayFromZero)
{
    const auto calc = calculator();
    calc->SetPoints(featurePointsAt({{2.5, -2.5}, {12.49, -0.5}, {-0.49, 9.5}}));
    CArray<CGeometricHashDescriptor> descriptors;
    calc->CalculateDescriptors(params(1, 2, 2, 2), descriptors);
    ASSERT_EQ(3, descriptors.Size());
    EXPECT_EQ(CPoint(3, -3), descriptors[0].Centre);
    EXPECT_EQ(CPoint(12, -1), descriptors[1].Centre);
    EXPECT_EQ(CPoint(0, 10), descriptors[2].Centre);
}

// Kind 1 with N = 7 and M = 6: 7 keys of 15 codes, the last high half empty.
TEST(GeometricHashDescriptorCalculator, KeysHoldOneStringPerSubsetOfPackedCodes)
{
    const std::vector<CDescribed> described = describe(scatteredPoints(60, 3), params(1, 7, 6, 40));
    ASSERT_FALSE(described.empty());
    bool someHighHalves = false;
    for(const CDescribed& d : described) {
        ASSERT_EQ(7u, d.Keys.size());
        for(const TKey& key : d.Keys) {
            ASSERT_EQ(8u, key.size());
            EXPECT_EQ(0, key[7] >> 4);
            someHighHalves = someHighHalves || (key[0] >> 4) != 0;
        }
    }
    EXPECT_TRUE(someHighHalves);
}

// The same layout moved, scaled (with the step), turned by a right angle or
// mirrored gives the same keys at the corresponding points.
TEST(GeometricHashDescriptorCalculator, KeysDoNotChangeWithTheLayoutsPlace)
{
    const std::vector<CPoint> original = scatteredPoints(80, 17);
    struct CTransform {
        const char* Name;
        int Scale;
        std::function<CPoint(const CPoint&)> Map;
    };
    const CTransform transforms[] = {
        {"shifted", 1, [](const CPoint& p) { return CPoint(p.x - 1234, p.y + 77); }},
        {"scaled by 3", 3, [](const CPoint& p) { return CPoint(3 * p.x, 3 * p.y); }},
        // Squared distances and doubled areas beyond the 32-bit range.
        {"scaled by 200", 200, [](const CPoint& p) { return CPoint(200 * p.x, 200 * p.y); }},
        {"turned", 1, [](const CPoint& p) { return CPoint(-p.y, p.x); }},
        {"mirrored", 1, [](const CPoint& p) { return CPoint(-p.x, p.y); }},
    };
    for(const int kind : {0, 1}) {
        const CGeometricHashParams p = params(kind, 7, 6, 30);
        const std::vector<CDescribed> expected = describe(original, p);
        ASSERT_GT(expected.size(), 40u);
        for(const CTransform& t : transforms) {
            std::vector<CPoint> moved;
            for(const CPoint& point : original) {
                moved.push_back(t.Map(point));
            }
            CGeometricHashParams scaled = p;
            scaled.Step *= t.Scale;
            const std::vector<CDescribed> got = describe(moved, scaled);
            ASSERT_EQ(expected.size(), got.size()) << t.Name << " kind " << kind;
            for(std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(t.Map(expected[i].Centre), got[i].Centre) << t.Name;
                EXPECT_EQ(expected[i].Keys, got[i].Keys) << t.Name << " kind " << kind << " point " << i;
            }
        }
    }
}

// The tree is rebuilt with the generator carried on, so its shape changes;
// equally distant neighbours are ordered by the layout alone, so the keys do not.
TEST(GeometricHashDescriptorCalculator, ResettingThePointsGivesTheSameKeysOnAGrid)
{
    std::vector<CPoint> grid;
    for(int y = 0; y < 8; ++y) {
        for(int x = 0; x < 8; ++x) {
            grid.emplace_back(10 * x, 10 * y);
        }
    }
    const auto calc = calculator();
    calc->SetPoints(featurePoints(grid));
    const std::vector<CDescribed> first = describe(*calc, params(1, 7, 6, 2));
    ASSERT_EQ(grid.size(), first.size());
    for(int again = 0; again < 3; ++again) {
        calc->SetPoints(featurePoints(grid));
        EXPECT_EQ(first, describe(*calc, params(1, 7, 6, 2)));
    }
}

TEST(GeometricHashDescriptorCalculator, BrokenParametersAreInternalErrors)
{
    const auto calc = calculator();
    calc->SetPoints(featurePoints(scatteredPoints(20, 5)));
    const CGeometricHashParams broken[] = {
        params(2, 7, 6, 4),   // no such kind
        params(1, 5, 6, 4),   // M > N
        params(0, 7, 4, 4),   // five points need M >= 5
        params(1, 7, 1, 4),   // two points need M >= 2
        params(1, 7, 6, 0),   // no step
        params(1, 60, 30, 4), // C(60, 30) strings
    };
    for(const CGeometricHashParams& p : broken) {
        CArray<CGeometricHashDescriptor> descriptors;
        EXPECT_NE("", TestSupport::InternalErrorSource([&] { calc->CalculateDescriptors(p, descriptors); }))
            << p.Kind << " " << p.NeighboursCount << " " << p.SubsetSize << " " << p.Step;
    }
    EXPECT_NE("", TestSupport::InternalErrorSource([&] {
                  calc->SetPoints(featurePointsAt({{std::numeric_limits<double>::quiet_NaN(), 0.0}}));
              }));
    // The calculator has no archive form.
    EXPECT_NE("", TestSupport::InternalErrorSource([&] {
                  BObj::CMemoryFile file;
                  BObj::CArchive archive(file, BObj::CArchive::Storing);
                  calc->Serialize(archive);
              }));
}
