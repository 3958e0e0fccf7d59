// Stored bytes for tests that damage what the system writes: little-endian
// values and the places of a byte pattern.
#pragma once
#include "brioobj/Types.h"
#include <algorithm>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <cstddef>
#include <string>
#include <vector>

namespace TestSupport {

using TBytes = std::vector<BObj::BYTE>;

// 32-bit ints, each little-endian, one after the other.
inline TBytes IntBytes(const std::vector<int>& values)
{
    TBytes bytes;
    for(const int value : values) {
        for(int b = 0; b < 4; ++b) {
            bytes.push_back(static_cast<BObj::BYTE>(static_cast<unsigned>(value) >> (8 * b)));
        }
    }
    return bytes;
}

// A float and a double, little-endian.
inline TBytes FloatBytes(float value)
{
    return IntBytes({static_cast<int>(std::bit_cast<std::uint32_t>(value))});
}

inline TBytes DoubleBytes(double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    TBytes bytes;
    for(int b = 0; b < 8; ++b) {
        bytes.push_back(static_cast<BObj::BYTE>(bits >> (8 * b)));
    }
    return bytes;
}

// Byte strings one after the other.
inline TBytes Joined(std::initializer_list<TBytes> parts)
{
    TBytes all;
    for(const TBytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// A short ASCII text in the archive's Unicode string form: a one-byte
// length, then UTF-16 units, little-endian.
inline TBytes UnicodeBytes(const std::string& ascii)
{
    TBytes bytes{static_cast<BObj::BYTE>(ascii.size())};
    for(const char c : ascii) {
        bytes.push_back(static_cast<BObj::BYTE>(c));
        bytes.push_back(0);
    }
    return bytes;
}

// The offsets of every occurrence of the pattern.
inline std::vector<std::size_t> OffsetsOf(const TBytes& bytes, const TBytes& pattern)
{
    std::vector<std::size_t> offsets;
    for(auto at = bytes.begin(); (at = std::search(at, bytes.end(), pattern.begin(), pattern.end())) != bytes.end(); ++at) {
        offsets.push_back(static_cast<std::size_t>(at - bytes.begin()));
    }
    return offsets;
}

} // namespace TestSupport
