// The identity-card classifier "Image.Analysis.IDCardsClassifier" with a
// feature network made by the tests (CardClassifierFixtures.h) and the three
// synthetic card designs: classes learned from samples, found in turned and
// scaled views by feature matching or, without feature samples, by their
// centres; merging of close classes; the two stored forms.
#include "CardClassifierFixtures.h"
#include "support/ErrorChecks.h"
#include "support/StoredBytes.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

using BObj::CPtr;
using Image::CIdentityDocumentClassification;
using Image::CIdentityDocumentSample;
using Image::IIdentityDocumentsClassifier;
using namespace IDDocsTests;
using TestSupport::CheckErrorId;
using TestSupport::DoubleBytes;
using TestSupport::IntBytes;
using TestSupport::Joined;
using TestSupport::TBytes;

// Largest CornersError accepted between found and rendered corners when a card is located by
// matching. Where corners must be default or identical, the tests demand an error of 0 instead.
constexpr int CornerTolerance = 6;

// Each test gets its own model folder with the feature network in it, and creates its classifiers
// afterwards. The helpers read a classifier's state through its stored form, so comparing bytes
// before and after a call shows whether the call changed anything.
class IDCardsClassifierTest : public testing::Test {
protected:
    std::string font;
    TestSupport::CModelFolder models{"id-cards-classifier"};

    void SetUp() override
    {
        font = TestSupport::FindDejaVuFont();
        if(font.empty()) {
            // Skipping returns from SetUp before the network is saved, and the test body does not
            // run. The card designs cannot be rendered without the font.
            GTEST_SKIP() << "no DejaVu font";
        }
        SaveFeatureNetwork(models);
    }

    // A classifier that learned every design, each from one sample.
    CPtr<IIdentityDocumentsClassifier> LearnAll(bool forMatching) const
    {
        const CPtr<IIdentityDocumentsClassifier> classifier = CreateCardsClassifier();
        for(int design = 0; design < CardDesignsCount; ++design) {
            // AddClass returns an existing class when the sample lies close to its centre, so
            // getting the design's own number also proves that the designs are far enough apart.
            // EXPECT is used because a fatal assertion needs a function returning void.
            EXPECT_EQ(design, classifier->AddClass({CardSample(design, font, forMatching)}));
        }
        return classifier;
    }

    // SerializeCenters works in both directions, depending on the archive, which is why the
    // classifier is taken by non-const reference even for reading its state.
    static TBytes Centers(IIdentityDocumentsClassifier& classifier)
    {
        return StoredBytes([&](BObj::CArchive& a) { classifier.SerializeCenters(a); });
    }
    static TBytes Samples(IIdentityDocumentsClassifier& classifier)
    {
        return StoredBytes([&](BObj::CArchive& a) { classifier.SerializeFeatureSamples(a); });
    }
    static std::vector<VexML::CClusterCenter> CentersOf(IIdentityDocumentsClassifier& classifier)
    {
        std::vector<VexML::CClusterCenter> centers;
        // Decodes the stored bytes with the loader for card centres, which needs the expected
        // vector length to check them. This gives the tests the numbers in a centre and not just
        // its bytes.
        LoadBytes(Centers(classifier),
                  [&](BObj::CArchive& a) { centers = Image::LoadCardClassCenters(a, NetworkFeaturesSize); });
        return centers;
    }
};

// An empty answer has to be consistent in all its parts: class -1, no match claimed, and corners
// left at their default value.
void ExpectNothingFound(const CIdentityDocumentClassification& result)
{
    EXPECT_EQ(-1, result.Class);
    EXPECT_FALSE(result.FoundByMatching);
    EXPECT_EQ(0, CornersError(result.Corners, Image::CCardCorners{}));
}

