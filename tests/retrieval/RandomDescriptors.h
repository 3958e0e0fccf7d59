// Random descriptors for the retrieval tests: bit strings and float vectors
// drawn from a seeded generator, and copies of them with a known number of
// bits flipped or values moved.
#pragma once
#include "features/PointDescriptor.h"
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace RetrievalTests {

using TRandom = std::mt19937;

// The byte count comes from the vector and the bit count from the caller, so the two must agree:
// bits needs (bits + 7) / 8 bytes.
inline BObj::CPtr<Image::IPointDescriptor> BinaryOf(const std::vector<BObj::BYTE>& bytes, int bits)
{
    BObj::CPtr<Image::CPointDescriptor> d(new Image::CPointDescriptor);
    d->SetBinary(bytes.data(), static_cast<int>(bytes.size()), bits);
    return d;
}

inline std::vector<BObj::BYTE> RandomBytes(int bits, TRandom& random)
{
    // Rounds up to whole bytes: 10 bits take 2. The unused bits of the last byte are random too.
    std::vector<BObj::BYTE> bytes(static_cast<std::size_t>((bits + 7) / 8));
    // Drawn as int because the standard does not allow byte-sized types for this distribution.
    std::uniform_int_distribution<int> byte(0, 255);
    for(BObj::BYTE& b : bytes) {
        b = static_cast<BObj::BYTE>(byte(random));
    }
    return bytes;
}

inline BObj::CPtr<Image::IPointDescriptor> RandomBinary(int bits, TRandom& random)
{
    return BinaryOf(RandomBytes(bits, random), bits);
}

// A copy with exactly `flips` distinct bits flipped: at Hamming distance `flips`.
inline BObj::CPtr<Image::IPointDescriptor> Flipped(const Image::IPointDescriptor& source, int flips, TRandom& random)
{
    const int bits = source.GetBitsCount();
    std::vector<BObj::BYTE> bytes(source.GetBinaryData().begin(), source.GetBinaryData().end());
    std::vector<int> positions(static_cast<std::size_t>(bits));
    for(int p = 0; p < bits; ++p) {
        positions[static_cast<std::size_t>(p)] = p;
    }
    // The first entries of a shuffled list of all positions are distinct, so no flip undoes
    // another. This needs flips to be between 0 and the bit count.
    std::shuffle(positions.begin(), positions.end(), random);
    for(int k = 0; k < flips; ++k) {
        const int p = positions[static_cast<std::size_t>(k)];
        // Bit 0 is the highest bit of byte 0: position 10 is in byte 1 with mask 0x80 >> 2 = 0x20.
        bytes[static_cast<std::size_t>(p / 8)] ^= static_cast<BObj::BYTE>(0x80 >> (p % 8));
    }
    return BinaryOf(bytes, bits);
}

inline BObj::CPtr<Image::IPointDescriptor> FloatsOf(const std::vector<float>& values)
{
    BObj::CPtr<Image::CPointDescriptor> d(new Image::CPointDescriptor);
    d->SetFloat(values.data(), static_cast<int>(values.size()));
    return d;
}

// Values uniform in [-1, 1].
inline std::vector<float> RandomValues(int count, TRandom& random)
{
    std::vector<float> values(static_cast<std::size_t>(count));
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for(float& v : values) {
        v = value(random);
    }
    return values;
}

inline BObj::CPtr<Image::IPointDescriptor> RandomFloats(int count, TRandom& random)
{
    return FloatsOf(RandomValues(count, random));
}

// A copy moved by `distance` (Euclidean) in a random direction.
inline BObj::CPtr<Image::IPointDescriptor> Moved(const Image::IPointDescriptor& source, double distance,
                                                 TRandom& random)
{
    const BObj::CArray<float>& values = source.GetFloatData();
    // One random component per value, scaled to the wanted length below.
    const std::vector<float> direction = RandomValues(values.Size(), random);
    double length = 0;
    for(const float v : direction) {
        length += static_cast<double>(v) * v;
    }
    length = std::sqrt(length);
    std::vector<float> moved(values.begin(), values.end());
    for(std::size_t i = 0; i < moved.size(); ++i) {
        // Dividing by the length makes the step exactly as long as asked, up to float rounding: a
        // direction of length 2 and a distance of 0.5 multiply each component by 0.25. An empty
        // source never reaches this division.
        moved[i] += static_cast<float>(direction[i] * distance / length);
    }
    return FloatsOf(moved);
}

} // namespace RetrievalTests
