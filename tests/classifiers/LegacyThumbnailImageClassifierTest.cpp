/*
 * Trains a classifier on small thumbnails of pages and checks its answers and its stored forms.
 * Images with class ids go to a trainer, Train returns a pattern holding thumbnails grouped by
 * class, and a classifier given that pattern lists the likely classes of a page, best first. Later
 * tests store and load the pattern alone, in its present form and in an older form of sample
 * lists, partly from bytes put together by hand.
 */
#include "ThumbnailTestPages.h"
#include "classifiers/LegacyThumbnailImageClassifier.h"
#include "classifiers/LegacyThumbnails.h"
#include "support/ErrorChecks.h"
#include "support/StoredBytes.h"
#include "support/TestImages.h"
#include "image/ImageServices.h"
#include "image/Region.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"
#include <gtest/gtest.h>

namespace {

using namespace Image;
using ThumbnailTests::LayoutPage;
using TestSupport::InternalErrorSource;

BObj::CPtr<IThumbnailImageClassifierTrainer> trainer()
{
    return BObj::CreateObject<IThumbnailImageClassifierTrainer>(LegacyThumbnailImageClassifierTrainerClassName);
}

// A classifier takes a pattern once, so each call makes a new one instead of setting another
// pattern on an old one.
BObj::CPtr<IThumbnailImageClassifier> classifierOf(IThumbnailImageClassifierPattern* pattern)
{
    const auto classifier =
        BObj::CreateObject<IThumbnailImageClassifier>(LegacyThumbnailImageClassifierClassName);
    classifier->SetPattern(pattern);
    return classifier;
}

// Starts with an empty array, which Classify requires: an array that already holds a result is
// refused with an internal error.
BObj::CArray<CThumbnailClassificationResult> classify(IThumbnailImageClassifier& classifier, IImage* page)
{
    BObj::CArray<CThumbnailClassificationResult> results;
    classifier.Classify(page, nullptr, results, nullptr);
    return results;
}

// Four layouts as classes 10 ... 13, samples 1 to 4 of each.
BObj::CPtr<IThumbnailImageClassifierPattern> trainedLayouts()
{
    const auto legacy = trainer();
    // Samples 1 to 4 are the training set, so a test that needs pages not seen before takes other
    // numbers, such as 6 and 7.
    for(int sample = 1; sample <= 4; ++sample) {
        for(int layout = 0; layout < ThumbnailTests::L_Count; ++layout) {
            legacy->AddImage(LayoutPage(static_cast<ThumbnailTests::TLayout>(layout), sample).Ptr(), 10 + layout);
        }
    }
    return legacy->Train(nullptr);
}

TEST(LegacyThumbnailClassifier, HeldOutPagesGetTheirLayoutFirst)
{
    const auto pattern = trainedLayouts();
    const auto classifier = classifierOf(pattern.Ptr());
    for(int layout = 0; layout < ThumbnailTests::L_Count; ++layout) {
        for(int sample : {6, 7}) {
            SCOPED_TRACE(std::to_string(layout) + " " + std::to_string(sample));
            const auto results =
                classify(*classifier, LayoutPage(static_cast<ThumbnailTests::TLayout>(layout), sample).Ptr());
            ASSERT_FALSE(results.IsEmpty());
            EXPECT_EQ(results[0].ClassId, 10 + layout);
            for(int i = 1; i < results.Size(); ++i) {
                // Neighbours are compared, so the whole list is in falling order with ties
                // allowed. A class with confidence 0 must be left out, not listed.
                EXPECT_GE(results[i - 1].Confidence, results[i].Confidence);
                EXPECT_GT(results[i].Confidence, 0);
            }
        }
    }
}

TEST(LegacyThumbnailClassifier, SmallPagesAndUnlikePagesGiveNoResults)
{
    const auto classifier = classifierOf(trainedLayouts().Ptr());
    // A page that is too small and a page covered by one box are valid input that resembles
    // nothing: they give an empty list, while the gray image below is an error.
    EXPECT_TRUE(classify(*classifier, ThumbnailTests::DrawPage(500, 300, 75, {{10, 10, 400, 200}}).Ptr()).IsEmpty());
    EXPECT_TRUE(
        classify(*classifier, ThumbnailTests::DrawPage(620, 877, 75, {{0, 0, 620, 877}}).Ptr()).IsEmpty());
    const auto gray = TestSupport::MakeGrayImage(620, 877, [](int, int) { return 0; });
    EXPECT_NE(InternalErrorSource([&] { classify(*classifier, gray.Ptr()); }), "");
    BObj::CArray<CThumbnailClassificationResult> filled{CThumbnailClassificationResult(5, 1)};
    EXPECT_NE(InternalErrorSource([&] {
        classifier->Classify(LayoutPage(ThumbnailTests::L_Table, 1).Ptr(), nullptr, filled, nullptr);
    }), "");
}

TEST(LegacyThumbnailClassifier, OnePatternOfItsOwnKind)
{
    const auto pattern = trainedLayouts();
    const auto classifier = classifierOf(pattern.Ptr());
    EXPECT_NE(InternalErrorSource([&] { classifier->SetPattern(pattern.Ptr()); }), "");
    const auto fresh = BObj::CreateObject<IThumbnailImageClassifier>(LegacyThumbnailImageClassifierClassName);
    EXPECT_NE(InternalErrorSource([&] { fresh->SetPattern(nullptr); }), "");
    const auto foreign =
        BObj::CreateObject<IThumbnailImageClassifierPattern>(u"Image.ThumbnailImageClassifierPattern");
    EXPECT_NE(InternalErrorSource([&] { fresh->SetPattern(foreign.Ptr()); }), "");
    // Neither refused SetPattern call left a pattern behind, so fresh still cannot classify.
    EXPECT_NE(InternalErrorSource([&] { classify(*fresh, LayoutPage(ThumbnailTests::L_Table, 1).Ptr()); }), "");
}

TEST(LegacyThumbnailTrainer, ClassesInTheOrderTheyFirstAppear)
{
    const auto legacy = trainer();
    legacy->SetParams(nullptr);
    legacy->AddImage(LayoutPage(ThumbnailTests::L_Table, 1).Ptr(), 5);
    legacy->AddImage(LayoutPage(ThumbnailTests::L_Letter, 1).Ptr(), 2);
    legacy->AddImage(LayoutPage(ThumbnailTests::L_Table, 2).Ptr(), 5);
    // Too small to give a thumbnail, yet its class is registered: id 9 gets its place with an
    // empty image list.
    legacy->AddImage(ThumbnailTests::DrawPage(300, 200, 75, {}).Ptr(), 9);
    const auto pattern = legacy->Train(nullptr);
    const auto& classes = dynamic_cast<CThumbnailImageTrainingResult&>(*pattern).GetClasses();
    ASSERT_EQ(classes.Size(), 3);
    EXPECT_EQ(classes[0].ClassId, 5);
    EXPECT_EQ(classes[0].Images.Size(), 2);
    EXPECT_EQ(classes[1].ClassId, 2);
    EXPECT_EQ(classes[2].ClassId, 9);
    EXPECT_TRUE(classes[2].Images.IsEmpty());
    EXPECT_NE(InternalErrorSource([&] { legacy->AddImage(LayoutPage(ThumbnailTests::L_Table, 3).Ptr(), -1); }), "");
    EXPECT_NE(InternalErrorSource([&] { legacy->AddImage(nullptr, 1); }), "");
    // A trainer given no image trains an empty pattern, which classifies nothing.
    const auto empty = trainer()->Train(nullptr);
    EXPECT_TRUE(classify(*classifierOf(empty.Ptr()), LayoutPage(ThumbnailTests::L_Table, 1).Ptr()).IsEmpty());
}

using TestSupport::IntBytes;
using TestSupport::Joined;
using TestSupport::TBytes;

TBytes stored(BObj::IObject& object)
{
    BObj::CMemoryFile file;
    {
        // The inner scope ends the archive before the buffer is read, so the bytes are taken only
        // after storing has finished.
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        object.Serialize(archive);
    }
    return TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

// Takes the pattern by reference, so a test can look at its state after a refused load as well as
// after a good one.
std::string loadError(const TBytes& bytes, CThumbnailImageTrainingResult& pattern, bool legacy = false)
{
    return TestSupport::CheckErrorId([&] {
        BObj::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
        BObj::CArchive archive(file, BObj::CArchive::Loading);
        if(legacy) {
            pattern.ReadLegacyArchive(archive);
        } else {
            pattern.Serialize(archive);
        }
    });
}

BObj::CPtr<IImage> thumbnail(int value)
{
    return TestSupport::MakeGrayImage(50, 50, [value](int, int) { return value; });
}

TEST(LegacyTrainingResult, StoredFormRoundTrip)
{
    CThumbnailImageTrainingResult empty;
    // One version byte, then the class count at the front and again at the end; with no classes
    // between them that is 0 and 0.
    EXPECT_EQ(stored(empty), Joined({TBytes{0}, IntBytes({0, 0})}));
    BObj::CArray<CClassImages> classes;
    classes.Add(CClassImages{7, {thumbnail(3), thumbnail(250)}});
    classes.Add(CClassImages{3, {}});
    CThumbnailImageTrainingResult pattern(classes);
    const TBytes bytes = stored(pattern);
    // version, 2, 0, 7, 2, image, image, 1, 3, 0, 2
    const TBytes head = Joined({TBytes{0}, IntBytes({2, 0, 7, 2})});
    // The bytes of the two images lie between head and tail and are not spelled out, so only the
    // two ends are compared. A class is written as index, id, image count and images: 0, 7, 2 and
    // then 1, 3, 0, before the closing count 2.
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    const TBytes tail = IntBytes({1, 3, 0, 2});
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.end() - static_cast<long>(tail.size())));
    CThumbnailImageTrainingResult loaded;
    EXPECT_EQ(loadError(bytes, loaded), "");
    ASSERT_EQ(loaded.GetClasses().Size(), 2);
    EXPECT_EQ(loaded.GetClasses()[0].ClassId, 7);
    EXPECT_EQ(loaded.GetClasses()[1].ClassId, 3);
    // Distance 0 for the second image shows that the pixels and the order of the images came back.
    EXPECT_EQ(CStretchedImageClassifier::CalculateDistance(loaded.GetClasses()[0].Images[1].Ptr(),
                  thumbnail(250).Ptr()),
        0);
}

