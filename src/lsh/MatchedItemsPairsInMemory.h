// The in-memory pair stores: CMatchedItemsPairsInMemory, the item pairs of a
// match of the in-memory index in an array, and CMatchedImagesPairsInMemory,
// the same pairs group by group, one group per (this image, other image).
// Neither is registered: the index and the retrieval indexes make them.
#pragma once
#include "lsh/MatchedItemsPairs.h"
#include "brioobj/Ptr.h"

namespace Image {

class CMatchedItemsPairsInMemory : public IMatchedItemsPairs {
public:
    // Copies the pairs (unless they are the store's own), sorts them by
    // OtherItemId, then ThisItemId, and rewinds.
    void SetPairs(const BObj::CArray<CMatchedItemsPair>& newPairs);
    // The same, taking the pairs over.
    void SetPairs(BObj::CArray<CMatchedItemsPair>&& newPairs);

    int64_t GetPairsCount() const override { return pairs.Size(); }
    CMatchedItemsPair GetNextPair() override;
    void Reset() override { position = 0; }

private:
    friend class CMatchedImagesPairsInMemory;

    int position = 0;
    BObj::CArray<CMatchedItemsPair> pairs;

    void sortAndRewind();
};

class CMatchedImagesPairsInMemory : public IMatchedItemsPairsGroupedByImage {
public:
    // The store must be a CMatchedItemsPairsInMemory (internal error
    // otherwise); its pairs are reordered in place by this image, then other
    // image, and it is rewound.
    explicit CMatchedImagesPairsInMemory(IMatchedItemsPairs* itemPairs);

    bool MoveToNextImagesPair() override;
    void GetImagesPair(uint32_t& thisImageId, uint32_t& otherImageId) const override;
    int GetPairsCount() const override;
    void GetPointsPairs(BObj::CArray<CMatchedPointsPair>& result) const override;
    void GetPointsPairsWithWeights(BObj::CArray<CWeightedMatchedPointsPair>& result) const override;
    void GetItemIdsPairs(BObj::CArray<CItemIdsPair>& result) const override;
    int64_t GetTotalPairsCount() const override { return items->GetPairsCount(); }
    int64_t GetReadPairsCount() const override { return readCount; }
    void Reset() override;

private:
    static constexpr uint32_t NoImage = 0xFFFFFFFFu;

    BObj::CPtr<CMatchedItemsPairsInMemory> items;
    uint32_t thisImage = NoImage;
    uint32_t otherImage = NoImage;
    BObj::CArray<CItemIdsPair> groupIds;
    BObj::CArray<double> groupWeights;
    int readCount = 0;
    // The first pair of the next group, read while finishing the current one.
    uint32_t nextThisImage = NoImage;
    uint32_t nextOtherImage = NoImage;
    CItemIdsPair nextIds;
    float nextWeight = 0.0f;

    void startGroup(uint32_t thisImageId, uint32_t otherImageId, const CItemIdsPair& ids, float weight);
    void readRestOfGroup();
    void checkGroup() const;
};

} // namespace Image
