// Small vocabularies for the retrieval tests: binary and float descriptors
// with known distances, and patterns made of them.
#pragma once
#include "features/PointDescriptor.h"
#include "retrieval/DescriptorsClustersPattern.h"
#include <initializer_list>
#include <utility>
#include <vector>

namespace RetrievalTests {

// A binary descriptor of `bits` bits whose first `ones` bits are set.
inline BObj::CPtr<Image::IPointDescriptor> Ones(int bits, int ones)
{
    std::vector<BObj::BYTE> bytes(static_cast<std::size_t>((bits + 7) / 8), 0);
    for(int p = 0; p < ones; ++p) {
        bytes[static_cast<std::size_t>(p / 8)] |= static_cast<BObj::BYTE>(0x80 >> (p % 8));
    }
    BObj::CPtr<Image::CPointDescriptor> d(new Image::CPointDescriptor);
    d->SetBinary(bytes.data(), static_cast<int>(bytes.size()), bits);
    return d;
}

inline BObj::CPtr<Image::IPointDescriptor> Floats(std::vector<float> values)
{
    BObj::CPtr<Image::CPointDescriptor> d(new Image::CPointDescriptor);
    d->SetFloat(values.data(), static_cast<int>(values.size()));
    return d;
}

// The float vector of `size` values, `value` at `at` and 0 elsewhere.
inline BObj::CPtr<Image::IPointDescriptor> Axis(int size, int at, float value)
{
    std::vector<float> values(static_cast<std::size_t>(size), 0.0f);
    values[static_cast<std::size_t>(at)] = value;
    return Floats(values);
}

inline BObj::CArray<Image::CDescriptorsCluster>
Clusters(std::initializer_list<std::pair<double, BObj::CPtr<Image::IPointDescriptor>>> items)
{
    BObj::CArray<Image::CDescriptorsCluster> clusters;
    for(const auto& [idf, centre] : items) {
        clusters.Add(Image::CDescriptorsCluster{idf, centre});
    }
    return clusters;
}

inline BObj::CPtr<Image::CDescriptorsClustersPattern> Pattern(const BObj::CArray<Image::CDescriptorsCluster>& clusters,
                                                              const char16_t* version = u"test.1", int stopListSize = 0)
{
    BObj::CPtr<Image::CDescriptorsClustersPattern> pattern(new Image::CDescriptorsClustersPattern);
    pattern->SetClusters(clusters);
    pattern->SetVersion(version);
    pattern->SetDescription(u"three words");
    pattern->SetStopListSize(stopListSize);
    return pattern;
}

} // namespace RetrievalTests
