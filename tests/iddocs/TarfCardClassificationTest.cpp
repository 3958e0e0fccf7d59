// The TARF half of the identity-card classifier over the synthetic card
// designs, with the default vocabularies shipped beside the module: learned
// samples are found in turned and scaled views with their corners, only
// among the classes asked for; the working area of images; the stored form.
#include "CardClassifierFixtures.h"
#include "iddocs/TarfCardClassification.h"
#include "features/PointDescriptor.h"
#include "support/ErrorChecks.h"
#include "support/SharedRoots.h"
#include "support/StoredBytes.h"
#include "support/TestImages.h"
#include "modelstore/PatternsManager.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>

namespace {

using BObj::CPtr;
using Image::CIdentityDocumentClassification;
using Image::CIdentityDocumentSample;
using Image::CIdentityDocumentsTARFClassifier;
using namespace IDDocsTests;
using TestSupport::CheckErrorId;
using TestSupport::IntBytes;
using TestSupport::Joined;
using TestSupport::TBytes;

constexpr int CornerTolerance = 6;

// Gives each test the font and a fresh patterns manager, and shares one learned store between the
// tests. Without the font the tests are skipped.
class TarfCardClassificationTest : public testing::Test {
protected:
    std::string font;

    void SetUp() override
    {
        font = TestSupport::FindDejaVuFont();
        if(font.empty()) {
            GTEST_SKIP() << "no DejaVu font";
        }
        // Dropped before the test as well as after it, so that a manager left by earlier code in
        // the same process is not used here.
        Image::ReleaseAnalysisPatternsManager();
    }
    void TearDown() override { Image::ReleaseAnalysisPatternsManager(); }

    // One sample of every design, each its own class.
    static const CIdentityDocumentsTARFClassifier& Learned(const std::string& font)
    {
        // Built by the first call and kept for the whole run, so the samples are learned once. The
        // font of later calls has no effect. The store is const because a change made by one test
        // would reach the others.
        static const CIdentityDocumentsTARFClassifier store = [&] {
            CIdentityDocumentsTARFClassifier learned;
            for(int design = 0; design < CardDesignsCount; ++design) {
                // The class number is the design number, so a test can compare the class found
                // with the design it has drawn. The last argument flags the sample for feature
                // matching.
                learned.AddSamples({CardSample(design, font, true)}, design);
            }
            return learned;
        }();
        return store;
    }

private:
    // As a member it is made before SetUp and destroyed after TearDown, so it is in place both
    // times the patterns manager is released.
    TestSupport::CSharedRoots noRoots{""};
};

// A view to draw: the design, the size of the image around it, and the scale, turn in radians and
// shift of the card within it.
struct CViewCase {
    int Design;
    int Width;
    int Height;
    double Scale;
    double Angle;
    double ShiftX;
    double ShiftY;
};

TEST_F(TarfCardClassificationTest, LearnedCardsAreFoundInTurnedAndScaledViewsWithTheirCorners)
{
    // The turns are 15, -22.5, 90 and 0 degrees. The last two cases show the same design enlarged
    // and reduced, so one learned sample has to serve both scales.
    const CViewCase cases[] = {
        {0, 1200, 900, 0.8, std::numbers::pi / 12, 0, 0},
        {1, 1000, 800, 0.9, -std::numbers::pi / 8, 30, -20},
        {2, 1600, 1200, 1.3, std::numbers::pi / 2, 0, 0},
        {2, 700, 500, 0.6, 0.0, -20, 10},
    };
    for(const CViewCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "design " << c.Design << " scale " << c.Scale << " angle " << c.Angle);
        const CCardView view = RenderCardView(c.Design, font, c.Width, c.Height, c.Scale, c.Angle, c.ShiftX, c.ShiftY);
        const CIdentityDocumentClassification found = Learned(font).Classify(view.Image.Ptr(), {0, 1, 2});
        EXPECT_TRUE(found.FoundByMatching);
        EXPECT_EQ(c.Design, found.Class);
        // The corners are compared with those of the drawn view, so they have to come back in the
        // coordinates of the image passed in, whatever size was used for the search.
        EXPECT_LE(CornersError(found.Corners, view.Corners), CornerTolerance);
    }
}

