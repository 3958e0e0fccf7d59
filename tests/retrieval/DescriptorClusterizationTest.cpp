// The descriptor clusterization over chunks held in memory: groups of noisy
// copies of a few prototypes are found again, small clusters are dropped,
// repeated centres stay empty, bursty words get low IDF values, the trace
// tells what happened, and the loop keeps its iteration bound.
#include "RandomDescriptors.h"
#include "Vocabulary.h"
#include "retrieval/DescriptorClusterization.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>

namespace {

using BObj::CArray;
using BObj::CPtr;
using Image::CDescriptorsCluster;
using Image::CDescriptorsClusterizer;
using Image::CDescriptorsSet;
using Image::IPointDescriptor;
using RetrievalTests::Axis;
using RetrievalTests::Ones;
using RetrievalTests::TRandom;
using TestSupport::InternalErrorSource;

// Chunks held in memory.
class CChunks : public Image::IDescriptorsProvider {
public:
    std::vector<CDescriptorsSet> Chunks;

    bool IsBinary() const override { return Chunks.front().IsBinary(); }
    int GetChunksCount() const override { return static_cast<int>(Chunks.size()); }
    const CDescriptorsSet& GetChunk(int index) override { return Chunks.at(static_cast<std::size_t>(index)); }
    int GetChunkSize(int index) override { return GetChunk(index).GetCount(); }

    // `copies` descriptors of one image in the last chunk (a new one when asked).
    void Add(int imageId, const CPtr<IPointDescriptor>& descriptor, int copies, bool newChunk = false)
    {
        if(newChunk || Chunks.empty()) {
            Chunks.emplace_back();
        }
        CArray<CPtr<IPointDescriptor>> added;
        for(int i = 0; i < copies; ++i) {
            added.Add(descriptor);
        }
        Chunks.back().Add(imageId, added);
    }
};

class CLog : public Image::ILogWriter {
public:
    std::vector<std::string> Lines;
    void Write(const BObj::CUnicodeString& text) override { Lines.push_back(text.CreateString().Ptr()); }
    int Count(const std::string& part) const
    {
        int count = 0;
        for(const std::string& line : Lines) {
            count += line.find(part) != std::string::npos ? 1 : 0;
        }
        return count;
    }
};

CArray<CDescriptorsCluster> Clusterize(CChunks& chunks, int k, bool useLsh, BObj::UINT64 seed = 42,
                                       CLog* log = nullptr, int maxIterations = 100)
{
    CArray<CDescriptorsCluster> result;
    CDescriptorsClusterizer clusterizer(seed, 10, maxIterations);
    clusterizer.Clusterize(&chunks, k, useLsh, result, log);
    return result;
}

double NearestDistance(const CArray<CDescriptorsCluster>& clusters, const IPointDescriptor& query)
{
    double best = 1e300;
    for(const CDescriptorsCluster& cluster : clusters) {
        best = std::min(best, query.IsBinary() ? double(Image::CalcHammingDistance(query, *cluster.Centre))
                                               : double(Image::CalcSquaredL2Distance(query, *cluster.Centre)));
    }
    return best;
}

// Four prototypes and 40 noisy copies of each, from 5 images, over three chunks.
struct CGroups {
    CChunks Chunks;
    std::vector<CPtr<IPointDescriptor>> Prototypes;
};

CGroups NoisyGroups(bool binary)
{
    TRandom random(5);
    CGroups groups;
    for(int p = 0; p < 4; ++p) {
        groups.Prototypes.push_back(binary ? RetrievalTests::RandomBinary(512, random)
                                           : RetrievalTests::RandomFloats(128, random));
    }
    for(int i = 0; i < 160; ++i) {
        const IPointDescriptor& prototype = *groups.Prototypes[static_cast<std::size_t>(i % 4)];
        const CPtr<IPointDescriptor> copy =
            binary ? RetrievalTests::Flipped(prototype, 12, random) : RetrievalTests::Moved(prototype, 0.1, random);
        groups.Chunks.Add(i % 5, copy, 1, i % 60 == 0);
    }
    return groups;
}

TEST(DescriptorClusterization, NoisyGroupsGiveOneWordNearEachPrototype)
{
    for(const bool binary : {true, false}) {
        for(const bool useLsh : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "binary " << binary << ", LSH " << useLsh);
            CGroups groups = NoisyGroups(binary);
            const CArray<CDescriptorsCluster> clusters = Clusterize(groups.Chunks, 4, useLsh);
            ASSERT_EQ(clusters.Size(), 4);
            for(const CPtr<IPointDescriptor>& prototype : groups.Prototypes) {
                // The majority vote or the mean of the copies lies nearer to
                // the prototype than any copy.
                EXPECT_LT(NearestDistance(clusters, *prototype), binary ? 4.0 : 0.01);
            }
            for(const CDescriptorsCluster& cluster : clusters) {
                // Every word occurs in all 5 images, 8 times each, below the
                // burst threshold: Idf = -ln(1 / 5).
                EXPECT_DOUBLE_EQ(cluster.Idf, std::log(5.0));
            }
        }
    }
}

