#include "classifiers/StretchedImageClassifier.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "toolset/ImageAccess.h"
#include <gtest/gtest.h>
#include <utility>

namespace {

using Image::CClassImages;
using Image::CStretchedImageClassifier;
using Image::CTrainingClass;

// 50 x 50 thumbnails at a chosen distance from the flat 0 image: the first
// distance / 255 pixels 255, the next one the rest.
BObj::CPtr<Image::IImage> atDistance(int distance)
{
    return TestSupport::MakeGrayImage(50, 50, [distance](int x, int y) {
        const int index = y * 50 + x;
        const int full = distance / 255;
        return index < full ? 255 : index == full ? distance % 255 : 0;
    });
}

BObj::CPtr<Image::IImage> flat(int value, int side = 50)
{
    return TestSupport::MakeGrayImage(side, side, [value](int, int) { return value; });
}

int pixel(Image::IImage& image, int x, int y)
{
    const auto reader = Image::GetGrayImageReader(&image);
    const int value = reader->GetLine(y)[x];
    reader->ReleaseLine(y);
    return value;
}

// Thumbnails far apart from each other (5-column bands: 127500 apart, more
// than the threshold 80000; each 63750 from the flat 0 image).
BObj::CArray<BObj::CPtr<Image::IImage>> distinct(int count, int offset)
{
    BObj::CArray<BObj::CPtr<Image::IImage>> images;
    for(int i = 0; i < count; ++i) {
        const int band = offset + i;
        images.Add(TestSupport::MakeGrayImage(50, 50, [band](int x, int) { return x / 5 == band % 10 ? 255 : 0; }));
    }
    return images;
}

TEST(StretchedImageTraining, WithinTheBudgetEveryThumbnailIsAClassImage)
{
    BObj::CArray<CTrainingClass> classes;
    classes.Add(CTrainingClass{7, {flat(0), flat(0), flat(1), flat(1), flat(2)}});
    classes.Add(CTrainingClass{3, distinct(5, 0)});
    classes.Add(CTrainingClass{12, distinct(5, 5)});
    const BObj::CArray<CClassImages> trained = CStretchedImageClassifier::TrainClasses(classes);
    ASSERT_EQ(trained.Size(), 3);
    EXPECT_EQ(trained[2].ClassId, 12);
    for(int c = 0; c < 3; ++c) {
        ASSERT_EQ(trained[c].Images.Size(), 5);
        for(int i = 0; i < 5; ++i) {
            EXPECT_EQ(trained[c].Images[i], classes[c].Thumbnails[i]);
        }
    }
    EXPECT_TRUE(CStretchedImageClassifier::TrainClasses({}).IsEmpty());
}

TEST(StretchedImageTraining, OverTheBudgetTheClosestPairsMergeFirst)
{
    // 12 thumbnails for 2 classes (budget 10): two merges. Class 1 has two
    // identical thumbnails (distance 0) and a pair at 1000; class 2 a pair
    // at 10 and others far apart.
    BObj::CArray<CTrainingClass> classes;
    BObj::CArray<BObj::CPtr<Image::IImage>> first = distinct(4, 0);
    first.Add(atDistance(5000));
    first.Add(atDistance(5000));
    classes.Add(CTrainingClass{1, first});
    BObj::CArray<BObj::CPtr<Image::IImage>> second = distinct(4, 5);
    second.Add(flat(200));
    second.Add(TestSupport::MakeGrayImage(50, 50, [](int x, int y) { return x == 0 && y < 10 ? 201 : 200; }));
    classes.Add(CTrainingClass{2, second});
    const BObj::CArray<CClassImages> trained = CStretchedImageClassifier::TrainClasses(classes);
    ASSERT_EQ(trained[0].Images.Size(), 5);
    ASSERT_EQ(trained[1].Images.Size(), 5);
    // The merged clusters' means: equal images give themselves; 200 and 201
    // give (401 + 1) / 2 = 201.
    EXPECT_EQ(pixel(*trained[0].Images[4], 0, 0), 255);
    EXPECT_EQ(pixel(*trained[1].Images[4], 0, 5), 201);
    EXPECT_EQ(pixel(*trained[1].Images[4], 3, 5), 200);
}

TEST(StretchedImageTraining, NoPairWithinTheThresholdNoMerge)
{
    BObj::CArray<CTrainingClass> classes;
    classes.Add(CTrainingClass{1, distinct(6, 0)});
    classes.Add(CTrainingClass{2, distinct(6, 3)});
    const BObj::CArray<CClassImages> trained = CStretchedImageClassifier::TrainClasses(classes);
    EXPECT_EQ(trained[0].Images.Size() + trained[1].Images.Size(), 12);
}

TEST(StretchedImageTraining, APairAtTheThresholdMergesAndOneAboveNever)
{
    // One class, 7 thumbnails (budget 5): flat 0 and one at T or T + 1 from
    // it; the others 10-column bands, farther than T from all of them.
    const auto run = [](int distance) {
        BObj::CArray<CTrainingClass> classes;
        BObj::CArray<BObj::CPtr<Image::IImage>> images;
        for(int band = 0; band < 5; ++band) {
            images.Add(TestSupport::MakeGrayImage(50, 50, [band](int x, int) { return x / 10 == band ? 255 : 0; }));
        }
        images.Add(flat(0, 50));
        images.Add(atDistance(distance));
        classes.Add(CTrainingClass{1, images});
        return CStretchedImageClassifier::TrainClasses(classes)[0].Images.Size();
    };
    EXPECT_EQ(run(80000), 6);
    EXPECT_EQ(run(80001), 7);
}

TEST(StretchedImageTraining, MeansRoundHalfUpAndSizesNeverMix)
{
    CStretchedImageClassifier::CCluster pair(flat(10).Ptr());
    pair.Merge(CStretchedImageClassifier::CCluster(flat(11).Ptr()));
    EXPECT_EQ(pixel(*pair.GetMeanImage(), 3, 3), 11);
    CStretchedImageClassifier::CCluster three(flat(10).Ptr());
    three.Merge(CStretchedImageClassifier::CCluster(flat(10).Ptr()));
    three.Merge(CStretchedImageClassifier::CCluster(flat(11).Ptr()));
    EXPECT_EQ(pixel(*three.GetMeanImage(), 3, 3), 10);
    // The distances between clusters use the same rounded means.
    EXPECT_EQ(pair.GetMeanValues()[7], 11);
    EXPECT_EQ(three.GetMeanValues()[7], 10);
    // Clusters of different sizes never merge: an internal error.
    for(const auto& [width, height] : {std::pair{50, 51}, std::pair{51, 50}}) {
        CStretchedImageClassifier::CCluster square(flat(0).Ptr());
        const CStretchedImageClassifier::CCluster other(
            TestSupport::MakeGrayImage(width, height, [](int, int) { return 0; }).Ptr());
        EXPECT_NE(TestSupport::InternalErrorSource([&] { square.Merge(other); }), "") << width << " x " << height;
    }

    // Six equal-looking thumbnails of two sizes in one class (budget 5): the
    // 50s merge with each other, never with the 100s.
    BObj::CArray<CTrainingClass> classes;
    classes.Add(CTrainingClass{1, {flat(0, 50), flat(0, 50), flat(0, 100), flat(0, 100), flat(0, 100), flat(0, 100)}});
    classes.Add(CTrainingClass{2, {}});
    const BObj::CArray<CClassImages> trained = CStretchedImageClassifier::TrainClasses(classes);
    EXPECT_EQ(trained[0].Images.Size(), 6);
    EXPECT_TRUE(trained[1].Images.IsEmpty());
    EXPECT_EQ(trained[1].ClassId, 2);
}

// A flat 50 x 50 thumbnail whose first ten pixels are one brighter: 10 from
// flat(value), and more than the threshold 80000 from flat images 40 or more
// apart and from the bands of distinct().
BObj::CPtr<Image::IImage> bumped(int value)
{
    return TestSupport::MakeGrayImage(50, 50, [value](int x, int y) { return y == 0 && x < 10 ? value + 1 : value; });
}

// Pairs at equal distances wait in a min-heap: after the first of three
// pairs pushed in order (0, 1), (2, 3), (4, 5) is popped, the last one moves
// to the top and the middle one, not smaller, stays below it. So with two
// merges to make (7 thumbnails, budget 5) the pairs (0, 1) and (4, 5) merge,
// not (2, 3).
TEST(StretchedImageTraining, PairsOfEqualDistanceMergeInTheHeapsOrder)
{
    BObj::CArray<BObj::CPtr<Image::IImage>> thumbnails = {flat(60),  bumped(60),  flat(128), bumped(128),
                                                          flat(200), bumped(200), distinct(1, 0)[0]};
    BObj::CArray<CTrainingClass> classes;
    classes.Add(CTrainingClass{4, thumbnails});
    const BObj::CArray<CClassImages> trained = CStretchedImageClassifier::TrainClasses(classes);
    ASSERT_EQ(trained.Size(), 1);
    ASSERT_EQ(trained[0].Images.Size(), 5);
    // Merged means: 60 and 61 give (121 + 1) / 2 = 61, 60 and 60 give 60.
    for(const auto& [image, value] : {std::pair{0, 60}, std::pair{3, 200}}) {
        EXPECT_EQ(pixel(*trained[0].Images[image], 4, 0), value + 1) << image;
        EXPECT_EQ(pixel(*trained[0].Images[image], 10, 0), value) << image;
        EXPECT_EQ(pixel(*trained[0].Images[image], 4, 30), value) << image;
    }
    EXPECT_EQ(trained[0].Images[1], thumbnails[2]);
    EXPECT_EQ(trained[0].Images[2], thumbnails[3]);
    EXPECT_EQ(trained[0].Images[4], thumbnails[6]);
}

// Classes of equal best distances wait in a min-heap too: pushed in order
// A, B, C, popping A leaves C on top. A's one pair merged, A has nothing
// pending; the second merge (17 thumbnails, budget 15) is C's, and B keeps
// all its thumbnails.
TEST(StretchedImageTraining, ClassesOfEqualBestDistanceMergeInTheHeapsOrder)
{
    const auto withPair = [](int value, int others) {
        BObj::CArray<BObj::CPtr<Image::IImage>> images = distinct(others, 0);
        images.Add(flat(value));
        images.Add(bumped(value));
        return images;
    };
    BObj::CArray<CTrainingClass> classes;
    classes.Add(CTrainingClass{1, withPair(60, 4)});
    classes.Add(CTrainingClass{2, withPair(128, 4)});
    classes.Add(CTrainingClass{3, withPair(200, 3)});
    const BObj::CArray<CClassImages> trained = CStretchedImageClassifier::TrainClasses(classes);
    ASSERT_EQ(trained.Size(), 3);
    ASSERT_EQ(trained[0].Images.Size(), 5);
    ASSERT_EQ(trained[1].Images.Size(), 6);
    ASSERT_EQ(trained[2].Images.Size(), 4);
    for(int i = 0; i < 6; ++i) {
        EXPECT_EQ(trained[1].Images[i], classes[1].Thumbnails[i]) << i;
    }
    EXPECT_EQ(pixel(*trained[0].Images[4], 0, 0), 61);
    EXPECT_EQ(pixel(*trained[2].Images[3], 0, 0), 201);
    EXPECT_EQ(pixel(*trained[2].Images[3], 0, 1), 200);
}

} // namespace

