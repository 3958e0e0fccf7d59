// Vocabularies for the TARF hash keys' tests, made the way real ones are:
// the descriptors of TARF features of synthetic scenes, clustered (k-means
// for float descriptors, k-majority for bit strings), each word weighted by
// the IDF of its cluster's share of the descriptors, and stored as ".icp"
// files under the names the patterns managers look for in a temporary
// shared-files folder.
#pragma once
#include "features/PointDescriptor.h"
#include "features/TARFFeaturesExtractor.h"
#include "modelstore/PatternsManager.h"
#include "retrieval/DescriptorsClustersPattern.h"
#include "support/SharedRoots.h"
#include "support/TempFolder.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/File.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace RetrievalTests {

using TDescriptors = std::vector<BObj::CPtr<Image::IPointDescriptor>>;

inline BObj::CArray<CTARFFeature> ExtractTARF(Image::IImage* image, int kind)
{
    const auto params = BObj::CreateObject<Image::ITARFDetectorParams>(u"Image.Analysis.TARFDetectorParams");
    params->SetDetectorKind(kind);
    const auto extractor = BObj::CreateObject<Image::ITARFFeaturesExtractor>(u"Image.Analysis.TARFFeaturesExtractor");
    extractor->SetImage(image);
    BObj::CArray<CTARFFeature> features;
    extractor->Extract(params.Ptr(), features);
    return features;
}

// The distinct central and neighbour descriptors of the features, by their indexes.
inline void CollectDescriptors(const BObj::CArray<CTARFFeature>& features, TDescriptors& central,
                               TDescriptors& neighbours)
{
    std::map<int, BObj::CPtr<Image::IPointDescriptor>> centralByIndex;
    std::map<int, BObj::CPtr<Image::IPointDescriptor>> neighboursByIndex;
    for(const CTARFFeature& f : features) {
        centralByIndex.emplace(f.CentralPointIndex, f.CentralPoint.Descriptor);
        neighboursByIndex.emplace(f.FirstNeighbourIndex, f.FirstNeighbour.Descriptor);
        neighboursByIndex.emplace(f.SecondNeighbourIndex, f.SecondNeighbour.Descriptor);
    }
    for(const auto& [index, d] : centralByIndex) {
        central.push_back(d);
    }
    for(const auto& [index, d] : neighboursByIndex) {
        neighbours.push_back(d);
    }
}

// The descriptor as numbers: bits (0 or 1) or float values.
inline std::vector<float> ValuesOf(const Image::IPointDescriptor& d)
{
    std::vector<float> values;
    if(d.IsBinary()) {
        const BObj::CArray<BObj::BYTE>& bytes = d.GetBinaryData();
        for(int p = 0; p < d.GetBitsCount(); ++p) {
            values.push_back((bytes[p / 8] & (0x80 >> (p % 8))) != 0 ? 1.0f : 0.0f);
        }
    } else {
        const BObj::CArray<float>& data = d.GetFloatData();
        values.assign(data.begin(), data.end());
    }
    return values;
}

inline BObj::CPtr<Image::IPointDescriptor> DescriptorOf(const std::vector<float>& values, bool binary)
{
    const BObj::CPtr<Image::CPointDescriptor> d(new Image::CPointDescriptor);
    if(binary) {
        std::vector<BObj::BYTE> bytes((values.size() + 7) / 8, 0);
        for(std::size_t p = 0; p < values.size(); ++p) {
            if(values[p] > 0.5f) {
                bytes[p / 8] |= static_cast<BObj::BYTE>(0x80 >> (p % 8));
            }
        }
        d->SetBinary(bytes.data(), static_cast<int>(bytes.size()), static_cast<int>(values.size()));
    } else {
        d->SetFloat(values.data(), static_cast<int>(values.size()));
    }
    return d;
}