TEST_F(TarfCardClassificationTest, OnlyTheCandidateClassesAreSearched)
{
    const CCardView view = RenderCardView(1, font, 1200, 900, 0.9, std::numbers::pi / 10);
    // The view shows design 1, which is not among the candidates. The check leaves open whether
    // another class or none is answered.
    const CIdentityDocumentClassification others = Learned(font).Classify(view.Image.Ptr(), {0, 2});
    EXPECT_NE(1, others.Class);
    // An empty candidate list is no error even for a filled store: the answer is class -1 with the
    // corners of a default-constructed value.
    const CIdentityDocumentClassification none = Learned(font).Classify(view.Image.Ptr(), {});
    EXPECT_EQ(-1, none.Class);
    EXPECT_FALSE(none.FoundByMatching);
    EXPECT_EQ(0, CornersError(none.Corners, Image::CCardCorners{}));
}

TEST_F(TarfCardClassificationTest, EmptyStoreFindsNothing)
{
    // Candidates that the store knows nothing of are accepted here because it holds no samples at
    // all; a filled store refuses such a class with an error.
    const CIdentityDocumentsTARFClassifier empty;
    const CCardView view = RenderCardSample(0, font);
    const CIdentityDocumentClassification found = empty.Classify(view.Image.Ptr(), {0, 1});
    EXPECT_EQ(-1, found.Class);
    EXPECT_FALSE(found.FoundByMatching);
}

// Samples not flagged for matching take no sample number; a class that has
// none of the store's samples cannot be a candidate once the store holds some.
TEST_F(TarfCardClassificationTest, OnlyFlaggedSamplesAreStored)
{
    CIdentityDocumentsTARFClassifier store;
    // Both samples go to class 4, but the count rises by one, for the flagged design 1.
    store.AddSamples({CardSample(0, font, false), CardSample(1, font, true)}, 4);
    EXPECT_EQ(1, store.GetSamplesCount());
    // Adding a list without a flagged sample succeeds and leaves the count as it was. Class 5 thus
    // stays without a stored sample, which the last check needs.
    store.AddSamples({CardSample(2, font, false)}, 5);
    EXPECT_EQ(1, store.GetSamplesCount());
    const CCardView view = RenderCardView(1, font, 1100, 800, 0.9, 0.2);
    EXPECT_EQ(4, store.Classify(view.Image.Ptr(), {4}).Class);
    // One candidate without samples fails the whole call, although class 4 alone has just been
    // found.
    EXPECT_EQ("ERR_ID_CARD_CLASS_WITHOUT_MATCHING_SAMPLES", CheckErrorId([&] {
                  store.Classify(view.Image.Ptr(), {4, 5});
              }));
}

TEST_F(TarfCardClassificationTest, BadSamplesAreRefusedAndNothingIsStored)
{
    CIdentityDocumentsTARFClassifier store;
    EXPECT_EQ("ERR_ID_CARD_NO_SAMPLES", CheckErrorId([&] { store.AddSamples({}, 0); }));
    CIdentityDocumentSample withoutImage;
    withoutImage.UseForFeatureMatching = true;
    // The faulty sample comes second, after a good one. The count of 0 below shows that the good
    // one is not kept either.
    EXPECT_EQ("ERR_ID_CARD_SAMPLE_WITHOUT_IMAGE", CheckErrorId([&] {
                  store.AddSamples({CardSample(0, font, true), withoutImage}, 0);
              }));
    EXPECT_EQ(0, store.GetSamplesCount());
    // Without the flag a sample needs no image.
    CIdentityDocumentSample centreOnly;
    store.AddSamples({centreOnly}, 0);
    EXPECT_EQ(0, store.GetSamplesCount());
}

// The size of an image and the size it must have after scaling.
struct CAreaCase {
    int Width;
    int Height;
    int ExpectedWidth;
    int ExpectedHeight;
};