namespace {

// A merge drops the pending pairs of both clusters and measures the merged
// one afresh. Seven thumbnails of one class (budget 5): flat 100 and its
// bump (10 apart) merge first; their mean is the bump again (200 / 2 and
// (201 + 1) / 2), 4990 from flat 102, so that pair merges second, into
// (302 + 1) / 3 = (303 + 1) / 3 = 101 everywhere.
TEST(StretchedImageTraining, AMergedClusterIsMeasuredAgainFromItsMean)
{
    BObj::CArray<BObj::CPtr<Image::IImage>> thumbnails = {flat(100), bumped(100), flat(102)};
    for(const BObj::CPtr<Image::IImage>& band : distinct(4, 0)) {
        thumbnails.Add(band);
    }
    BObj::CArray<CTrainingClass> classes;
    classes.Add(CTrainingClass{9, thumbnails});
    const BObj::CArray<CClassImages> trained = CStretchedImageClassifier::TrainClasses(classes);
    ASSERT_EQ(trained[0].Images.Size(), 5);
    EXPECT_EQ(pixel(*trained[0].Images[0], 4, 0), 101);
    EXPECT_EQ(pixel(*trained[0].Images[0], 20, 20), 101);
    for(int i = 1; i < 5; ++i) {
        EXPECT_EQ(trained[0].Images[i], thumbnails[i + 2]) << i;
    }
}

} // namespace