TEST(LegacyTrainingResult, DamagedFormsAreRefusedAndChangeNothing)
{
    BObj::CArray<CClassImages> classes;
    classes.Add(CClassImages{7, {thumbnail(3)}});
    CThumbnailImageTrainingResult pattern(classes);
    // In order: an image count of -1; a class count of 1 << 28 with almost no data after it; index
    // 2 straight after index 0; a class count of -1; and a first index of 5 among two classes.
    const TBytes cases[] = {Joined({TBytes{0}, IntBytes({2, 0, 7, -1})}), Joined({TBytes{0}, IntBytes({1 << 28, 0})}),
        Joined({TBytes{0}, IntBytes({3, 0, 7, 0, 2, 1, 0, 3})}), Joined({TBytes{0}, IntBytes({-1})}),
        Joined({TBytes{0}, IntBytes({2, 5, 7, 0})})};
    for(const TBytes& bytes : cases) {
        EXPECT_EQ(loadError(bytes, pattern), BObj::ERR_BAD_ARCHIVE.Identifier());
        // The same pattern goes through the five cases, so its one class 7 must survive each of
        // them.
        ASSERT_EQ(pattern.GetClasses().Size(), 1);
        EXPECT_EQ(pattern.GetClasses()[0].ClassId, 7);
    }
}