// Images within a factor of 1.2 of the working area either way keep their
// pixels; others are resized to about that area with their aspect kept, and
// the converter maps points of the image into the working image.
TEST_F(TarfCardClassificationTest, ImagesAreBroughtToTheWorkingArea)
{
    // The working area is 990 x 660 = 653400 pixels. 900 x 610 = 549000 is 1.19 times smaller and
    // stays just inside the limit of 1.2. 1401 x 934 is about twice the area, so each side is
    // divided by about 1.415, which gives 990 x 660 after rounding.
    const CAreaCase cases[] = {
        {990, 660, 990, 660},   // exactly the working area
        {1080, 660, 1080, 660}, // 1.09 times
        {900, 610, 900, 610},   // 1/1.19 of it
        {1401, 934, 990, 660},  // twice: 1/sqrt(2) per side
        {495, 330, 990, 660},   // a quarter: twice per side
    };
    for(const CAreaCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Width << " x " << c.Height);
        const CPtr<Image::IImage> image =
            TestSupport::MakeGrayImage(c.Width, c.Height, [](int x, int y) { return (x * 7 + y * 3) % 256; });
        const auto converter =
            BObj::CreateObject<Image::ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
        const CPtr<Image::IImage> working = Image::ScaleToCardWorkingArea(image.Ptr(), converter.Ptr());
        const CPtr<Image::IImageInfo> info = working->GetInfo();
        EXPECT_EQ(c.ExpectedWidth, info->GetWidth());
        EXPECT_EQ(c.ExpectedHeight, info->GetHeight());
        // An image that keeps its size is handed back as the same object, not as a copy; a resized
        // one is a new object.
        EXPECT_EQ(c.Width == c.ExpectedWidth, working.Ptr() == image.Ptr());
        // One step is appended even when nothing is resized, so callers can count on it in both
        // cases.
        ASSERT_EQ(1, converter->GetStepsCount());
        // The far corner of the image must land on the far corner of the working image. One pixel
        // is allowed because the sizes are rounded to whole pixels.
        double x = c.Width;
        double y = c.Height;
        converter->ConvertFloatPoint(x, y);
        EXPECT_NEAR(c.ExpectedWidth, x, 1.0);
        EXPECT_NEAR(c.ExpectedHeight, y, 1.0);
    }
}

TEST_F(TarfCardClassificationTest, ReloadedStoreGivesTheSameAnswers)
{
    const TBytes bytes = StoredBytes([](BObj::CArchive& a) {
        // The lambda captures nothing and so looks the font up again. The cast is needed because
        // Serialize, which serves loading too, is not const.
        const_cast<CIdentityDocumentsTARFClassifier&>(Learned(TestSupport::FindDejaVuFont())).Serialize(a);
    });
    CIdentityDocumentsTARFClassifier reloaded;
    LoadBytes(bytes, [&](BObj::CArchive& a) { reloaded.Serialize(a); });
    EXPECT_EQ(CardDesignsCount, reloaded.GetSamplesCount());
    // Storing the reloaded store must give the same bytes, which shows that loading loses nothing
    // and that the order of the entries is stable.
    EXPECT_EQ(bytes, StoredBytes([&](BObj::CArchive& a) { reloaded.Serialize(a); }));
    const CCardView view = RenderCardView(2, font, 1200, 900, 1.1, -0.4);
    const CIdentityDocumentClassification expected = Learned(font).Classify(view.Image.Ptr(), {0, 1, 2});
    const CIdentityDocumentClassification found = reloaded.Classify(view.Image.Ptr(), {0, 1, 2});
    EXPECT_EQ(2, found.Class);
    EXPECT_EQ(expected.Class, found.Class);
    // No tolerance here: the reloaded store has to give exactly the same corners, not merely close
    // ones.
    EXPECT_EQ(0, CornersError(found.Corners, expected.Corners));
}

