/*
 * Runs the whole path from template to found corners. The template is photographed under four
 * known warps, the builder makes a pattern from the template and these samples, and the finder
 * looks for that pattern in further photographs whose true corners are known. The costly part,
 * rendering and building, happens once in a fixture that the tests share and must not change. The
 * remaining tests cover refused calls, blank input and the helper functions for hit counts and
 * duplicates.
 */
#include "ArchiveBytes.h"
#include "OfficialDocumentImages.h"
#include "logos/OfficialDocumentFinder.h"
#include "logos/OfficialDocumentPatternBuilder.h"
#include "logos/OfficialDocumentTools.h"
#include "features/PointDescriptor.h"
#include "support/ErrorChecks.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <limits>
#include <opencv2/imgproc.hpp>

namespace {

using LogosTest::CDocumentPhoto;

using TCorners = std::array<cv::Point2d, 4>;

// Photographs of the template as the tests take them: a slight perspective,
// turned and scaled, on a 1100 x 850 canvas.
const TCorners SampleCorners[] = {
    {{{110, 90}, {980, 120}, {960, 740}, {95, 700}}},
    {{{60, 150}, {900, 60}, {1010, 680}, {150, 790}}},
    {{{200, 60}, {1040, 170}, {930, 800}, {120, 660}}},
    {{{90, 60}, {1000, 60}, {1030, 760}, {60, 720}}},
};
// Differs from each sample quadrilateral, so the finder is tested on a view that the builder has
// not seen.
const TCorners QueryCorners = {{{140, 110}, {990, 70}, {1020, 690}, {120, 770}}};

// Template has a default initializer, so it is rendered before the constructor body photographs
// it.
struct CSearchFixture {
    cv::Mat Template = LogosTest::RenderDocumentTemplate();
    BObj::CPtr<Image::IOfficialDocumentPattern> Pattern;
    BObj::CArray<BObj::CPtr<Image::IImage>> Samples;
    bool Built = false;

