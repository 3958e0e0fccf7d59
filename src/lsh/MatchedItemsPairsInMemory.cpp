/*
 * Sorts matched item pairs held in an array and hands them out one by one or as groups of one
 * image pair. The grouped cursor has no copy of its own: its constructor reorders the store's
 * array, and groups are then read through the store's GetNextPair. Both cursors therefore share
 * one position and one order, and calling GetNextPair, Reset or SetPairs on the store during
 * grouped reading disturbs the groups. A group ends only when a pair of another image pair is
 * read, so that pair is kept as the start of the next group.
 */
#include "lsh/MatchedItemsPairsInMemory.h"
#include "brioobj/Errors.h"
#include "brioobj/Sort.h"
#include <utility>

namespace Image {

namespace {

// Ids compare as signed numbers, so images from 0x80000000 up sort before image 0. Weights take no
// part, which leaves the order of pairs with equal ids open.
bool byItemIds(const CMatchedItemsPair& a, const CMatchedItemsPair& b)
{
    if(a.OtherItemId != b.OtherItemId) {
        return a.OtherItemId < b.OtherItemId;
    }
    return a.ThisItemId < b.ThisItemId;
}

// By image pair and, inside one image pair, by item ids as the store keeps
// them: the pairs of a group then come in the order of the SQLite form's
// image-pairs table (other point, then this point), so that the verifier,
// whose outcome depends on that order, scores both forms alike.
bool byImagesThenItemIds(const CMatchedItemsPair& a, const CMatchedItemsPair& b)
{
    const uint32_t thisA = ImageIdOfItem(a.ThisItemId);
    const uint32_t thisB = ImageIdOfItem(b.ThisItemId);
    if(thisA != thisB) {
        return thisA < thisB;
    }
    const uint32_t otherA = ImageIdOfItem(a.OtherItemId);
    const uint32_t otherB = ImageIdOfItem(b.OtherItemId);
    if(otherA != otherB) {
        return otherA < otherB;
    }
    return byItemIds(a, b);
}

CItemIdsPair pointIdsOf(const CMatchedItemsPair& pair)
{
    return {PointIdOfItem(pair.ThisItemId), PointIdOfItem(pair.OtherItemId)};
}

// Both ids must be -1; a pair with just one of them at -1 is still data.
bool isEndMarker(const CMatchedItemsPair& pair)
{
    return pair.OtherItemId == -1 && pair.ThisItemId == -1;
}

} // namespace

void CMatchedItemsPairsInMemory::SetPairs(const BObj::CArray<CMatchedItemsPair>& newPairs)
{
    if(&newPairs != &pairs) {
        pairs = newPairs;
    }
    sortAndRewind();
}

void CMatchedItemsPairsInMemory::SetPairs(BObj::CArray<CMatchedItemsPair>&& newPairs)
{
    // An array must not be moved onto itself; the sort and the rewind are still due in that case.
    if(&newPairs != &pairs) {
        pairs = std::move(newPairs);
    }
    sortAndRewind();
}

void CMatchedItemsPairsInMemory::sortAndRewind()
{
    BObj::QuickSort(pairs, byItemIds);
    position = 0;
}

CMatchedItemsPair CMatchedItemsPairsInMemory::GetNextPair()
{
    // The position stays at the end, so further calls keep returning the end record until Reset or
    // SetPairs.
    if(position >= pairs.Size()) {
        return {};
    }
    return pairs[position++];
}

CMatchedImagesPairsInMemory::CMatchedImagesPairsInMemory(IMatchedItemsPairs* itemPairs)
{
    auto* store = dynamic_cast<CMatchedItemsPairsInMemory*>(itemPairs);
    BObjAssert(store != nullptr);
    items = store;
    // Grouping compares neighbouring pairs only, so all pairs of one image pair have to be
    // adjacent before the first read.
    BObj::QuickSort(items->pairs, byImagesThenItemIds);
    items->Reset();
}

bool CMatchedImagesPairsInMemory::MoveToNextImagesPair()
{
    groupIds.DeleteAll();
    groupWeights.DeleteAll();
    // A set current image means that reading has begun, and the look-ahead then decides whether a
    // group is left. The current ids survive the last group, so repeated calls stay false instead
    // of reading again.
    if(thisImage != NoImage || otherImage != NoImage) {
        if(nextThisImage == NoImage && nextOtherImage == NoImage) {
            return false;
        }
        startGroup(nextThisImage, nextOtherImage, nextIds, nextWeight);
        return true;
    }
    const CMatchedItemsPair first = items->GetNextPair();
    if(isEndMarker(first)) {
        return false;
    }
    readCount++;
    startGroup(ImageIdOfItem(first.ThisItemId), ImageIdOfItem(first.OtherItemId), pointIdsOf(first), first.Weight);
    return true;
}

void CMatchedImagesPairsInMemory::startGroup(uint32_t thisImageId, uint32_t otherImageId, const CItemIdsPair& ids,
                                             float weight)
{
    thisImage = thisImageId;
    otherImage = otherImageId;
    // The ids may refer to nextIds, which readRestOfGroup overwrites, so they are stored before it
    // runs.
    groupIds.Add(ids);
    groupWeights.Add(weight);
    readRestOfGroup();
}

void CMatchedImagesPairsInMemory::readRestOfGroup()
{
    BObjAssert(thisImage != NoImage || otherImage != NoImage);
    // If the store ends inside this group, these values remain and tell the next move that nothing
    // follows.
    nextThisImage = NoImage;
    nextOtherImage = NoImage;
    for(CMatchedItemsPair pair = items->GetNextPair(); !isEndMarker(pair); pair = items->GetNextPair()) {
        // The look-ahead is counted too: for image pairs (1,2), (1,2), (1,3) the first group has 2
        // pairs while the count is already 3.
        readCount++;
        const uint32_t pairThis = ImageIdOfItem(pair.ThisItemId);
        const uint32_t pairOther = ImageIdOfItem(pair.OtherItemId);
        if(pairThis != thisImage || pairOther != otherImage) {
            nextThisImage = pairThis;
            nextOtherImage = pairOther;
            nextIds = pointIdsOf(pair);
            nextWeight = pair.Weight;
            return;
        }
        groupIds.Add(pointIdsOf(pair));
        groupWeights.Add(pair.Weight);
    }
}

void CMatchedImagesPairsInMemory::GetImagesPair(uint32_t& thisImageId, uint32_t& otherImageId) const
{
    BObjAssert(thisImage != NoImage || otherImage != NoImage);
    thisImageId = thisImage;
    otherImageId = otherImage;
}

void CMatchedImagesPairsInMemory::checkGroup() const
{
    BObjAssert(groupIds.Size() > 0);
}

int CMatchedImagesPairsInMemory::GetPairsCount() const
{
    checkGroup();
    return groupIds.Size();
}

void CMatchedImagesPairsInMemory::GetPointsPairs(BObj::CArray<CMatchedPointsPair>& result) const
{
    checkGroup();
    result.SetSize(groupIds.Size());
    for(int i = 0; i < groupIds.Size(); i++) {
        // Point id 0x00A01400, for example, gives x = 0x00A = 10 and y = 0x014 = 20.
        result[i] = {PointOfPointId(groupIds[i].ThisPointId), PointOfPointId(groupIds[i].OtherPointId)};
    }
}

void CMatchedImagesPairsInMemory::GetPointsPairsWithWeights(BObj::CArray<CWeightedMatchedPointsPair>& result) const
{
    checkGroup();
    BObjAssert(groupIds.Size() == groupWeights.Size());
    result.SetSize(groupIds.Size());
    for(int i = 0; i < groupIds.Size(); i++) {
        result[i] = {PointOfPointId(groupIds[i].ThisPointId), PointOfPointId(groupIds[i].OtherPointId), groupWeights[i]};
    }
}

void CMatchedImagesPairsInMemory::GetItemIdsPairs(BObj::CArray<CItemIdsPair>& result) const
{
    result = groupIds;
}

// The store keeps its grouped order, so a rewind is enough and no new sort is needed.
void CMatchedImagesPairsInMemory::Reset()
{
    thisImage = NoImage;
    otherImage = NoImage;
    groupIds.DeleteAll();
    groupWeights.DeleteAll();
    nextThisImage = NoImage;
    nextOtherImage = NoImage;
    items->Reset();
    readCount = 0;
}

} // namespace Image
