// Line models of the lines tracker and their agglomerative merging.
#include "support/ErrorChecks.h"
#include "textdetect/LineModel.h"
#include "regions/RegionObjects.h"
#include <gtest/gtest.h>

using namespace Image;

namespace {

BObj::CPtr<IRegion> Interval(int left, int right)
{
    BObj::CPtr<IRegion> region = CreateEmptyRegion();
    region->SetRect(BObj::CRect(left, 0, right, 1));
    return region;
}

CFixedSizeVector Vector(std::initializer_list<double> values)
{
    CFixedSizeVector vector(static_cast<int>(values.size()));
    int i = 0;
    for(const double value : values) {
        vector[i++] = value;
    }
    return vector;
}

// A model of one fragment with the cumulative profile as given.
CLineModel Model(std::initializer_list<double> cumulative, int left, int right, double height = 10, double weight = 100)
{
    CLineModel model;
    model.Profile = Vector(cumulative);
    model.Extent = Interval(left, right);
    model.Fragments = {0};
    model.Centroid = CFPoint((left + right) / 2.0, 0);
    model.MeanHeight = height;
    model.Weight = weight;
    return model;
}

CLinesTrackerTextFragment Fragment(int left, int top, int right, int bottom)
{
    CLinesTrackerTextFragment fragment;
    const BObj::CPoint corners[] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    fragment.Quadrangle = Zentrope::Geometry::CPolygon(corners, 4);
    fragment.Length = right - left;
    fragment.Height = bottom - top;
    return fragment;
}

std::vector<std::vector<int>> Lists(const BObj::CArray<BObj::CArray<int>>& lists)
{
    std::vector<std::vector<int>> result;
    for(const auto& list : lists) {
        result.emplace_back(list.begin(), list.end());
    }
    return result;
}

using TGroups = std::vector<std::vector<int>>;

TGroups Cluster(double threshold, BObj::CArray<CLineModel>& models, bool penalty = false)
{
    return Lists(ClusterLineModels(CLineMergeSettings{threshold, penalty}, models));
}

} // namespace

TEST(LineModelTest, ModelProfileIsCumulativeAndScaledToOne)
{
    const CLinesTrackerTextFragments fragments = {Fragment(0, 0, 40, 10), Fragment(40, 0, 60, 20)};
    const CLineModel model = MakeLineModel(Vector({1, 2, 1}), *Interval(0, 60), {0, 1}, fragments);
    EXPECT_EQ(0.25, model.Profile[0]);
    EXPECT_EQ(0.75, model.Profile[1]);
    EXPECT_EQ(1.0, model.Profile[2]);
    EXPECT_EQ(15, model.MeanHeight);
    EXPECT_EQ(800, model.Weight);
    // Centres (20, 5) and (50, 10), both of weight 400.
    EXPECT_DOUBLE_EQ(35, model.Centroid.x);
    EXPECT_DOUBLE_EQ(7.5, model.Centroid.y);

    // A total below 1 is not scaled up.
    const CLineModel small = MakeLineModel(Vector({0.2, 0.3}), *Interval(0, 60), {0}, fragments);
    EXPECT_DOUBLE_EQ(0.2, small.Profile[0]);
    EXPECT_DOUBLE_EQ(0.5, small.Profile[1]);
}

TEST(LineModelTest, FragmentsWithoutAreaGiveASoundModel)
{
    // Flat fragments: no weighted centroid; the plain mean of the centres
    // stands in, and two such models merge by their fragment counts.
    const CLinesTrackerTextFragments fragments = {Fragment(0, 5, 20, 5), Fragment(30, 5, 50, 5),
                                                  Fragment(60, 5, 80, 5)};
    BObj::CArray<CLineModel> models;
    models.Add(MakeLineModel(Vector({0, 0}), *Interval(0, 51), {0, 1}, fragments));
    models.Add(MakeLineModel(Vector({0, 0}), *Interval(60, 81), {2}, fragments));
    EXPECT_EQ(0, models[0].Weight);
    EXPECT_DOUBLE_EQ(25, models[0].Centroid.x);
    EXPECT_DOUBLE_EQ(5, models[0].Centroid.y);
    EXPECT_EQ((TGroups{{0, 1}}), Cluster(0.1, models));
    ASSERT_EQ(1, models.Size());
    EXPECT_DOUBLE_EQ((25.0 * 2 + 70) / 3, models[0].Centroid.x);
    EXPECT_EQ(0, models[0].Weight);
    EXPECT_EQ(3, models[0].Fragments.Size());
}