TEST_F(IDCardsClassifierTest, LearnedCardsAreFoundByMatchingInTurnedAndScaledViews)
{
    const CPtr<IIdentityDocumentsClassifier> classifier = LearnAll(true);
    struct CView {
        int Design;
        double Scale;
        double Angle;
    };
    // Each design is seen once, shrunk or enlarged and turned either way. Angles are in radians:
    // -0.3 is about -17 degrees and pi / 6 is 30.
    for(const CView& v : {CView{0, 0.7, -0.3}, CView{1, 1.2, std::numbers::pi / 6}, CView{2, 0.9, 0.1}}) {
        SCOPED_TRACE(testing::Message() << "design " << v.Design);
        const CCardView view = RenderCardView(v.Design, font, 1300, 1000, v.Scale, v.Angle, 25, -15);
        const CIdentityDocumentClassification found = classifier->Classify(view.Image.Ptr());
        EXPECT_EQ(v.Design, found.Class);
        EXPECT_TRUE(found.FoundByMatching);
        EXPECT_LE(CornersError(found.Corners, view.Corners), CornerTolerance);
    }
    // A feature match decides whatever the threshold.
    classifier->SetDistanceThreshold(0.0);
    // With a threshold of 0 a turned view could not be accepted by its centre, as its features
    // differ from those of the sample. Getting class 1 therefore shows that matching is decided
    // without the distance limit.
    const CCardView view = RenderCardView(1, font, 1300, 1000, 0.8, 0.5);
    EXPECT_EQ(1, classifier->Classify(view.Image.Ptr()).Class);
}

// Without feature samples a class is its centre: the query's features must
// lie within the threshold of the nearest one.
TEST_F(IDCardsClassifierTest, WithoutFeatureSamplesTheNearestCentreDecides)
{
    const CPtr<IIdentityDocumentsClassifier> classifier = CreateCardsClassifier();
    // A classifier without classes answers that nothing was found; it is not an error, provided
    // that the network is usable.
    ExpectNothingFound(classifier->Classify(RenderCardSample(0, font).Image.Ptr()));
    // None of the samples is marked for matching, so the store of feature samples stays empty.
    // That is what makes Classify fall back on the centres.
    for(int design = 0; design < CardDesignsCount; ++design) {
        EXPECT_EQ(design, classifier->AddClass({CardSample(design, font, false)}));
    }
    const CPtr<Image::IImage> view = RenderCardView(2, font, 1300, 1000, 0.8, 0.4).Image;
    struct CCase {
        double Threshold;
        CPtr<Image::IImage> Query;
        int Expected;
    };
    const CCase cases[] = {
        {0.002, RenderCardSample(1, font).Image, 1}, // the sample itself: distance 0
        {0.0, RenderCardSample(2, font).Image, 2},   // distance exactly 0 is within a threshold of 0
        {0.002, view, -1},                           // a view on a background is far from every centre
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "threshold " << c.Threshold << " class " << c.Expected);
        // Set anew for each case, since the classifier is shared and the threshold stays in force
        // until it is changed.
        classifier->SetDistanceThreshold(c.Threshold);
        const CIdentityDocumentClassification found = classifier->Classify(c.Query.Ptr());
        EXPECT_EQ(c.Expected, found.Class);
        // A class chosen by its centre comes without a position: no match is claimed and the
        // corners stay at their default, even for a correct answer.
        EXPECT_FALSE(found.FoundByMatching);
        EXPECT_EQ(0, CornersError(found.Corners, Image::CCardCorners{}));
    }
    // Cosine distances never exceed 2: with that threshold the nearest centre is always taken.
    classifier->SetDistanceThreshold(2.0);
    // Cosine distance is 1 minus the cosine, so opposite vectors give 1 - (-1) = 2. The test asks
    // for some class and not for design 2, because the nearest centre of a view on a background
    // may belong to another design.
    EXPECT_GE(classifier->Classify(view.Ptr()).Class, 0);
}

TEST_F(IDCardsClassifierTest, SamplesCloseToACentreJoinItsClass)
{
    const CPtr<IIdentityDocumentsClassifier> classifier = CreateCardsClassifier();
    EXPECT_EQ(0, classifier->AddClass({CardSample(0, font, false)}));
    const TBytes centerBefore = Centers(*classifier);
    // The same design again lies at distance 0: it joins class 0, whose
    // samples then take part in feature matching.
    EXPECT_EQ(0, classifier->AddClass({CardSample(0, font, true)}));
    // Joining through AddClass leaves the centre byte for byte as it was, although the class has
    // gained a feature sample.
    EXPECT_EQ(centerBefore, Centers(*classifier));
    // Design 1 also brings a matching sample. Once the store holds any, a candidate class without
    // one would make Classify fail.
    EXPECT_EQ(1, classifier->AddClass({CardSample(1, font, true)}));
    const CCardView view = RenderCardView(0, font, 1200, 900, 0.9, 0.3);
    // Class 0 was created without matching samples, so a match for it can rest only on the sample
    // that joined later.
    const CIdentityDocumentClassification found = classifier->Classify(view.Image.Ptr());
    EXPECT_EQ(0, found.Class);
    EXPECT_TRUE(found.FoundByMatching);
}

