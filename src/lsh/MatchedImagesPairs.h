// Image pairs found by duplicate and similarity search, read through
// IMatchedImagesPairs: CMatchedImagesPairs verifies the point pairs of every
// image pair of a grouped store with a planar similarity and returns the
// pairs that pass; CSimpleMatchedImagesPairs returns a list worked out by its
// creator, sorted by image ids.
#pragma once
#include "lsh/MatchedItemsPairs.h"
#include "brioobj/Ptr.h"
#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Image {

struct CMatchedImagesPair {
    uint32_t OtherImageId = 0xFFFFFFFFu;
    uint32_t ThisImageId = 0xFFFFFFFFu;
    int32_t InliersCount = 0;
    double Score = 0.0;
};

class IMatchedImagesPairs : public virtual BObj::IObject {
public:
    // The next pair; the end record (both ids all bits set) when none is left.
    virtual CMatchedImagesPair GetNextImagesPair() = 0;
    virtual void Reset() = 0;
    // Progress: processed against total (item pairs for the verifier, image
    // pairs for the list).
    virtual int64_t GetTotalCount() const = 0;
    virtual int64_t GetProcessedCount() const = 0;
};

// Removes the near-duplicates among point pairs: two pairs whose this points
// and whose other points differ by at most 2 in x and y. Of two such pairs
// the one of greater weight stays, the earlier on equal weights; the kept
// pairs keep their order.
void RemoveNearDuplicatePointsPairs(BObj::CArray<CWeightedMatchedPointsPair>& pairs);

// What the verification knows of one image: its size in pixels and the
// number of its indexed points.
struct CImageExtent {
    int Width = 0;
    int Height = 0;
    int PointsCount = 0;
};

// The extents of the images of one index, by image id.
using CImageExtents = std::unordered_map<uint32_t, CImageExtent>;

// The outcome of verifying the point pairs of one image pair.
struct CImagesPairVerification {
    bool Accepted = false;
    int InliersCount = 0;
    double Score = 0.0;
    // Scale, angle in radians, shift x, shift y of the accepted model.
    std::array<double, 4> Model{1.0, 0.0, 0.0, 0.0};
};

// Fits a planar similarity from this points to other points (threshold 3, 15
// trials); accepted when at least 3 matches, and more than six in ten of the
// pairs, agree with it (repeated structure gives many pairs of look-alike
// points of which few agree), the score being the sum over them of the mean of
// the two points' weights.
//
// With the extents of both images, what every near duplicate (turned,
// scaled, cropped, re-encoded) has is required too:
// - a model that maps one image onto the other at a scale of 1/8 to 8;
// - inliers spread over one eighth of an image at least: the larger of the
//   two sides of their bounding box, over the image's diagonal, in the image
//   where they spread the more (a chance agreement of look-alike points is
//   one spot of a few neighbouring points);
// - no second model among the outliers that repeats the first one moved
//   (the same scale and turn, another shift) with a quarter of its inliers or
//   more: the first model is then one of the periods of a repeated structure
//   (windows, bricks), not the place of one image in the other.
CImagesPairVerification VerifyImagesPair(const BObj::CArray<CWeightedMatchedPointsPair>& pairs,
                                         const CImageExtent* thisImage = nullptr,
                                         const CImageExtent* otherImage = nullptr);

class CMatchedImagesPairs : public IMatchedImagesPairs {
public:
    // The store is required (internal error for null) and read from its
    // current position. With the extents of the images of both sides, every
    // pair whose images both have one is verified against them too. With
    // more than one thread (0: one a processor of the process), image pairs
    // are read ahead in batches of at most 256 pairs and 2^18 point pairs
    // and verified on that many threads: the same pairs come in the same
    // order, and the processed count runs ahead by the batch.
    explicit CMatchedImagesPairs(IMatchedItemsPairsGroupedByImage* groupedPairs,
                                 std::shared_ptr<const CImageExtents> thisImages = nullptr,
                                 std::shared_ptr<const CImageExtents> otherImages = nullptr, int threads = 1);

    CMatchedImagesPair GetNextImagesPair() override;
    void Reset() override;
    int64_t GetTotalCount() const override { return store->GetTotalPairsCount(); }
    int64_t GetProcessedCount() const override { return store->GetReadPairsCount(); }

    // The model of the most recently accepted pair, (1, 0, 0, 0) before any.
    void GetParams(double* params) const;

private:
    // An image pair read from the store with its verification.
    struct CReadPair {
        CMatchedImagesPair Record;
        BObj::CArray<CWeightedMatchedPointsPair> Pairs;
        CImagesPairVerification Verification;
    };

    BObj::CPtr<IMatchedItemsPairsGroupedByImage> store;
    std::shared_ptr<const CImageExtents> thisExtents;
    std::shared_ptr<const CImageExtents> otherExtents;
    int threadsCount;
    bool exhausted = false;
    std::array<double, 4> model{1.0, 0.0, 0.0, 0.0};
    std::vector<CReadPair> readAhead;
    std::size_t nextRead = 0;

    bool readPair(CReadPair& read);
    void verify(CReadPair& read) const;
    bool readBatch();
};

class CSimpleMatchedImagesPairs : public IMatchedImagesPairs {
public:
    // Copies the pairs and sorts them by other image, then this image, as
    // signed 32-bit ids.
    explicit CSimpleMatchedImagesPairs(const BObj::CArray<CMatchedImagesPair>& imagesPairs);

    CMatchedImagesPair GetNextImagesPair() override;
    void Reset() override { position = 0; }
    int64_t GetTotalCount() const override { return pairs.Size(); }
    int64_t GetProcessedCount() const override { return position; }

private:
    BObj::CArray<CMatchedImagesPair> pairs;
    int position = 0;
};

} // namespace Image
