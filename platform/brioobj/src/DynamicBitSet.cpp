#include "brioobj/DynamicBitSet.h"
#include <algorithm>
#include <bit>

namespace BObj {

namespace {

constexpr int WordBits = 32;

int wordOf(int bit) { return bit / WordBits; }
DWORD maskOf(int bit) { return DWORD(1) << (bit % WordBits); }

} // namespace

void CDynamicBitSet::Include(int bit)
{
    BObjAssert(bit >= 0);
    const int word = wordOf(bit);
    if(word >= words.Size()) {
        words.SetSize(word + 1);
    }
    words[word] |= maskOf(bit);
}

void CDynamicBitSet::Include(int first, int count)
{
    BObjAssert(first >= 0 && count >= 0 && count <= INT_MAX - first);
    if(count == 0) {
        return;
    }
    const int last = first + count - 1;
    if(wordOf(last) >= words.Size()) {
        words.SetSize(wordOf(last) + 1);
    }
    for(int word = wordOf(first); word <= wordOf(last); ++word) {
        const int low = std::max(first, word * WordBits) % WordBits;
        const int high = std::min(last, word * WordBits + WordBits - 1) % WordBits;
        const DWORD upTo = high == WordBits - 1 ? ~DWORD(0) : (DWORD(1) << (high + 1)) - 1;
        words[word] |= upTo & ~((DWORD(1) << low) - 1);
    }
}

void CDynamicBitSet::Exclude(int bit)
{
    BObjAssert(bit >= 0);
    if(wordOf(bit) < words.Size()) {
        words[wordOf(bit)] &= ~maskOf(bit);
    }
}

bool CDynamicBitSet::Has(int bit) const
{
    BObjAssert(bit >= 0);
    return wordOf(bit) < words.Size() && (words[wordOf(bit)] & maskOf(bit)) != 0;
}

bool CDynamicBitSet::IsEmpty() const
{
    return std::all_of(words.begin(), words.end(), [](DWORD w) { return w == 0; });
}

int CDynamicBitSet::ElementsCount() const
{
    int count = 0;
    for(DWORD w : words) {
        count += std::popcount(w);
    }
    return count;
}

void CDynamicBitSet::DeleteAll()
{
    std::fill(words.begin(), words.end(), DWORD(0));
}

int CDynamicBitSet::FindNextElement(int index) const
{
    BObjAssert(index >= -1);
    if(index >= words.Size() * static_cast<long long>(WordBits) - 1) {
        return -1;
    }
    const int start = index + 1;
    int word = wordOf(start);
    DWORD rest = words[word] & ~(maskOf(start) - 1);
    while(rest == 0) {
        if(++word >= words.Size()) {
            return -1;
        }
        rest = words[word];
    }
    return word * WordBits + std::countr_zero(rest);
}

void CDynamicBitSet::Grow(int wordsCount)
{
    if(wordsCount <= words.Size()) {
        GenerateInternalError("DynamicBitSet", __LINE__);
    }
    words.SetSize(wordsCount);
}

CDynamicBitSet& CDynamicBitSet::operator|=(const CDynamicBitSet& other)
{
    if(other.words.Size() > words.Size()) {
        words.SetSize(other.words.Size());
    }
    for(int i = 0; i < other.words.Size(); ++i) {
        words[i] |= other.words[i];
    }
    return *this;
}

CDynamicBitSet& CDynamicBitSet::operator&=(const CDynamicBitSet& other)
{
    for(int i = 0; i < words.Size(); ++i) {
        words[i] &= i < other.words.Size() ? other.words[i] : DWORD(0);
    }
    return *this;
}

CDynamicBitSet& CDynamicBitSet::operator-=(const CDynamicBitSet& other)
{
    const int common = std::min(words.Size(), other.words.Size());
    for(int i = 0; i < common; ++i) {
        words[i] &= ~other.words[i];
    }
    return *this;
}

bool operator==(const CDynamicBitSet& a, const CDynamicBitSet& b)
{
    const int common = std::min(a.words.Size(), b.words.Size());
    for(int i = 0; i < common; ++i) {
        if(a.words[i] != b.words[i]) {
            return false;
        }
    }
    const CDynamicBitSet& longer = a.words.Size() > b.words.Size() ? a : b;
    for(int i = common; i < longer.words.Size(); ++i) {
        if(longer.words[i] != 0) {
            return false;
        }
    }
    return true;
}

bool CDynamicBitSet::Intersects(const CDynamicBitSet& other) const
{
    const int common = std::min(words.Size(), other.words.Size());
    for(int i = 0; i < common; ++i) {
        if((words[i] & other.words[i]) != 0) {
            return true;
        }
    }
    return false;
}

} // namespace BObj