// A store of one sample without features under class 3, in its stored form:
// version, sample count, feature count, class to samples, sample to class,
// corners, next sample number.
TBytes OneSampleStore(const TBytes& classToSamples, const TBytes& sampleToClass, int cornerCount = 1, int next = 1,
                      int featureCount = 0)
{
    // The eight corner numbers and the single sample stay fixed while the counts around them can
    // be set, so a caller can make a count disagree with the data that follows it.
    return Joined({{0x00},
                   IntBytes({1, featureCount}),
                   classToSamples,
                   sampleToClass,
                   IntBytes({cornerCount}),
                   IntBytes({1, 2, 3, 4, 5, 6, 7, 8}),
                   IntBytes({next})});
}

TEST_F(TarfCardClassificationTest, DamagedArchivesAreBadDataAndChangeNothing)
{
    // Both maps start with their number of entries: {1, 3, 0} is one entry, class 3 with sample 0,
    // and {1, 0, 3} is one entry, sample 0 with class 3.
    const TBytes good = OneSampleStore(IntBytes({1, 3, 0}), IntBytes({1, 0, 3}));
    CIdentityDocumentsTARFClassifier store;
    LoadBytes(good, [&](BObj::CArchive& a) { store.Serialize(a); });
    ASSERT_EQ(1, store.GetSamplesCount());
    EXPECT_EQ(good, StoredBytes([&](BObj::CArchive& a) { store.Serialize(a); }));

    // Most entries break one rule and keep the rest valid. For the negative class both maps say
    // -3, so they agree and the sign alone is wrong. For the missing features the count says 1,
    // but the maps follow at once. The next number must match the sample count, so 2 is refused
    // for one sample.
    const std::pair<const char*, TBytes> damaged[] = {
        {"newer version", Joined({{0x01}, TBytes(good.begin() + 1, good.end())})},
        {"negative sample count", Joined({{0x00}, IntBytes({-1})})},
        {"negative feature count", OneSampleStore(IntBytes({1, 3, 0}), IntBytes({1, 0, 3}), 1, 1, -1)},
        {"features missing", OneSampleStore(IntBytes({1, 3, 0}), IntBytes({1, 0, 3}), 1, 1, 1)},
        {"sample without a class", OneSampleStore(IntBytes({0}), IntBytes({1, 0, 3}))},
        {"class of another sample", OneSampleStore(IntBytes({1, 3, 1}), IntBytes({1, 0, 3}))},
        {"negative class", OneSampleStore(IntBytes({1, -3, 0}), IntBytes({1, 0, -3}))},
        {"maps disagree", OneSampleStore(IntBytes({1, 3, 0}), IntBytes({1, 0, 2}))},
        {"sample listed twice", OneSampleStore(IntBytes({1, 3, 0}), IntBytes({2, 0, 3, 0, 3}))},
        {"negative corner count", OneSampleStore(IntBytes({1, 3, 0}), IntBytes({1, 0, 3}), -1)},
        {"corners of another count", OneSampleStore(IntBytes({1, 3, 0}), IntBytes({1, 0, 3}), 2)},
        {"next number beyond the samples", OneSampleStore(IntBytes({1, 3, 0}), IntBytes({1, 0, 3}), 1, 2)},
        {"cut short", TBytes(good.begin(), good.end() - 2)},
    };
    for(const auto& [name, bytes] : damaged) {
        SCOPED_TRACE(name);
        EXPECT_EQ("ERR_BAD_ARCHIVE",
                  CheckErrorId([&] { LoadBytes(bytes, [&](BObj::CArchive& a) { store.Serialize(a); }); }));
        // The same store takes the failed loads one after another and must still write the good
        // bytes after each, so a load may not change the store before the whole archive has been
        // checked.
        EXPECT_EQ(good, StoredBytes([&](BObj::CArchive& a) { store.Serialize(a); }));
    }
}