// The old centre counts as one vector, whatever built it.
TEST_F(IDCardsClassifierTest, AddedSamplesMoveTheCentreOnlyWhenAsked)
{
    const CPtr<IIdentityDocumentsClassifier> classifier = CreateCardsClassifier();
    ASSERT_EQ(0, classifier->AddClass({CardSample(0, font, false)}));
    // A second classifier serves to obtain the feature vector of design 2: a centre learned from
    // one sample has that sample's features as its mean.
    const CPtr<IIdentityDocumentsClassifier> other = CreateCardsClassifier();
    ASSERT_EQ(0, other->AddClass({CardSample(2, font, false)}));
    const VexML::CFloatVector first = CentersOf(*classifier)[0].Mean;
    const VexML::CFloatVector second = CentersOf(*other)[0].Mean;

    // Without the request to move the centre, the mean must stay exactly equal, hence the
    // comparison without a tolerance.
    classifier->AddSamplesToClass({CardSample(2, font, false)}, 0, false);
    EXPECT_EQ(1, CentersOf(*classifier).size());
    const VexML::CClusterCenter kept = CentersOf(*classifier)[0];
    for(int i = 0; i < NetworkFeaturesSize; ++i) {
        EXPECT_EQ(first[i], kept.Mean[i]);
    }
    // The same sample was already added once without moving the centre, and that does not count.
    // For components 0.2 and 0.6 the new mean is (0.2 + 0.6) / 2 = 0.4; counting the earlier
    // sample too would give about 0.467.
    classifier->AddSamplesToClass({CardSample(2, font, false)}, 0, true);
    const VexML::CClusterCenter moved = CentersOf(*classifier)[0];
    double norm = 0;
    for(int i = 0; i < NetworkFeaturesSize; ++i) {
        EXPECT_NEAR((first[i] + second[i]) / 2, moved.Mean[i], 1e-5);
        EXPECT_EQ(1.0f, moved.Disp[i]);
        // Norm is the sum of squares, without a root. The cast makes the products and the sum
        // double, and the comparison after the loop uses a tolerance relative to the size of the
        // sum.
        norm += static_cast<double>(moved.Mean[i]) * moved.Mean[i];
    }
    EXPECT_NEAR(norm, moved.Norm, 1e-9 * norm);
    EXPECT_EQ(0.0, moved.Weight);
}

TEST_F(IDCardsClassifierTest, BadTrainingCallsAreRefusedAndChangeNothing)
{
    const CPtr<IIdentityDocumentsClassifier> classifier = CreateCardsClassifier();
    ASSERT_EQ(0, classifier->AddClass({CardSample(0, font, true)}));
    // Both stores are recorded, because a refused call could have touched one and not the other.
    const TBytes centers = Centers(*classifier);
    const TBytes samples = Samples(*classifier);
    CIdentityDocumentSample withoutImage;
    withoutImage.UseForFeatureMatching = true;
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"ERR_ID_CARD_NO_SAMPLES", [&] { classifier->AddClass({}); }},
        {"ERR_ID_CARD_NO_SAMPLES", [&] { classifier->AddSamplesToClass({}, 0, true); }},
        {"ERR_ID_CARD_SAMPLE_WITHOUT_IMAGE",
         [&] {
             // The valid sample comes first on purpose: all samples must be checked before any is
             // learned, or design 1 would remain behind after the error.
             classifier->AddClass({CardSample(1, font, true), withoutImage});
         }},
        {"ERR_ID_CARD_SAMPLE_WITHOUT_IMAGE", [&] { classifier->AddSamplesToClass({withoutImage}, 0, true); }},
        {"ERR_ID_CARD_SAMPLE_WITHOUT_IMAGE", [&] { classifier->AddSamplesToClass({withoutImage}, 0, false); }},
        {"ERR_ID_CARD_CLASS_NOT_FOUND", [&] { classifier->AddSamplesToClass({CardSample(1, font, true)}, 1, false); }},
        {"ERR_ID_CARD_CLASS_NOT_FOUND", [&] { classifier->AddSamplesToClass({CardSample(1, font, true)}, -1, true); }},
    };
    for(const auto& [error, call] : calls) {
        SCOPED_TRACE(error);
        EXPECT_EQ(error, CheckErrorId(call));
        EXPECT_EQ(centers, Centers(*classifier));
        EXPECT_EQ(samples, Samples(*classifier));
    }
}

