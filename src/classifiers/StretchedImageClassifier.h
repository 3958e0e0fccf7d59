// The engine of the legacy thumbnail classifier: square gray thumbnails of
// whole pages (50, 100, 150 or 200 pixels a side, each pixel the share of
// black page pixels it covers, LegacyThumbnails.h) compared by their L1
// distance, and scored against the cluster means of trained classes. The
// engine keeps nothing between calls.
#pragma once
#include "image/Image.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"
#include <vector>

namespace Image {

// One trained class: its id and the mean images of its clusters.
struct CClassImages {
    int ClassId = -1;
    BObj::CArray<BObj::CPtr<IImage>> Images;
};

// One class of the training input: its id and its thumbnails.
struct CTrainingClass {
    int ClassId = -1;
    BObj::CArray<BObj::CPtr<IImage>> Thumbnails;
};

class CStretchedImageClassifier {
public:
    // A group of one class's thumbnails merged in training: their size,
    // their number, the per-pixel sums (row by row) and the mean, made when
    // first asked for (a cluster of one thumbnail has that thumbnail as its
    // mean).
    class CCluster {
    public:
        // A gray thumbnail (another kind is an internal error).
        explicit CCluster(IImage* thumbnail);

        int GetWidth() const { return width; }
        int GetHeight() const { return height; }
        int GetCount() const { return count; }
        const std::vector<int>& GetSums() const { return sums; }
        // (sum + count / 2) / count per pixel, kept once made.
        BObj::CPtr<IImage> GetMeanImage();
        // The mean pixel values, from the sums.
        std::vector<int> GetMeanValues() const;
        // Takes over the other cluster's thumbnails (of this size: internal
        // error otherwise); the mean is made again when next asked for.
        void Merge(const CCluster& other);

    private:
        int width = 0;
        int height = 0;
        int count = 0;
        std::vector<int> sums;
        BObj::CPtr<IImage> mean;
    };

    // The thumbnail side for a page whose padded square has `side` pixels a
    // side: 200 above 10000, 150 above 5000, 100 above 2000, 50 above 500,
    // else -1 (too small to classify).
    static int GetThumbnailSize(int side);
    // The largest L1 distance at which a square thumbnail of the side is
    // accepted: 80000, 200000, 360000 and 400000 for 50, 100, 150 and 200;
    // -1 for any other side.
    static int GetAcceptanceThreshold(int side);
    // The sum of the pixels' absolute differences of two gray images (another
    // kind is an internal error), or -1 when their sizes differ.
    static int CalculateDistance(IImage* first, IImage* second);
    // One score 0 ... 100 per class, in the classes' order: 100 minus the
    // least distance to the class's images as a percentage of the threshold
    // (rounded half up), 0 above the threshold, for a class without an image
    // of the thumbnail's size, and for every class when the thumbnail has no
    // threshold. A null thumbnail is an internal error.
    static void Classify(const BObj::CArray<CClassImages>& classes, IImage* thumbnail, BObj::CArray<int>& scores);

    // The class entries trained from the classes' thumbnails, in class
    // order: every thumbnail starts as a cluster of its own; while the
    // clusters outnumber five per class, the closest pair of one class
    // within the acceptance threshold of its size (the L1 distance of their
    // rounded means) is merged, over all classes, until no such pair is
    // left. A class's images are the means of its clusters in the order of
    // their first thumbnails; a cluster never merged gives its very
    // thumbnail. The pending pairs of a class and the classes with pending
    // pairs wait in min-heaps (frame/PriorityQueues.h): of equal distances
    // the heap's moves decide, given the order of the pushes (pairs by
    // ascending indexes, classes in input order) and of the deletions (a
    // cluster's pairs by the other cluster's index).
    static BObj::CArray<CClassImages> TrainClasses(const BObj::CArray<CTrainingClass>& classes);
};

} // namespace Image
