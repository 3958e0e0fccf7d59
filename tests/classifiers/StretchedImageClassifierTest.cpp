/*
 * Checks the classifier's building blocks and its scoring on gray images whose distances can be
 * worked out by hand. The size and threshold tables come first, then the distance between two
 * images, and then Classify, which relies on such distances and thresholds to give each class a
 * score from 0 to 100. The last case covers a cluster that holds a single thumbnail.
 */
#include "classifiers/StretchedImageClassifier.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "toolset/ImageAccess.h"
#include <gtest/gtest.h>

namespace {

using Image::CClassImages;
using Image::CStretchedImageClassifier;
using TestSupport::InternalErrorSource;
using TestSupport::MakeGrayImage;

BObj::CPtr<Image::IImage> flat(int width, int height, int value)
{
    return MakeGrayImage(width, height, [value](int, int) { return value; });
}

TEST(StretchedImageClassifier, ThumbnailSizesAndThresholds)
{
    // Both sides of each limit are listed, since the upper limits are inclusive: 2000 still gives
    // 50 and 2001 gives 100. -1 means that there is no thumbnail size.
    const std::pair<int, int> sizes[] = {{500, -1}, {501, 50}, {2000, 50}, {2001, 100}, {5000, 100}, {5001, 150},
        {10000, 150}, {10001, 200}};
    for(const auto& [side, thumbnail] : sizes) {
        EXPECT_EQ(CStretchedImageClassifier::GetThumbnailSize(side), thumbnail) << side;
    }
    const std::pair<int, int> thresholds[] = {{50, 80000}, {100, 200000}, {150, 360000}, {200, 400000}, {75, -1}};
    for(const auto& [side, threshold] : thresholds) {
        EXPECT_EQ(CStretchedImageClassifier::GetAcceptanceThreshold(side), threshold) << side;
    }
}

TEST(StretchedImageClassifier, DistancesOfGrayImagesOfOneSize)
{
    const auto a = MakeGrayImage(3, 2, [](int x, int y) { return 10 * x + y; });
    const auto b = MakeGrayImage(3, 2, [](int x, int) { return 5 * x; });
    // |0-0|+|10-5|+|20-10| + |1-0|+|11-5|+|21-10| = 15 + 18
    EXPECT_EQ(CStretchedImageClassifier::CalculateDistance(a.Ptr(), b.Ptr()), 33);
    // Different sizes are an ordinary outcome, reported as -1, while an image that is not gray is
    // an internal error even when the sizes agree.
    EXPECT_EQ(CStretchedImageClassifier::CalculateDistance(flat(50, 50, 0).Ptr(), flat(50, 51, 0).Ptr()), -1);
    const auto page = TestSupport::MakeBlackWhiteImage({"#.", ".#"});
    EXPECT_NE(InternalErrorSource([&] { CStretchedImageClassifier::CalculateDistance(page.Ptr(), flat(2, 2, 0).Ptr()); }),
        "");
}

// A 50 x 50 thumbnail at distance d from the flat image of 0: d / 255
// pixels of 255 and one pixel of the rest.
BObj::CPtr<Image::IImage> atDistance(int distance)
{
    // Pixels are filled row by row. For 40000, 156 pixels of 255 make 39780 and pixel 156 holds
    // the remaining 220. The 2500 pixels can reach 637500 at most.
    return MakeGrayImage(50, 50, [distance](int x, int y) {
        const int index = y * 50 + x;
        const int full = distance / 255;
        return index < full ? 255 : index == full ? distance % 255 : 0;
    });
}

TEST(StretchedImageClassifier, ScoresAgainstTheNearestClassImage)
{
    BObj::CArray<CClassImages> classes;
    classes.Add(CClassImages{7, {flat(50, 50, 0), flat(50, 50, 200)}});
    classes.Add(CClassImages{3, {flat(100, 100, 0)}});
    classes.Add(CClassImages{4, {}});
    BObj::CArray<int> scores;
    // Scores follow the order of the classes, not their ids. The first class has an exact match,
    // which outweighs its other image at 200 * 2500 = 500000; the second has only images of
    // another size and the third has none, so both score 0.
    CStretchedImageClassifier::Classify(classes, flat(50, 50, 200).Ptr(), scores);
    EXPECT_EQ(scores, (BObj::CArray<int>{100, 0, 0}));
    // T = 80000: T - 401 scores 1, T - 400 scores 0, T + 1 is above T.
    const std::pair<int, int> cases[] = {{79599, 1}, {79600, 0}, {80001, 0}, {0, 100}, {40000, 50}};
    for(const auto& [distance, score] : cases) {
        // The flat 0 image is the nearest in each case. The score is the unused share of the
        // threshold in percent: 401 / 80000 is just over half a point and gives 1, exactly half a
        // point gives 0.
        CStretchedImageClassifier::Classify(classes, atDistance(distance).Ptr(), scores);
        EXPECT_EQ(scores[0], score) << distance;
    }
    // Sizes without a threshold score 0 everywhere.
    for(const auto& thumbnail : {flat(75, 75, 0), flat(50, 100, 0)}) {
        // The array still holds 50 from the last case above, so the zeros also show that old
        // scores are overwritten.
        CStretchedImageClassifier::Classify(classes, thumbnail.Ptr(), scores);
        EXPECT_EQ(scores, (BObj::CArray<int>{0, 0, 0}));
    }
    EXPECT_NE(InternalErrorSource([&] { CStretchedImageClassifier::Classify(classes, nullptr, scores); }), "");
}

TEST(StretchedImageClassifier, AClusterOfOneThumbnailHasItAsItsMean)
{
    const auto thumbnail = MakeGrayImage(4, 3, [](int x, int y) { return x + 4 * y; });
    CStretchedImageClassifier::CCluster cluster(thumbnail.Ptr());
    EXPECT_EQ(cluster.GetCount(), 1);
    // Sums run row after row: index 5 in a width of 4 is pixel (1, 1), whose value is 1 + 4 = 5.
    EXPECT_EQ(cluster.GetSums()[5], 5);
    EXPECT_EQ(cluster.GetMeanImage(), thumbnail);
    const auto page = TestSupport::MakeBlackWhiteImage({"#."});
    EXPECT_NE(InternalErrorSource([&] { CStretchedImageClassifier::CCluster{page.Ptr()}; }), "");
}

} // namespace
