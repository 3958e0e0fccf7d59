// Small builders shared by the LSH index tests.
#pragma once
#include "lsh/InvertedLshMatchIndexWithHashTables.h"
#include "brioobj/Ptr.h"
#include <initializer_list>
#include <vector>

namespace LshTest {

// The group takes the upper 32 bits and the point the lower 32, so ItemId(1, 5) is 0x100000005. A
// group of 0x80000000 or more gives a negative id.
inline int64_t ItemId(uint32_t group, uint32_t point)
{
    // Widened before the shift, as shifting a 32-bit value by 32 is undefined.
    return static_cast<int64_t>((static_cast<uint64_t>(group) << 32) | point);
}

inline Image::CInvertedLshIndexItem Item(int64_t id, std::initializer_list<uint64_t> keys, int64_t auxData = 0)
{
    Image::CInvertedLshIndexItem item;
    item.Id = id;
    item.AuxData = auxData;
    // Keys keep the order of the list, repeated ones included.
    for(const uint64_t key : keys) {
        item.HashKeys.Add(key);
    }
    return item;
}

inline BObj::CPtr<Image::CInvertedLshMatchIndexWithHashTables> NewIndex(int tables, int keyBits, int auxBits)
{
    BObj::CPtr<Image::CInvertedLshMatchIndexWithHashTables> index(new Image::CInvertedLshMatchIndexWithHashTables());
    BObj::CPtr<Image::IInvertedLshMatchIndexParams> params(
        new Image::CInvertedLshMatchIndexParams(tables, keyBits, auxBits));
    index->Create(params.Ptr(), {});
    return index;
}

inline void AddItems(Image::IInvertedLshMatchIndex& index, std::initializer_list<Image::CInvertedLshIndexItem> items,
                     Image::IIdfCalculatorForInvertedLshIndex* stopList = nullptr)
{
    BObj::CArray<Image::CInvertedLshIndexItem> array;
    for(const auto& item : items) {
        array.Add(item);
    }
    // All items go in as one batch, with a single call even for an empty list.
    index.Add(array, stopList);
}

inline std::vector<Image::CMatchedItemsPair> AllPairs(Image::IMatchedItemsPairs& store)
{
    std::vector<Image::CMatchedItemsPair> pairs;
    // Only a pair with both ids -1 ends the loop; one with a single -1 is still collected.
    for(auto pair = store.GetNextPair(); pair.ThisItemId != -1 || pair.OtherItemId != -1; pair = store.GetNextPair()) {
        pairs.push_back(pair);
    }
    return pairs;
}

} // namespace LshTest