// Once the store holds samples, a candidate class without any of them is refused.
TEST_F(IDCardsClassifierTest, CandidateClassWithoutFeatureSamplesIsRefused)
{
    const CPtr<IIdentityDocumentsClassifier> classifier = CreateCardsClassifier();
    // Class 0 puts a sample in the store and class 1 adds none. The query is the very sample class
    // 1 was learned from, so its centre is at distance 0 and the class becomes a candidate that
    // cannot be matched.
    ASSERT_EQ(0, classifier->AddClass({CardSample(0, font, true)}));
    ASSERT_EQ(1, classifier->AddClass({CardSample(1, font, false)}));
    EXPECT_EQ("ERR_ID_CARD_CLASS_WITHOUT_MATCHING_SAMPLES",
              CheckErrorId([&] { classifier->Classify(RenderCardSample(1, font).Image.Ptr()); }));
}

TEST_F(IDCardsClassifierTest, ReloadedCentresAndSamplesGiveTheSameAnswers)
{
    const CPtr<IIdentityDocumentsClassifier> learned = LearnAll(true);
    const TBytes centers = Centers(*learned);
    const TBytes samples = Samples(*learned);
    const CPtr<IIdentityDocumentsClassifier> reloaded = CreateCardsClassifier();
    // Centres and feature samples are separate archives, and both are needed to restore a
    // classifier that finds cards by matching.
    LoadBytes(centers, [&](BObj::CArchive& a) { reloaded->SerializeCenters(a); });
    LoadBytes(samples, [&](BObj::CArchive& a) { reloaded->SerializeFeatureSamples(a); });
    EXPECT_EQ(centers, Centers(*reloaded));
    EXPECT_EQ(samples, Samples(*reloaded));
    const CPtr<Image::IImage> queries[] = {RenderCardView(2, font, 1200, 900, 0.8, -0.6).Image,
                                           RenderCardSample(1, font).Image};
    for(const CPtr<Image::IImage>& query : queries) {
        const CIdentityDocumentClassification expected = learned->Classify(query.Ptr());
        const CIdentityDocumentClassification found = reloaded->Classify(query.Ptr());
        // Guards the comparison that follows: two classifiers that both found nothing would agree
        // as well.
        EXPECT_GE(found.Class, 0);
        EXPECT_EQ(expected.Class, found.Class);
        EXPECT_EQ(expected.FoundByMatching, found.FoundByMatching);
        EXPECT_EQ(0, CornersError(found.Corners, expected.Corners));
    }
}

// One centre of the network's 40 features in the stored form: the vectors'
// compact lengths (-1 a null vector), values as doubles, then Norm and Weight.
TBytes OneCenter(int meanLength, double value = 0.5, int version = 0, int count = 1)
{
    // The length fits one byte: 40 is stored as 0x28, and 0xFF stands for the null vector's -1.
    // With -1 the loop below adds no values.
    TBytes mean = {static_cast<BObj::BYTE>(meanLength < 0 ? 0xFF : meanLength)};
    for(int i = 0; i < meanLength; ++i) {
        // The value parameter goes into the first component and the others stay at 0.5, so a case
        // can spoil a single number.
        mean = Joined({mean, DoubleBytes(i == 0 ? value : 0.5)});
    }
    TBytes disp = {static_cast<BObj::BYTE>(NetworkFeaturesSize)};
    for(int i = 0; i < NetworkFeaturesSize; ++i) {
        disp = Joined({disp, DoubleBytes(1.0)});
    }
    // The order is version, number of centres, mean, dispersion, Norm, Weight. The Norm of 10 is
    // the sum of squares of the default mean, 40 * 0.25; it stays 10 when a case changes the first
    // component.
    return Joined(
        {{static_cast<BObj::BYTE>(version)}, IntBytes({count}), mean, disp, DoubleBytes(10.0), DoubleBytes(0.0)});
}

