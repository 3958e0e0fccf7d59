// CDynamicBitSet: a set of non-negative ints held as bits of 32-bit words
// (bit i in word i / 32 at position i % 32), one word inline. Including a bit
// beyond the words grows them (new words zero); the other operations never grow.
#pragma once
#include "brioobj/FastArray.h"
#include "brioobj/Types.h"

namespace BObj {

class BOBJ_EXPORT CDynamicBitSet {
public:
    CDynamicBitSet() noexcept = default;

    // Sets the bit, growing the words to hold it.
    void Include(int bit);
    // Sets `count` bits from `first`; nothing when count is 0.
    void Include(int first, int count);
    // Clears the bit when it lies inside the words, else nothing.
    void Exclude(int bit);
    bool Has(int bit) const;
    bool IsEmpty() const;
    // The number of set bits.
    int ElementsCount() const;
    // Clears every bit (the words stay).
    void DeleteAll();

    // The smallest set bit greater than `index` (-1 finds the first), or -1.
    int FindNextElement(int index) const;
    int FindFirstElement() const { return FindNextElement(-1); }

    // The word storage.
    int WordsCount() const { return words.Size(); }
    DWORD GetWord(int index) const { return words[index]; }
    void SetWord(int index, DWORD value) { words[index] = value; }
    // Enlarges the storage to `wordsCount` words, the new ones zero; a count
    // not larger than the present one is an internal error.
    void Grow(int wordsCount);

    CDynamicBitSet& operator|=(const CDynamicBitSet& other);
    CDynamicBitSet& operator&=(const CDynamicBitSet& other);
    // Removes the bits of the other set.
    CDynamicBitSet& operator-=(const CDynamicBitSet& other);
    friend CDynamicBitSet operator|(CDynamicBitSet a, const CDynamicBitSet& b) { return a |= b; }
    friend CDynamicBitSet operator&(CDynamicBitSet a, const CDynamicBitSet& b) { return a &= b; }
    friend CDynamicBitSet operator-(CDynamicBitSet a, const CDynamicBitSet& b) { return a -= b; }
    // True when both hold the same bits (zero words beyond the other's count do not matter).
    friend BOBJ_EXPORT bool operator==(const CDynamicBitSet& a, const CDynamicBitSet& b);
    // True when the sets share a bit.
    bool Intersects(const CDynamicBitSet& other) const;

private:
    CFastArray<DWORD, 1> words;
};

} // namespace BObj