TEST(LineModelTest, BuildLineModelsSumsRowsAndSpansTheExtent)
{
    CLinesTrackerFragmentGroup group;
    group.Fragments = {Fragment(0, 0, 40, 10), Fragment(50, 0, 90, 10), Fragment(0, 30, 40, 40)};
    const CLinesTrackerProfiles profiles = {Vector({2, 0, 0}), Vector({2, 0, 0}), Vector({0, 0, 3})};
    const BObj::CArray<CLineModel> models =
        BuildLineModels(group, Zentrope::Geometry::CFloatVector(1, 0), profiles, {{0, 1}, {2}});
    ASSERT_EQ(2, models.Size());
    EXPECT_EQ(1.0, models[0].Profile[0]);
    EXPECT_EQ(0.0, models[1].Profile[1]);
    // Projections 0..40 and 50..90, each hi + 1 exclusive.
    EXPECT_EQ(82, models[0].Extent->GetArea());
    EXPECT_EQ(BObj::CRect(0, 0, 91, 1), models[0].Extent->GetBoundingRect());
    EXPECT_EQ((std::vector<int>{0, 1}), std::vector<int>(models[0].Fragments.begin(), models[0].Fragments.end()));
    // Profiles not one per fragment.
    const CLinesTrackerProfiles two = {Vector({2, 0, 0}), Vector({2, 0, 0})};
    EXPECT_NE("", TestSupport::InternalErrorSource(
                      [&] { BuildLineModels(group, Zentrope::Geometry::CFloatVector(1, 0), two, {{0}}); }));
}

TEST(LineModelTest, DistanceIsTheLargestBinDifferenceWithItsPenalty)
{
    const CLineModel a = Model({0.1, 0.5, 1}, 0, 100);
    const CLineModel b = Model({0.3, 0.6, 1}, 100, 200);
    EXPECT_DOUBLE_EQ(0.2, GetLineDistance(a, b, {1.0, false}, 0, 3));
    EXPECT_DOUBLE_EQ(0.1, GetLineDistance(a, b, {1.0, false}, 1, 3));
    // Returned as soon as it passes the threshold, penalty or not.
    EXPECT_DOUBLE_EQ(0.2, GetLineDistance(a, b, {0.1, true}, 0, 3));
    // Neighbours: centroids 100 apart, widths 100 + 100: no penalty.
    EXPECT_DOUBLE_EQ(0.2, GetLineDistance(a, b, {1.0, true}, 0, 3));
    // 600 apart: (600 / 120)^2 = 25; heights 10 and 30 add (20 / 40) + 1.
    const CLineModel far = Model({0.3, 0.6, 1}, 600, 700, 30);
    EXPECT_DOUBLE_EQ(0.2 * 25 * 1.5, GetLineDistance(a, far, {1.0, true}, 0, 3));
}

TEST(LineModelTest, OverlapAboveFivePercentBlocksAMerge)
{
    const struct {
        int left;
        bool merged;
    } cases[] = {{100, true}, {96, true}, {90, true}, {89, false}, {50, false}};
    for(const auto& c : cases) {
        // [0, 100) and [left, 200): intersection over union (100 - left) / 200.
        BObj::CArray<CLineModel> models;
        models.Add(Model({0.5, 1}, 0, 100));
        models.Add(Model({0.5, 1}, c.left, 200));
        EXPECT_EQ((c.merged ? TGroups{{0, 1}} : TGroups{{0}, {1}}), Cluster(0.1, models)) << c.left;
    }
}

TEST(LineModelTest, BlockedPairIsTriedAgainAfterAMerge)
{
    // 0 and 1 match exactly but overlap by 10 of 110; once 1 has merged with
    // 2 the overlap is 10 of 400 and 0 joins.
    BObj::CArray<CLineModel> models;
    models.Add(Model({0.5, 1}, 0, 100));
    models.Add(Model({0.505, 1}, 90, 110));
    models.Add(Model({0.515, 1}, 110, 400));
    EXPECT_EQ((TGroups{{0, 1, 2}}), Cluster(0.1, models));
    ASSERT_EQ(1, models.Size());
    EXPECT_EQ(BObj::CRect(0, 0, 400, 1), models[0].Extent->GetBoundingRect());
    EXPECT_EQ(300, models[0].Weight);
}

TEST(LineModelTest, EqualDistancesMergeInRowOrder)
{
    // d(0, 1) = d(1, 2) = 0.25; 0 and 2 overlap, so only the first merge happens.
    BObj::CArray<CLineModel> models;
    models.Add(Model({0.25, 1}, 0, 100));
    models.Add(Model({0.5, 1}, 100, 200));
    models.Add(Model({0.75, 1}, 0, 100));
    EXPECT_EQ((TGroups{{0, 1}, {2}}), Cluster(0.3, models));
    ASSERT_EQ(2, models.Size());
    EXPECT_EQ(0.375, models[0].Profile[0]);
}