TEST_F(IDCardsClassifierTest, DamagedCentresAreBadDataAndChangeNothing)
{
    const CPtr<IIdentityDocumentsClassifier> classifier = CreateCardsClassifier();
    const TBytes good = OneCenter(NetworkFeaturesSize);
    // A valid centre is loaded first, so that a failed load has something to leave untouched.
    LoadBytes(good, [&](BObj::CArchive& a) { classifier->SerializeCenters(a); });
    EXPECT_EQ(good, Centers(*classifier));
    // Most cases alter one argument of OneCenter. 1e300 is finite as a double but far above the
    // largest float, about 3.4e38, and the cut removes part of the last double, the Weight.
    const std::pair<const char*, TBytes> damaged[] = {
        {"newer version", OneCenter(NetworkFeaturesSize, 0.5, 1)},
        {"negative count", OneCenter(NetworkFeaturesSize, 0.5, 0, -1)},
        {"null mean", OneCenter(-1)},
        {"mean of another size", OneCenter(NetworkFeaturesSize - 1)},
        {"value beyond a float", OneCenter(NetworkFeaturesSize, 1e300)},
        {"cut short", TBytes(good.begin(), good.end() - 3)},
    };
    for(const auto& [name, bytes] : damaged) {
        SCOPED_TRACE(name);
        EXPECT_EQ("ERR_BAD_ARCHIVE",
                  CheckErrorId([&] { LoadBytes(bytes, [&](BObj::CArchive& a) { classifier->SerializeCenters(a); }); }));
        EXPECT_EQ(good, Centers(*classifier));
    }
    // Infinite values fit a float and come back as they were stored.
    const TBytes infinite = OneCenter(NetworkFeaturesSize, std::numeric_limits<double>::infinity());
    // Infinity exists in float, unlike 1e300, so the range check must let it pass. The stored Norm
    // of 10 also comes back, which shows that loading does not recalculate it.
    LoadBytes(infinite, [&](BObj::CArchive& a) { classifier->SerializeCenters(a); });
    EXPECT_EQ(infinite, Centers(*classifier));
}

TEST_F(IDCardsClassifierTest, UnusableNetworksAreRefused)
{
    // Each text fails as a feature count for its own reason: words instead of digits, a trailing
    // space, zero, or a number beyond the int range of about 2.1 billion. All are reported with
    // the same error.
    const std::pair<const char16_t*, const char*> sizes[] = {
        {nullptr, "ERR_ID_CARDS_BAD_FEATURES_SIZE"},  {u"", "ERR_ID_CARDS_BAD_FEATURES_SIZE"},
        {u"forty", "ERR_ID_CARDS_BAD_FEATURES_SIZE"}, {u"40 ", "ERR_ID_CARDS_BAD_FEATURES_SIZE"},
        {u"0", "ERR_ID_CARDS_BAD_FEATURES_SIZE"},     {u"99999999999", "ERR_ID_CARDS_BAD_FEATURES_SIZE"},
    };
    for(const auto& [size, error] : sizes) {
        SCOPED_TRACE(error);
        // Replaces the network saved by SetUp, and has to come before the classifier that is to
        // use it is created.
        SaveFeatureNetwork(models, size);
        const CPtr<IIdentityDocumentsClassifier> classifier = CreateCardsClassifier();
        EXPECT_EQ(error, CheckErrorId([&] { classifier->Classify(RenderCardSample(0, font).Image.Ptr()); }));
        EXPECT_EQ(error, CheckErrorId([&] { classifier->AddClass({CardSample(0, font, false)}); }));
    }
    // A network whose output does not have the stated size.
    SaveFeatureNetwork(models, u"41");
    // 41 is a valid number, so the size check passes and the fault appears only when the network's
    // 40 outputs are compared with it. The second call on the same classifier must fail in the
    // same way as the first.
    const CPtr<IIdentityDocumentsClassifier> classifier = CreateCardsClassifier();
    EXPECT_EQ("ERR_ID_CARDS_BAD_NETWORK_OUTPUT",
              CheckErrorId([&] { classifier->AddClass({CardSample(0, font, false)}); }));
    EXPECT_EQ("ERR_ID_CARDS_BAD_NETWORK_OUTPUT",
              CheckErrorId([&] { classifier->Classify(RenderCardSample(0, font).Image.Ptr()); }));
}

// Created by name without any model; the missing network is the model
// store's own error when it is first needed.
TEST_F(IDCardsClassifierTest, MissingNetworkIsReportedWhenFirstNeeded)
{
    const TestSupport::CModelFolder empty("no-cards-network");
    const CPtr<IIdentityDocumentsClassifier> classifier = CreateCardsClassifier();
    ASSERT_NE(nullptr, classifier);
    // Setting the threshold and storing the centres work without the network.
    classifier->SetDistanceThreshold(0.5);
    // The stored form of no centres: one byte for version 0 and a four-byte count of 0.
    EXPECT_EQ(Centers(*classifier), TBytes({0x00, 0x00, 0x00, 0x00, 0x00}));
    // Classify needs the features of the image, so this call is the first to ask for the network,
    // even though there is no class to compare with.
    EXPECT_THROW(classifier->Classify(RenderCardSample(0, font).Image.Ptr()), BObj::CFileException);
}

} // namespace
