// An open-addressing hash index from keys to dense int values (positions in
// an array kept by the owner): one flat slot array, linear probing, a power
// of two slots kept at most half full. The LSH tables, the pair accumulator
// and the id sets use it where a node per key would dominate the cost.
#pragma once
#include "brioobj/Errors.h"
#include <cstdint>
#include <vector>

namespace Image {

// The finaliser of a 64-bit mix: every input bit reaches every output bit.
constexpr uint64_t MixHashBits(uint64_t value) noexcept
{
    value ^= value >> 33;
    value *= 0xFF51AFD7ED558CCDull;
    value ^= value >> 33;
    value *= 0xC4CEB93FE1A85EC9ull;
    value ^= value >> 33;
    return value;
}

inline uint64_t HashOf(uint64_t key) noexcept { return MixHashBits(key); }
inline uint64_t HashOf(uint32_t key) noexcept { return MixHashBits(key); }
inline uint64_t HashOf(uint16_t key) noexcept { return MixHashBits(key); }
inline uint64_t HashOf(uint8_t key) noexcept { return MixHashBits(key); }
inline uint64_t HashOf(int64_t key) noexcept { return MixHashBits(static_cast<uint64_t>(key)); }

// K needs operator== and a HashOf(K) -> uint64_t (declared before use or found
// by argument-dependent lookup).
template<class K>
class CFlatHashIndex {
public:
    int Size() const noexcept { return count; }
    bool Has(const K& key) const noexcept { return Find(key) >= 0; }

    // The value of the key, or -1.
    int Find(const K& key) const noexcept
    {
        if(slots.empty()) {
            return -1;
        }
        for(size_t i = HashOf(key) & mask;; i = (i + 1) & mask) {
            const CSlot& slot = slots[i];
            if(slot.Value < 0) {
                return -1;
            }
            if(slot.Key == key) {
                return slot.Value;
            }
        }
    }

    // Adds the key with the value (>= 0) unless present; gives the value the
    // key has afterwards.
    int Insert(const K& key, int value)
    {
        BObjAssert(value >= 0);
        if(2 * (static_cast<size_t>(count) + 1) > slots.size()) {
            grow();
        }
        for(size_t i = HashOf(key) & mask;; i = (i + 1) & mask) {
            CSlot& slot = slots[i];
            if(slot.Value < 0) {
                slot = {key, value};
                count++;
                return value;
            }
            if(slot.Key == key) {
                return slot.Value;
            }
        }
    }

    void Clear() noexcept
    {
        slots.clear();
        mask = 0;
        count = 0;
    }

private:
    struct CSlot {
        K Key{};
        int Value = -1;
    };
    std::vector<CSlot> slots;
    size_t mask = 0;
    int count = 0;

    void grow()
    {
        std::vector<CSlot> old;
        old.swap(slots);
        slots.resize(old.empty() ? 16 : old.size() * 2);
        mask = slots.size() - 1;
        for(const CSlot& slot : old) {
            if(slot.Value >= 0) {
                size_t i = HashOf(slot.Key) & mask;
                while(slots[i].Value >= 0) {
                    i = (i + 1) & mask;
                }
                slots[i] = slot;
            }
        }
    }
};

} // namespace Image