TEST(LineModelTest, MergingStopsAboveTheThreshold)
{
    BObj::CArray<CLineModel> models;
    models.Add(Model({0.125, 1}, 0, 100));
    models.Add(Model({0.5, 1}, 100, 200));
    models.Add(Model({0.875, 1}, 200, 300));
    EXPECT_EQ((TGroups{{0}, {1}, {2}}), Cluster(0.3, models));
    // After 0 and 1 merge (0.3125), 2 is 0.5625 away.
    EXPECT_EQ((TGroups{{0, 1}, {2}}), Cluster(0.5, models));

    BObj::CArray<CLineModel> one;
    one.Add(Model({0.1, 1}, 0, 100));
    EXPECT_EQ((TGroups{{0}}), Cluster(0.3, one));
    BObj::CArray<CLineModel> none;
    EXPECT_TRUE(Cluster(0.3, none).empty());
}

TEST(LineModelTest, PenaltyKeepsFarModelsApart)
{
    BObj::CArray<CLineModel> models;
    models.Add(Model({0.5, 1}, 0, 100));
    models.Add(Model({0.55, 1}, 1000, 1100));
    BObj::CArray<CLineModel> copies = models;
    EXPECT_EQ((TGroups{{0, 1}}), Cluster(0.1, models, false));
    EXPECT_EQ((TGroups{{0}, {1}}), Cluster(0.1, copies, true));
}

TEST(LineModelTest, SparseProfileIsCumulativeAndScaledLikeTheDenseOne)
{
    // Zero before bin 2, 1 2 1 from it, zero after: prefix sums 1 3 4 over 4.
    CLinesTrackerProfile profile(6, 2, {1, 2, 1}, 0);
    profile.MakeCumulative();
    const double expected[] = {0, 0, 0.25, 0.75, 1, 1};
    for(int i = 0; i < 6; ++i) {
        EXPECT_EQ(expected[i], profile[i]) << "bin " << i;
    }
    // A total below 1 is kept, also after the span.
    CLinesTrackerProfile small(4, 1, {0.25, 0.25}, 0);
    small.MakeCumulative();
    EXPECT_EQ(0.0, small[0]);
    EXPECT_EQ(0.25, small[1]);
    EXPECT_EQ(0.5, small[2]);
    EXPECT_EQ(0.5, small[3]);
}

TEST(LineModelTest, SparseProfilesAddAndBlendOverTheUnionOfTheirSpans)
{
    // [0.5, 1, 1, 1, 1] and [0, 0, 0, 0.25, 1].
    const CLinesTrackerProfile a(5, 0, {0.5}, 1);
    const CLinesTrackerProfile b(5, 3, {0.25}, 1);
    const CLinesTrackerProfile blended = CLinesTrackerProfile::Blend(a, 1, b, 3);
    const double expected[] = {0.125, 0.25, 0.25, 0.4375, 1};
    for(int i = 0; i < 5; ++i) {
        EXPECT_EQ(expected[i], blended[i]) << "bin " << i;
    }
    CLinesTrackerProfile sum(5, 1, {2}, 0);
    sum += CLinesTrackerProfile(5, 3, {1, 4}, 0);
    const double sums[] = {0, 2, 0, 1, 4};
    for(int i = 0; i < 5; ++i) {
        EXPECT_EQ(sums[i], sum[i]) << "bin " << i;
    }
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { sum += CLinesTrackerProfile(4); }));
    EXPECT_NE("", TestSupport::InternalErrorSource([] { CLinesTrackerProfile(3, 2, {1, 1}, 0); }));
}

TEST(LineModelTest, DistanceOfSparseProfilesCoversTheBinsBetweenTheirSpans)
{
    // Lines at bins 10 and 80 of 100: between them one profile has ended at
    // 1 and the other not started, so the distance is 1.
    CLineModel a = Model({0}, 0, 10);
    a.Profile = CLinesTrackerProfile(100, 10, {0.5}, 1);
    CLineModel b = Model({0}, 50, 60);
    b.Profile = CLinesTrackerProfile(100, 80, {0.5}, 1);
    EXPECT_EQ(1.0, GetLineDistance(a, b, {2.0, false}, 0, 100));
    // The first bin past the threshold ends the search with its distance.
    EXPECT_EQ(0.5, GetLineDistance(a, b, {0.4, false}, 0, 100));
    // Within the bins before both spans the profiles agree.
    EXPECT_EQ(0.0, GetLineDistance(a, b, {2.0, false}, 0, 10));
    // From bin 81 both have ended.
    EXPECT_EQ(0.0, GetLineDistance(a, b, {2.0, false}, 81, 100));
    EXPECT_EQ(0.5, GetLineDistance(a, b, {2.0, false}, 80, 100));
}
