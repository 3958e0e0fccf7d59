// Image pairs found by duplicate and similarity search, read through
// IMatchedImagesPairs: CMatchedImagesPairs verifies the point pairs of every
// image pair of a grouped store with a planar similarity and returns the
// pairs that pass; CSimpleMatchedImagesPairs returns a list worked out by its
// creator, sorted by image ids.
#pragma once
#include "lsh/MatchedItemsPairs.h"
#include "brioobj/Ptr.h"
#include <array>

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
CImagesPairVerification VerifyImagesPair(const BObj::CArray<CWeightedMatchedPointsPair>& pairs);

class CMatchedImagesPairs : public IMatchedImagesPairs {
public:
    // The store is required (internal error for null) and read from its
    // current position.
    explicit CMatchedImagesPairs(IMatchedItemsPairsGroupedByImage* groupedPairs);

    CMatchedImagesPair GetNextImagesPair() override;
    void Reset() override;
    int64_t GetTotalCount() const override { return store->GetTotalPairsCount(); }
    int64_t GetProcessedCount() const override { return store->GetReadPairsCount(); }

    // The model of the most recently accepted pair, (1, 0, 0, 0) before any.
    void GetParams(double* params) const;

private:
    BObj::CPtr<IMatchedItemsPairsGroupedByImage> store;
    bool exhausted = false;
    std::array<double, 4> model{1.0, 0.0, 0.0, 0.0};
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