TEST(DescriptorClusterization, TheSameStateAndChunksGiveTheSameResultAndTrace)
{
    CGroups groups = NoisyGroups(false);
    CLog firstLog;
    CLog secondLog;
    const CArray<CDescriptorsCluster> first = Clusterize(groups.Chunks, 6, false, 7, &firstLog);
    const CArray<CDescriptorsCluster> second = Clusterize(groups.Chunks, 6, false, 7, &secondLog);
    ASSERT_EQ(first.Size(), second.Size());
    for(int i = 0; i < first.Size(); ++i) {
        EXPECT_EQ(first[i].Idf, second[i].Idf);
        EXPECT_EQ(first[i].Centre->GetFloatData(), second[i].Centre->GetFloatData());
    }
    EXPECT_EQ(firstLog.Lines, secondLog.Lines);
}

TEST(DescriptorClusterization, TheDrawsAdvanceTheCallersState)
{
    CGroups groups = NoisyGroups(true);
    BObj::UINT64 state = 42;
    CArray<CDescriptorsCluster> result;
    CDescriptorsClusterizer(state, 10).Clusterize(&groups.Chunks, 4, false, result, nullptr);
    EXPECT_NE(state, 42u);
}

TEST(DescriptorClusterization, AClusterOfTheMinimumSizeIsDroppedOneMoreIsKept)
{
    // Three far-apart groups of equal descriptors: the centres fall one in
    // each group, whose sizes are then 10, 11 and 30.
    CChunks chunks;
    chunks.Add(0, Ones(64, 0), 10);
    chunks.Add(1, Ones(64, 32), 11);
    chunks.Add(2, Ones(64, 64), 30);
    const CArray<CDescriptorsCluster> clusters = Clusterize(chunks, 3, false);
    ASSERT_EQ(clusters.Size(), 2);
    EXPECT_EQ(NearestDistance(clusters, *Ones(64, 32)), 0);
    EXPECT_EQ(NearestDistance(clusters, *Ones(64, 64)), 0);
    EXPECT_EQ(NearestDistance(clusters, *Ones(64, 0)), 32);
}

TEST(DescriptorClusterization, RepeatedCentresStayEmptyAndAreDropped)
{
    // Two distinct descriptors for six centres: the centres repeat, and of
    // equal centres the lowest index takes every descriptor.
    CChunks chunks;
    chunks.Add(0, Axis(4, 0, 1.0f), 20);
    chunks.Add(1, Axis(4, 1, 1.0f), 20);
    CLog log;
    const CArray<CDescriptorsCluster> clusters = Clusterize(chunks, 6, false, 42, &log);
    ASSERT_EQ(clusters.Size(), 2);
    EXPECT_EQ(NearestDistance(clusters, *Axis(4, 0, 1.0f)), 0);
    EXPECT_EQ(NearestDistance(clusters, *Axis(4, 1, 1.0f)), 0);
    EXPECT_EQ(log.Count("cluster sizes: [0, 20]"), log.Count("iteration "));
    // The means are the centres drawn: the first update changes none.
    EXPECT_EQ(log.Count("iteration "), 1);
    EXPECT_EQ(log.Lines.back(), "\nAll done, 2 clusters \n");
}