// Makes a descriptor of a given kind and size; the content is a constant filler, since the cases
// differ in kind and size. The size counts bits for a binary descriptor and floats otherwise.
CPtr<Image::IPointDescriptor> Descriptor(bool binary, int size)
{
    const CPtr<Image::CPointDescriptor> descriptor(new Image::CPointDescriptor);
    if(binary) {
        // Rounded up to whole bytes: 486 bits take 61 bytes, with two bits to spare.
        const std::vector<BObj::BYTE> bits(static_cast<std::size_t>((size + 7) / 8), 0x5A);
        descriptor->SetBinary(bits.data(), static_cast<int>(bits.size()), size);
    } else {
        const std::vector<float> values(static_cast<std::size_t>(size), 0.25f);
        descriptor->SetFloat(values.data(), size);
    }
    return CPtr<Image::IPointDescriptor>(descriptor.Ptr());
}

// One stored feature and whether it may be loaded. The neighbour descriptor is used for both
// neighbours.
struct CStoredFeatureCase {
    const char* Name;
    bool Loads;
    double CentralX;
    CPtr<Image::IPointDescriptor> Central;
    CPtr<Image::IPointDescriptor> Neighbour;
};

// Stored features must be what the TARF index files: the descriptors of the
// extractor's kind, points whose centroid lies in the index's range.
TEST_F(TarfCardClassificationTest, StoredFeaturesTheIndexCannotFileAreBadData)
{
    const CPtr<Image::IPointDescriptor> sift = Descriptor(false, 128);
    const CPtr<Image::IPointDescriptor> brisk = Descriptor(true, 512);
    // The centroid's x is (CentralX + 100 + 100) / 3, as both neighbours lie at x = 100. So 4095 *
    // 3 - 200 puts it at 4095, which still loads, 4096 is refused, and -300 gives about -33. Its y
    // is 50 in all cases.
    const CStoredFeatureCase cases[] = {
        {"what the extractor makes", true, 100.0, sift, brisk},
        {"centroid at the last coordinate", true, 4095.0 * 3 - 200.0, sift, brisk},
        {"centroid beyond it", false, 4096.0 * 3 - 200.0, sift, brisk},
        {"centroid left of the image", false, -300.0, sift, brisk},
        {"position not a number", false, std::nan(""), sift, brisk},
        {"binary central descriptor", false, 100.0, brisk, brisk},
        {"central descriptor of 64 floats", false, 100.0, Descriptor(false, 64), brisk},
        {"float neighbour descriptors", false, 100.0, sift, sift},
        {"neighbours of 486 bits", false, 100.0, sift, Descriptor(true, 486)},
    };
    for(const CStoredFeatureCase& c : cases) {
        SCOPED_TRACE(c.Name);
        CTARFFeature feature;
        feature.CentralPoint.Point.Position = {c.CentralX, 50.0};
        feature.CentralPoint.Descriptor = c.Central;
        feature.FirstNeighbour.Point.Position = {100.0, 40.0};
        feature.FirstNeighbour.Descriptor = c.Neighbour;
        feature.SecondNeighbour.Point.Position = {100.0, 60.0};
        feature.SecondNeighbour.Descriptor = c.Neighbour;
        feature.SupportRadius = 12.0;
        const TBytes stored = StoredBytes([&](BObj::CArchive& a) { Image::StoreTARFFeature(a, feature); });
        // One sample with one feature, then sample 0 under class 0 in both maps, one set of
        // corners and the next number 1. Apart from the feature the archive is valid, so a refusal
        // comes from the feature.
        const TBytes bytes = Joined(
            {{0x00}, IntBytes({1, 1}), stored, IntBytes({1, 0, 0, 1, 0, 0, 1}), IntBytes({1, 2, 3, 4, 5, 6, 7, 8, 1})});
        CIdentityDocumentsTARFClassifier store;
        const std::string error =
            CheckErrorId([&] { LoadBytes(bytes, [&](BObj::CArchive& a) { store.Serialize(a); }); });
        EXPECT_EQ(c.Loads ? "" : "ERR_BAD_ARCHIVE", error);
        // The store was empty before the load and has to stay so when the load fails.
        EXPECT_EQ(c.Loads ? 1 : 0, store.GetSamplesCount());
        if(c.Loads) {
            // The index takes the loaded sample.
            EXPECT_EQ(-1, store.Classify(RenderCardSample(0, font).Image.Ptr(), {0}).Class);
        }
    }
}

} // namespace