TEST(LegacyTrainingResult, ReadsTheOlderFormOfSampleLists)
{
    // Slot 0: two samples (an image and a region each); slot 1: none.
    const auto services = BObj::CreateObject<IImageServices>(u"Image.ImageServices");
    const auto region = BObj::CreateObject<IRegion>(u"Image.Region");
    region->SetRect(BObj::CRect(1, 1, 5, 5));
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        // No version byte and no class ids here: slot count 2, slot index 0, sample count 2. The
        // slot index itself becomes the class id on reading.
        archive << 2 << 0 << 2;
        for(int value : {10, 20}) {
            services->StoreImageToArchive(archive, *thumbnail(value), true);
            // Each image is followed by its region, which the reader has to get past to find the
            // next image.
            services->StoreRegionToArchive(archive, *region);
        }
        archive << 1 << 0 << 2;
    }
    const TBytes bytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
    CThumbnailImageTrainingResult pattern;
    EXPECT_EQ(loadError(bytes, pattern, true), "");
    ASSERT_EQ(pattern.GetClasses().Size(), 2);
    EXPECT_EQ(pattern.GetClasses()[0].ClassId, 0);
    EXPECT_EQ(pattern.GetClasses()[0].Images.Size(), 2);
    EXPECT_EQ(pattern.GetClasses()[1].ClassId, 1);
    // Slot 1 missing (indexes 0 and 2 with N = 3), a negative sample count.
    EXPECT_EQ(loadError(IntBytes({3, 0, 0, 2, 0, 3}), pattern, true), BObj::ERR_BAD_ARCHIVE.Identifier());
    // Reads as one slot, index 0, with -2 samples.
    EXPECT_EQ(loadError(IntBytes({1, 0, -2, 1}), pattern, true), BObj::ERR_BAD_ARCHIVE.Identifier());
    // Still the two classes of the good load, not emptied by the refused ones.
    EXPECT_EQ(pattern.GetClasses().Size(), 2);
    // Reading never writes: a storing archive is refused.
    BObj::CMemoryFile out;
    BObj::CArchive storing(out, BObj::CArchive::Storing);
    EXPECT_NE(InternalErrorSource([&] { pattern.ReadLegacyArchive(storing); }), "");
}

} // namespace