TEST(DescriptorClusterization, BurstyWordsGetLowIdf)
{
    // Ten images. Word A: 30 in every image (bursty everywhere); word B: 2
    // in every image; word C: 40 in images 0 and 1. 400 descriptors / 10
    // images / 3 words gives alpha 13.33 and a burst threshold near 21.
    CChunks chunks;
    for(int image = 0; image < 10; ++image) {
        chunks.Add(image, Ones(128, 0), 30);
        chunks.Add(image, Ones(128, 64), 2);
    }
    chunks.Add(0, Ones(128, 128), 40);
    chunks.Add(1, Ones(128, 128), 40);
    CLog log;
    const CArray<CDescriptorsCluster> clusters = Clusterize(chunks, 3, false, 42, &log);
    ASSERT_EQ(clusters.Size(), 3);
    EXPECT_DOUBLE_EQ(clusters[0].Idf, -std::log(11.0 / 10)); // negative: bursty in every image
    EXPECT_EQ(Image::CalcHammingDistance(*clusters[0].Centre, *Ones(128, 0)), 0);
    EXPECT_DOUBLE_EQ(clusters[1].Idf, -std::log(3.0 / 10));
    EXPECT_EQ(Image::CalcHammingDistance(*clusters[1].Centre, *Ones(128, 128)), 0);
    EXPECT_DOUBLE_EQ(clusters[2].Idf, std::log(10.0));
    EXPECT_EQ(log.Count("400 descriptors / 10 images = 40.00 descriptorsPerImage, alpha = 13.33, K = 21\n"), 1);
}

TEST(DescriptorClusterization, TheTraceTellsEachStep)
{
    // Centre 0 is drawn first; the second centre is the other group.
    CChunks chunks;
    chunks.Add(0, Ones(16, 0), 12);
    chunks.Add(1, Ones(16, 16), 12);
    CLog log;
    Clusterize(chunks, 2, false, 42, &log);
    ASSERT_GE(log.Lines.size(), 6u);
    EXPECT_EQ(log.Lines[0], "\nBinary descriptors clusterization: 24 descriptors are to be clusterized.\n");
    EXPECT_EQ(log.Lines[1], "min-max random initialization...\n");
    EXPECT_EQ(log.Lines[2], "iteration 0: ");
    EXPECT_EQ(log.Lines[3], "assignment step (brute force)...");
    // Half the descriptors are nearest to centre 0 and count as unchanged.
    EXPECT_EQ(log.Lines[4], "50.000% (=12/24) descriptors reassigned, 2 clusters affected (max change: 12 "
                            "descriptors); #clusters=2, cluster sizes: [12, 12]\n");
    EXPECT_EQ(log.Lines[5], "voting step...\n");
    EXPECT_EQ(log.Count("iteration "), 1) << "the votes give the centres drawn";
}

TEST(DescriptorClusterization, TheLoopStopsAtItsIterationBound)
{
    CGroups groups = NoisyGroups(true);
    CLog log;
    const CArray<CDescriptorsCluster> clusters = Clusterize(groups.Chunks, 12, true, 42, &log, 1);
    EXPECT_EQ(log.Count("iteration "), 1);
    EXPECT_EQ(log.Count("stopped after 1 iterations\n"), 1);
    EXPECT_FALSE(clusters.IsEmpty());
    EXPECT_EQ(log.Lines.back(), "\nAll done, " + std::to_string(clusters.Size()) + " clusters \n");
}

TEST(DescriptorClusterization, BrokenPreconditionsAreInternalErrors)
{
    CChunks chunks;
    chunks.Add(0, Ones(16, 3), 20);
    CArray<CDescriptorsCluster> result;
    BObj::UINT64 state = 42;
    CDescriptorsClusterizer clusterizer(state, 10);
    EXPECT_NE(InternalErrorSource([&] { clusterizer.Clusterize(&chunks, 1, false, result, nullptr); }), "");
    EXPECT_NE(InternalErrorSource([&] { clusterizer.Clusterize(nullptr, 2, false, result, nullptr); }), "");
    // LSH needs 512-bit descriptors.
    EXPECT_NE(InternalErrorSource([&] { clusterizer.Clusterize(&chunks, 2, true, result, nullptr); }), "");
    // No cluster keeps more than 10 descriptors.
    CChunks small;
    small.Add(0, Ones(16, 0), 5);
    small.Add(0, Ones(16, 16), 5);
    EXPECT_NE(InternalErrorSource([&] { clusterizer.Clusterize(&small, 2, false, result, nullptr); }), "");
}