// `wordsCount` clusters of the descriptors (all of one kind and size): the
// centres start at evenly spaced descriptors and move to their clusters'
// means (rounded to bits for binary descriptors, the bitwise majority).
inline BObj::CPtr<Image::CDescriptorsClustersPattern>
ClusterDescriptors(const TDescriptors& descriptors, int wordsCount, const char16_t* version, int stopListSize = 0)
{
    const bool binary = descriptors.at(0)->IsBinary();
    std::vector<std::vector<float>> points;
    for(const auto& d : descriptors) {
        points.push_back(ValuesOf(*d));
    }
    const std::size_t n = points.size();
    const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(wordsCount), n);
    const std::size_t size = points[0].size();
    std::vector<std::vector<float>> centres;
    for(std::size_t c = 0; c < k; ++c) {
        centres.push_back(points[c * n / k]);
    }
    std::vector<std::size_t> owner(n, 0);
    for(int iteration = 0; iteration < 10; ++iteration) {
        for(std::size_t i = 0; i < n; ++i) {
            double best = std::numeric_limits<double>::max();
            for(std::size_t c = 0; c < k; ++c) {
                double distance = 0;
                for(std::size_t j = 0; j < size; ++j) {
                    const double delta = points[i][j] - centres[c][j];
                    distance += delta * delta;
                }
                if(distance < best) {
                    best = distance;
                    owner[i] = c;
                }
            }
        }
        std::vector<std::vector<double>> sums(k, std::vector<double>(size, 0.0));
        std::vector<int> counts(k, 0);
        for(std::size_t i = 0; i < n; ++i) {
            ++counts[owner[i]];
            for(std::size_t j = 0; j < size; ++j) {
                sums[owner[i]][j] += points[i][j];
            }
        }
        for(std::size_t c = 0; c < k; ++c) {
            for(std::size_t j = 0; j < size && counts[c] > 0; ++j) {
                const double mean = sums[c][j] / counts[c];
                centres[c][j] = binary ? (mean > 0.5 ? 1.0f : 0.0f) : static_cast<float>(mean);
            }
        }
    }
    std::vector<int> counts(k, 0);
    for(std::size_t i = 0; i < n; ++i) {
        ++counts[owner[i]];
    }
    BObj::CArray<Image::CDescriptorsCluster> clusters;
    for(std::size_t c = 0; c < k; ++c) {
        const double idf = std::log((static_cast<double>(n) + 1) / (counts[c] + 1));
        clusters.Add(Image::CDescriptorsCluster{idf, DescriptorOf(centres[c], binary)});
    }
    std::sort(clusters.begin(), clusters.end(),
              [](const Image::CDescriptorsCluster& a, const Image::CDescriptorsCluster& b) { return a.Idf < b.Idf; });
    const BObj::CPtr<Image::CDescriptorsClustersPattern> pattern(new Image::CDescriptorsClustersPattern);
    pattern->SetClusters(clusters);
    pattern->SetVersion(version);
    pattern->SetDescription(u"test vocabulary");
    pattern->SetStopListSize(stopListSize);
    return pattern;
}

// A temporary shared-files folder with an "Image.Patterns" folder, set as the
// only shared-files root; the patterns manager starts empty and is emptied
// again at the end.
class CPatternsFolder {
public:
    CPatternsFolder() : folder("tarf-keys"), roots(folder.Path())
    {
        folder.MakeFolder("Image.Patterns");
        Image::ReleaseAnalysisPatternsManager();
    }
    ~CPatternsFolder() { Image::ReleaseAnalysisPatternsManager(); }
    CPatternsFolder(const CPatternsFolder&) = delete;
    CPatternsFolder& operator=(const CPatternsFolder&) = delete;

    // The pattern as a ".icp" file holds it: one object stored by class name.
    void Write(const std::string& fileName, Image::IDescriptorsClustersPattern& pattern) const
    {
        folder.Write("Image.Patterns/" + fileName, "");
        BObj::CFile file(folder.UPath("Image.Patterns/" + fileName), BObj::CFile::ModeWrite | BObj::CFile::ModeCreate);
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        archive.WriteObject(&pattern);
    }
    // The manager keeps what it loaded: forget it before files change.
    void Forget() const { Image::ReleaseAnalysisPatternsManager(); }

private:
    TestSupport::CTempFolder folder;
    TestSupport::CSharedRoots roots;
};

} // namespace RetrievalTests
