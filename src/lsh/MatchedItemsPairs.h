// Matched item pairs: the records a match of the inverted LSH index produces
// and the two cursors through which consumers read them, over all pairs
// (IMatchedItemsPairs) and grouped by image pair
// (IMatchedItemsPairsGroupedByImage).
//
// An item id holds the image id in its high 32 bits and the point id in its
// low 32 bits; a point id holds x in bits 20 to 31 and y in bits 8 to 19.
#pragma once
#include "brioobj/Array.h"
#include "brioobj/Object.h"
#include "brioobj/Rect.h"
#include "brioobj/Types.h"
#include <cstdint>

namespace Image {

struct CMatchedItemsPair {
    int64_t OtherItemId = -1;
    int64_t ThisItemId = -1;
    float Weight = 0.0f;
};

struct CMatchedPointsPair {
    BObj::CPoint ThisPoint;
    BObj::CPoint OtherPoint;
};

struct CWeightedMatchedPointsPair {
    BObj::CPoint ThisPoint;
    BObj::CPoint OtherPoint;
    double Weight = 0.0;
};

struct CItemIdsPair {
    uint32_t ThisPointId = 0;
    uint32_t OtherPointId = 0;
};

// The image (group) of an item id: its high 32 bits.
constexpr uint32_t ImageIdOfItem(int64_t itemId) noexcept
{
    return static_cast<uint32_t>(static_cast<uint64_t>(itemId) >> 32);
}

// The point id of an item id: its low 32 bits.
constexpr uint32_t PointIdOfItem(int64_t itemId) noexcept
{
    return static_cast<uint32_t>(static_cast<uint64_t>(itemId) & 0xFFFFFFFFu);
}

// The position packed in a point id; its lowest 8 bits are not part of it.
constexpr BObj::CPoint PointOfPointId(uint32_t pointId) noexcept
{
    return {static_cast<int>((pointId >> 20) & 0xFFF), static_cast<int>((pointId >> 8) & 0xFFF)};
}

// A forward cursor over item pairs.
class IMatchedItemsPairs : public virtual BObj::IObject {
public:
    virtual int64_t GetPairsCount() const = 0;
    // The next pair in store order; { -1, -1, 0 } once all pairs were returned.
    virtual CMatchedItemsPair GetNextPair() = 0;
    virtual void Reset() = 0;
};

// The pairs of an item store, one group per (this image, other image).
// MoveToNextImagesPair until false; after each true answer the group
// accessors describe the current group.
class IMatchedItemsPairsGroupedByImage : public virtual BObj::IObject {
public:
    virtual bool MoveToNextImagesPair() = 0;
    virtual void GetImagesPair(uint32_t& thisImageId, uint32_t& otherImageId) const = 0;
    virtual int GetPairsCount() const = 0;
    virtual void GetPointsPairs(BObj::CArray<CMatchedPointsPair>& pairs) const = 0;
    virtual void GetPointsPairsWithWeights(BObj::CArray<CWeightedMatchedPointsPair>& pairs) const = 0;
    virtual void GetItemIdsPairs(BObj::CArray<CItemIdsPair>& pairs) const = 0;
    virtual int64_t GetTotalPairsCount() const = 0;
    // Item pairs read so far, for progress against the total.
    virtual int64_t GetReadPairsCount() const = 0;
    virtual void Reset() = 0;
};

} // namespace Image