TEST(DescriptorClusterization, ADescriptorsSetTakesOneKindAndSize)
{
    CDescriptorsSet set;
    set.Add(3, CArray<CPtr<IPointDescriptor>>{Ones(16, 1), Ones(16, 2)});
    EXPECT_TRUE(set.IsBinary());
    EXPECT_EQ(set.GetSize(), 16);
    EXPECT_EQ(set.GetCount(), 2);
    EXPECT_EQ(set.GetImageId(1), 3);
    const struct {
        const char* Name;
        CArray<CPtr<IPointDescriptor>> Descriptors;
    } refused[] = {{"empty", {}}, {"float", {Axis(16, 0, 1.0f)}}, {"other size", {Ones(24, 1)}},
                   {"mixed", {Ones(16, 1), Ones(8, 1)}}};
    for(const auto& c : refused) {
        EXPECT_NE(InternalErrorSource([&] { set.Add(4, c.Descriptors); }), "") << c.Name;
        EXPECT_EQ(set.GetCount(), 2) << c.Name;
    }
    set.Clear();
    set.Add(5, CArray<CPtr<IPointDescriptor>>{Axis(8, 0, 1.0f)});
    EXPECT_FALSE(set.IsBinary());
    EXPECT_EQ(set.GetSize(), 8);
}

TEST(DescriptorClusterization, TheBurstThresholdStopsAtFiftyTermsAndCountsOnlyMoreThanIt)
{
    // Two images, two words: 249 descriptors / 2 images / 2 words gives
    // alpha 62.25, whose Poisson sum is still below 0.98 (about 0.05) after
    // 50 terms: the threshold is 49. Word A: 150 in image 0 and 50 in image
    // 1, both more than 49; word B: 49 in image 0, not more.
    CChunks chunks;
    chunks.Add(0, Ones(64, 0), 150);
    chunks.Add(0, Ones(64, 64), 49);
    chunks.Add(1, Ones(64, 0), 50);
    CLog log;
    const CArray<CDescriptorsCluster> clusters = Clusterize(chunks, 2, false, 42, &log);
    ASSERT_EQ(clusters.Size(), 2);
    EXPECT_EQ(Image::CalcHammingDistance(*clusters[0].Centre, *Ones(64, 0)), 0);
    EXPECT_DOUBLE_EQ(clusters[0].Idf, -std::log(3.0 / 2));
    EXPECT_EQ(Image::CalcHammingDistance(*clusters[1].Centre, *Ones(64, 64)), 0);
    EXPECT_DOUBLE_EQ(clusters[1].Idf, std::log(2.0));
    EXPECT_EQ(log.Count("249 descriptors / 2 images = 124.50 descriptorsPerImage, alpha = 62.25, K = 49\n"), 1);
}

// The number of first-iteration lines of the log that report `changed` of
// `total` descriptors reassigned.
int FirstReassigned(const CLog& log, int changed, int total)
{
    return log.Count("iteration 0: ") == 1 && log.Lines.size() > 4 &&
                   log.Lines[4].find("(=" + std::to_string(changed) + "/" + std::to_string(total) + ")") !=
                       std::string::npos
               ? 1
               : 0;
}