    CSearchFixture()
    {
        for(unsigned i = 0; i < std::size(SampleCorners); ++i) {
            // The seed i + 1 gives each sample its own background and grain; the page is what they
            // have in common.
            Samples.Add(LogosTest::PhotographDocument(Template, SampleCorners[i], cv::Size(1100, 850), 1.0, 4.0, i + 1)
                            .Image);
        }
        const auto builder =
            BObj::CreateObject<Image::IOfficialDocumentPatternBuilder>(Image::OfficialDocumentPatternBuilderClassName);
        // Build has to come before CreatePattern, which raises an internal error otherwise. The
        // result is kept in Built because a fatal gtest assertion cannot be used in a constructor;
        // tests assert it themselves.
        Built = builder->Build(LogosTest::ToImage(Template).Ptr(), Samples, {});
        Pattern = builder->CreatePattern();
    }
};

// Built on the first call and shared from then on. If the constructor throws, for instance because
// no font is found, the static stays uninitialized and the next call tries again.
const CSearchFixture& fixture()
{
    static const CSearchFixture built;
    return built;
}

// Uses a new finder for each call, so no state passes from one search to the next. The result is
// null when the document is not found.
BObj::CPtr<Image::ICropHypothesis> find(const CDocumentPhoto& photo,
    const Image::COfficialDocumentFinderSettings& settings = {})
{
    const auto finder = BObj::CreateObject<Image::IOfficialDocumentFinder>(Image::OfficialDocumentFinderClassName);
    return finder->Find(photo.Image.Ptr(), fixture().Pattern.Ptr(), settings);
}

// Corners are compared index by index, so a page found turned by a quarter fails even if its
// outline fits. The tolerance is in pixels of the photograph.
void expectCorners(const Image::ICropHypothesis& found, const TCorners& expected, double tolerance)
{
    for(int i = 0; i < 4; ++i) {
        const BObj::CPoint corner = found.GetCorner(i);
        EXPECT_NEAR(corner.x, expected[static_cast<std::size_t>(i)].x, tolerance) << i;
        EXPECT_NEAR(corner.y, expected[static_cast<std::size_t>(i)].y, tolerance) << i;
    }
    EXPECT_EQ(found.GetConfidence(), 1.0);
}

TEST(OfficialDocumentSearch, TheBuilderKeepsPointsTheSamplesConfirm)
{
    const CSearchFixture& built = fixture();
    ASSERT_TRUE(built.Built);
    EXPECT_EQ(built.Pattern->GetImageSize(), BObj::CSize(900, 640));
    BObj::CArray<CFeaturePointWithDescriptor> all;
    // The limit of 60000 is meant to take in far more points than the builder keeps, so that `all`
    // can serve as the upper bound below.
    Image::ExtractOfficialDocumentFeatures(LogosTest::ToImage(built.Template).Ptr(), 60000, 0, all);
    const int kept = built.Pattern->GetFeatures().Size();
    EXPECT_GE(kept, 30);
    // Fewer than all points must remain, which shows that the builder does drop some.
    EXPECT_LT(kept, all.Size());
    // Each kept point is found again, where the photograph's transform puts
    // it, in at least one sample.
    std::vector<BObj::CArray<CFeaturePointWithDescriptor>> sampleFeatures;
    for(const auto& sample : built.Samples) {
        sampleFeatures.emplace_back();
        Image::ExtractOfficialDocumentFeatures(sample.Ptr(), 2000, 0, sampleFeatures.back());
    }
    int confirmed = 0;
    for(const CFeaturePointWithDescriptor& point : built.Pattern->GetFeatures()) {
        bool found = false;
        for(std::size_t s = 0; s < sampleFeatures.size() && !found; ++s) {
            // The same corner order as in PhotographDocument, so this recomputes the transform
            // that made the sample.
            const cv::Point2f from[4] = {{0, 0}, {900, 0}, {900, 640}, {0, 640}};
            cv::Point2f to[4];
            for(int i = 0; i < 4; ++i) {
                to[i] = cv::Point2f(static_cast<float>(SampleCorners[s][static_cast<std::size_t>(i)].x),
                    static_cast<float>(SampleCorners[s][static_cast<std::size_t>(i)].y));
            }
            std::vector<cv::Point2d> mapped;
            cv::perspectiveTransform(std::vector<cv::Point2d>{{point.Point.Position.x, point.Point.Position.y}},
                mapped, cv::getPerspectiveTransform(from, to));
            for(const CFeaturePointWithDescriptor& q : sampleFeatures[s]) {
                // Only positions are compared, within 3 pixels of where the template point must
                // fall; descriptors play no part here.
                found = found || std::hypot(q.Point.Position.x - mapped[0].x, q.Point.Position.y - mapped[0].y) < 3.0;
            }
        }
        confirmed += found ? 1 : 0;
    }
    // Not a share but every kept point has to be confirmed.
    EXPECT_EQ(confirmed, kept);
}

TEST(OfficialDocumentSearch, FindsTheDocumentInANewPhotograph)
{
    const CDocumentPhoto photo =
        LogosTest::PhotographDocument(fixture().Template, QueryCorners, cv::Size(1100, 850), 1.0, 4.0, 77);
    const auto found = find(photo);
    ASSERT_NE(found, nullptr);
    expectCorners(*found, QueryCorners, 3.0);
    Image::COfficialDocumentFinderSettings unadjusted;
    // Without the adjustment the model must already meet the same tolerance of 3 pixels.
    unadjusted.AdjustModel = false;
    const auto plain = find(photo, unadjusted);
    ASSERT_NE(plain, nullptr);
    expectCorners(*plain, QueryCorners, 3.0);

    // The same photograph against a pattern without points is not found.
    const BObj::CPtr<Image::COfficialDocumentPatternImpl> empty(
        new Image::COfficialDocumentPatternImpl(Image::OfficialDocumentSIFTFeatures, 900, 640));
    const auto finder = BObj::CreateObject<Image::IOfficialDocumentFinder>(Image::OfficialDocumentFinderClassName);
    // A pattern without points gives a null result, whereas a null pattern is an internal error,
    // as RefusedCalls checks.
    EXPECT_EQ(finder->Find(photo.Image.Ptr(), empty.Ptr(), {}), nullptr);
}

TEST(OfficialDocumentSearch, AStoredPatternFindsTheDocumentAndOneValueOutOfRangeIsRefusedAtLoad)
{
    const CSearchFixture& built = fixture();
    ASSERT_TRUE(built.Built);
    const auto& original = dynamic_cast<const Image::COfficialDocumentPatternImpl&>(*built.Pattern);
    const auto storedOf = [](const Image::COfficialDocumentPatternImpl& p) {
        // Serialize is non-const since it also loads, so the constness of the shared pattern has
        // to be cast away in order to store it.
        return FeaturesTests::StoredBytes(
            [&p](BObj::CArchive& archive) { const_cast<Image::COfficialDocumentPatternImpl&>(p).Serialize(archive); });
    };
    const auto loadedOf = [](const TestSupport::TBytes& bytes) {
        const BObj::CPtr<Image::COfficialDocumentPatternImpl> p(new Image::COfficialDocumentPatternImpl);
        FeaturesTests::LoadBytes(bytes, [&p](BObj::CArchive& archive) { p->Serialize(archive); });
        return p;
    };
    const CDocumentPhoto photo =
        LogosTest::PhotographDocument(built.Template, QueryCorners, cv::Size(1100, 850), 1.0, 4.0, 81);
    const auto finder = BObj::CreateObject<Image::IOfficialDocumentFinder>(Image::OfficialDocumentFinderClassName);
    // The search runs on a pattern that went through the archive, so whatever the finder needs
    // must have been stored.
    const auto reloaded = loadedOf(storedOf(original));
    const auto found = finder->Find(photo.Image.Ptr(), reloaded.Ptr(), {});
    ASSERT_NE(found, nullptr);
    expectCorners(*found, QueryCorners, 3.0);

    // The same pattern with one descriptor value replaced: the finder never
    // sees it, loading refuses it.
    for(const float value : {-1.7e38f, -0.5f, 2.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(value);
        BObj::CArray<CFeaturePointWithDescriptor> features;
        // The copied features still refer to the descriptors of the shared pattern. A changed
        // descriptor is therefore built anew and put in place of the old one; writing into the old
        // one would spoil the fixture for other tests.
        original.GetFeatures().CopyTo(features);
        BObj::CArray<float> values;
        features[3].Descriptor->GetFloatData().CopyTo(values);
        // Feature 3 and value 17 lie inside the arrays, so the load meets the fault after it has
        // read good data. The index needs a pattern of at least four points.
        values[17] = value;
        const BObj::CPtr<Image::CPointDescriptor> damaged(new Image::CPointDescriptor);
        damaged->SetFloat(values.GetPtr(), values.Size());
        features[3].Descriptor = damaged.Ptr();
        Image::COfficialDocumentPatternImpl changed(0, 900, 640);
        changed.SetFeatures(features);
        EXPECT_EQ(FeaturesTests::LoadError(storedOf(changed),
                      [](BObj::CArchive& archive) { Image::COfficialDocumentPatternImpl().Serialize(archive); }),
            BObj::ERR_BAD_ARCHIVE.Identifier());
    }
}

TEST(OfficialDocumentSearch, FindsTheDocumentInALargePhotographThroughHalving)
{
    TCorners large;
    for(int i = 0; i < 4; ++i) {
        // Scales the query corners with the canvas: 1100 x 850 times 1.8 is 1980 x 1530, and the
        // corner (140, 110) moves to (252, 198).
        large[static_cast<std::size_t>(i)] = QueryCorners[static_cast<std::size_t>(i)] * 1.8;
    }
    const CDocumentPhoto photo =
        LogosTest::PhotographDocument(fixture().Template, large, cv::Size(1980, 1530), 1.5, 4.0, 78);
    // Guards the premise of the test: a longer side of 1980 is halved once, to 990.
    EXPECT_EQ(Image::CountWorkingSizeHalvings(1980, 1400), 1);
    const auto found = find(photo);
    ASSERT_NE(found, nullptr);
    // The expected corners are in pixels of the full photograph, so the finder has to scale its
    // result back up after the halving.
    expectCorners(*found, large, 3.0);
}

TEST(OfficialDocumentSearch, AnUnrelatedOrBlankPageIsNotFound)
{
    // Placed exactly like the real document in the other tests, so that only the content of the
    // page differs.
    const CDocumentPhoto unrelated = LogosTest::PhotographDocument(
        LogosTest::RenderUnrelatedPage(), QueryCorners, cv::Size(1100, 850), 1.0, 4.0, 79);
    EXPECT_EQ(find(unrelated), nullptr);
    // The corners only fill the structure; find reads nothing but the image.
    const CDocumentPhoto blank{
        LogosTest::ToImage(cv::Mat(850, 1100, CV_8UC1, cv::Scalar(240))), QueryCorners};
    EXPECT_EQ(find(blank), nullptr);
}

TEST(OfficialDocumentSearch, RefusedCalls)
{
    const auto builder =
        BObj::CreateObject<Image::IOfficialDocumentPatternBuilder>(Image::OfficialDocumentPatternBuilderClassName);
    EXPECT_NE(TestSupport::InternalErrorSource([&] { builder->CreatePattern(); }), "");
    const auto page = LogosTest::ToImage(fixture().Template);
    // An empty list of samples is refused outright, unlike a blank sample, which the next test
    // passes in.
    EXPECT_NE(TestSupport::InternalErrorSource([&] { builder->Build(page.Ptr(), {}, {}); }), "");
    const auto finder = BObj::CreateObject<Image::IOfficialDocumentFinder>(Image::OfficialDocumentFinderClassName);
    EXPECT_NE(TestSupport::InternalErrorSource([&] { finder->Find(page.Ptr(), nullptr, {}); }), "");
}

TEST(OfficialDocumentSearch, ABlankSampleGivesAPatternWithoutPoints)
{
    const auto builder =
        BObj::CreateObject<Image::IOfficialDocumentPatternBuilder>(Image::OfficialDocumentPatternBuilderClassName);
    const BObj::CArray<BObj::CPtr<Image::IImage>> blank{
        LogosTest::ToImage(cv::Mat(600, 800, CV_8UC1, cv::Scalar(240)))};
    // Build reports false, yet CreatePattern may be called afterwards and gives a pattern with the
    // template's size and no points.
    EXPECT_FALSE(builder->Build(LogosTest::ToImage(fixture().Template).Ptr(), blank, {}));
    const auto pattern = builder->CreatePattern();
    EXPECT_EQ(pattern->GetImageSize(), BObj::CSize(900, 640));
    EXPECT_TRUE(pattern->GetFeatures().IsEmpty());
}

TEST(OfficialDocumentSearch, HitCountThresholds)
{
    // A fifth of the highest count, rounded down, fits each case: 4 gives 0.8 and so 0, 9 gives
    // 1.8 and so 1, 10 gives 2. A mean over {5, 5, 0} would give 0.67 and so 0, not the expected
    // 1.
    const std::pair<std::vector<int>, int> cases[] = {
        {{1, 1, 0, 1}, 0}, {{4, 4}, 0}, {{5, 5, 0}, 1}, {{9, 9}, 1}, {{10, 10, 10}, 2}, {{0, 0}, 0}};
    for(const auto& [counts, threshold] : cases) {
        BObj::CArray<int> hits;
        for(int c : counts) {
            hits.Add(c);
        }
        EXPECT_EQ(Image::HitCountThreshold(hits, 0.2), threshold);
    }
}

TEST(OfficialDocumentSearch, MergingDropsTheLaterOfTwoClosePointsWithEqualDescriptors)
{
    // The points share y = 50, so their distance is the difference in x. Only the first descriptor
    // value is set, the rest are zeros.
    const auto at = [](double x, float v) {
        CFeaturePointWithDescriptor f;
        f.Point.Position = Image::CFloatPoint{x, 50};
        float values[128] = {v};
        const BObj::CPtr<Image::CPointDescriptor> d(new Image::CPointDescriptor);
        d->SetFloat(values, 128);
        f.Descriptor = d.Ptr();
        return f;
    };
    // At a distance of 2 the pair merges and at 4 it does not. With descriptors that differ by 1
    // both points stay, even at a distance of 2.
    EXPECT_EQ(Image::MergeDuplicateFeatures({at(100, 1), at(102, 1)}).Size(), 1);
    EXPECT_EQ(Image::MergeDuplicateFeatures({at(100, 1), at(104, 1)}).Size(), 2);
    EXPECT_EQ(Image::MergeDuplicateFeatures({at(100, 1), at(102, 0)}).Size(), 2);
    const auto merged = Image::MergeDuplicateFeatures({at(100, 1), at(102, 1), at(300, 1)});
    ASSERT_EQ(merged.Size(), 2);
    // The earlier point of the pair survives, and the remaining points keep their order.
    EXPECT_EQ(merged[0].Point.Position.x, 100);
    EXPECT_EQ(merged[1].Point.Position.x, 300);
}

} // namespace