TEST(DescriptorClusterization, TheFirstCentreIsAnyCandidateOfChunkZeroAlike)
{
    // Chunk 0 holds one descriptor of each of two groups (A first), chunk 1
    // the rest: 21 of A and 31 of B. The second centre is the other group
    // (the only candidate at a distance), and the first iteration moves the
    // group of the second centre: 31 when the first centre is A, 21 when B.
    CChunks chunks;
    chunks.Add(0, Ones(32, 0), 1);
    chunks.Add(1, Ones(32, 32), 1);
    chunks.Add(2, Ones(32, 0), 20, true);
    chunks.Add(3, Ones(32, 32), 30);
    int firstIsA = 0;
    int firstIsB = 0;
    const int runs = 200;
    for(int run = 1; run <= runs; run++) {
        CLog log;
        Clusterize(chunks, 2, false, 0x9E3779B97F4A7C15ull * static_cast<BObj::UINT64>(run), &log);
        firstIsA += FirstReassigned(log, 31, 52);
        firstIsB += FirstReassigned(log, 21, 52);
    }
    EXPECT_EQ(firstIsA + firstIsB, runs);
    // One in two, within four standard deviations (7 runs).
    EXPECT_NEAR(firstIsA, runs / 2, 28);
}

TEST(DescriptorClusterization, EveryDescriptorStartsInClusterZero)
{
    // One candidate in chunk 0: both centres are that descriptor (every
    // distance is 0, the first drawn candidate is taken), every descriptor
    // is nearest to centre 0 and none counts as reassigned.
    CChunks chunks;
    chunks.Add(0, Ones(16, 4), 1);
    chunks.Add(1, Ones(16, 16), 20, true);
    CLog log;
    Clusterize(chunks, 2, false, 42, &log);
    ASSERT_GT(log.Lines.size(), 4u);
    EXPECT_EQ(log.Lines[4], "0.000% (=0/21) descriptors reassigned, 0 clusters affected (max change: 0 "
                            "descriptors); #clusters=2, cluster sizes: [0, 21]\n");
}

TEST(DescriptorClusterization, ABitOfHalfTheClusterIsNotSet)
{
    // A cluster of 12: 6 descriptors with bit 0 set, 6 without; bits 1..
    // are set by none. The majority needs more than 6 votes, so the centre
    // has no bit set. The other cluster is far away.
    CChunks chunks;
    chunks.Add(0, Ones(64, 1), 6);
    chunks.Add(1, Ones(64, 0), 6);
    chunks.Add(2, Ones(64, 64), 20);
    const CArray<CDescriptorsCluster> clusters = Clusterize(chunks, 2, false);
    ASSERT_EQ(clusters.Size(), 2);
    EXPECT_EQ(NearestDistance(clusters, *Ones(64, 0)), 0);
    EXPECT_EQ(NearestDistance(clusters, *Ones(64, 64)), 0);
}

TEST(DescriptorClusterization, DescriptorsOfOneBitAreClustered)
{
    CChunks chunks;
    chunks.Add(0, Ones(1, 0), 12);
    chunks.Add(1, Ones(1, 1), 12);
    const CArray<CDescriptorsCluster> clusters = Clusterize(chunks, 2, false);
    ASSERT_EQ(clusters.Size(), 2);
    EXPECT_EQ(NearestDistance(clusters, *Ones(1, 0)), 0);
    EXPECT_EQ(NearestDistance(clusters, *Ones(1, 1)), 0);
}

TEST(DescriptorClusterization, OneImageHasItsOwnBurstThreshold)
{
    // 52 descriptors of one image over 2 words: alpha 26, whose Poisson sum
    // first reaches 0.98 at 37. Word A (40 > 37) is bursty: -ln(2 / 1);
    // word B (12) is not: -ln(1 / 1) = 0.
    CChunks chunks;
    chunks.Add(0, Ones(64, 0), 40);
    chunks.Add(0, Ones(64, 64), 12);
    CLog log;
    const CArray<CDescriptorsCluster> clusters = Clusterize(chunks, 2, false, 42, &log);
    ASSERT_EQ(clusters.Size(), 2);
    EXPECT_DOUBLE_EQ(clusters[0].Idf, -std::log(2.0));
    EXPECT_EQ(Image::CalcHammingDistance(*clusters[0].Centre, *Ones(64, 0)), 0);
    EXPECT_DOUBLE_EQ(clusters[1].Idf, 0.0);
    EXPECT_EQ(log.Count("52 descriptors / 1 images = 52.00 descriptorsPerImage, alpha = 26.00, K = 37\n"), 1);
}

} // namespace
