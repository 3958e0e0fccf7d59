// The visual-words generator: chunks of descriptors of rendered images in a
// working folder, reopened by another generator and clustered alike; the
// result stored as a pattern file and loaded by name; chunk names of one
// second; the chunk file form and the data it refuses.
#include "RandomDescriptors.h"
#include "TextPageRenderer.h"
#include "Vocabulary.h"
#include "VocabularyImages.h"
#include "features/ArchiveBytes.h"
#include "features/TARFFeaturesExtractor.h"
#include "modelstore/PatternsManager.h"
#include "retrieval/VisualWordsGenerator.h"
#include "support/ErrorChecks.h"
#include "support/SharedRoots.h"
#include "support/TempFolder.h"
#include "brioobj/Factory.h"
#include "brioobj/File.h"
#include "brioobj/FileSystem.h"
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>

namespace {

using BObj::CArray;
using BObj::CPtr;
using BObj::CUnicodeString;
using Image::CDescriptorsCluster;
using Image::CVisualWordsGenerator;
using Image::IPointDescriptor;
using RetrievalTests::Ones;
using TestSupport::IntBytes;
using TestSupport::Joined;
using TestSupport::TBytes;
using TestSupport::InternalErrorSource;

// The descriptors of the distinct central points (SIFT) and neighbours
// (BRISK) of an image's TARF features of kind 0.
struct CImageDescriptors {
    CArray<CPtr<IPointDescriptor>> Central;
    CArray<CPtr<IPointDescriptor>> Neighbours;
};

// Maps keyed by point index hold one descriptor per point, however many features name it. Both
// neighbour roles share one map, so a point that is the first neighbour of one feature and the
// second of another is still added once. The maps iterate in ascending index, which fixes the
// order of both arrays.
CImageDescriptors DescribeImage(Image::IImage* image)
{
    const auto params = BObj::CreateObject<Image::ITARFDetectorParams>(u"Image.Analysis.TARFDetectorParams");
    params->SetDetectorKind(0);
    params->SetCentralPointsCount(300);
    const auto extractor = BObj::CreateObject<Image::ITARFFeaturesExtractor>(u"Image.Analysis.TARFFeaturesExtractor");
    extractor->SetImage(image);
    CArray<CTARFFeature> features;
    extractor->Extract(params.Ptr(), features);
    std::map<int, CPtr<IPointDescriptor>> central;
    std::map<int, CPtr<IPointDescriptor>> neighbours;
    for(const CTARFFeature& feature : features) {
        central[feature.CentralPointIndex] = feature.CentralPoint.Descriptor;
        neighbours[feature.FirstNeighbourIndex] = feature.FirstNeighbour.Descriptor;
        neighbours[feature.SecondNeighbourIndex] = feature.SecondNeighbour.Descriptor;
    }
    CImageDescriptors described;
    for(const auto& [index, descriptor] : central) {
        described.Central.Add(descriptor);
    }
    for(const auto& [index, descriptor] : neighbours) {
        described.Neighbours.Add(descriptor);
    }
    return described;
}

// The comparison goes by position and is exact, with no tolerance for floats, so reordered
// clusters fail too. The size assertion guards the indexing, but it leaves only this helper; the
// calling test runs on.
void ExpectSameClusters(const CArray<CDescriptorsCluster>& expected, const CArray<CDescriptorsCluster>& actual)
{
    ASSERT_EQ(expected.Size(), actual.Size());
    for(int i = 0; i < expected.Size(); ++i) {
        EXPECT_EQ(expected[i].Idf, actual[i].Idf) << i;
        // The kind of the expected centre picks the getter used on both sides.
        if(expected[i].Centre->IsBinary()) {
            EXPECT_EQ(expected[i].Centre->GetBinaryData(), actual[i].Centre->GetBinaryData()) << i;
        } else {
            EXPECT_EQ(expected[i].Centre->GetFloatData(), actual[i].Centre->GetFloatData()) << i;
        }
    }
}

// The archive is declared after the file and is therefore destroyed before it. Both are gone when
// the function returns, so a caller can load the pattern straight away.
void SavePattern(const CArray<CDescriptorsCluster>& clusters, const CUnicodeString& path)
{
    const CPtr<Image::CDescriptorsClustersPattern> pattern = RetrievalTests::Pattern(clusters, u"rendered.1");
    BObj::CFile file(path, BObj::CFile::ModeWrite | BObj::CFile::ModeCreate);
    BObj::CArchive archive(file, BObj::CArchive::Storing);
    archive.WriteObject(pattern.Ptr());
}

// The seed is set anew before each run, so two calls with the same k and seed can be compared even
// on one generator that has already clustered.
CArray<CDescriptorsCluster> Generated(CVisualWordsGenerator& generator, int k, int seed)
{
    CArray<CDescriptorsCluster> result;
    generator.SetRandomSeed(seed);
    generator.Generate(k, false, result, nullptr);
    return result;
}

TEST(VisualWordsGenerator, ChunksOfRenderedImagesAreReopenedAndClusteredAlike)
{
    const TestSupport::CTempFolder temp("vocabulary");
    const CUnicodeString folder = temp.UPath("chunks");
    temp.MakeFolder("chunks");
    CVisualWordsGenerator central;
    CVisualWordsGenerator neighbours;
    // Both generators write to the same folder; the flag given here decides the file name prefix
    // that keeps their chunks apart.
    central.Init(folder, false);
    neighbours.Init(folder, true);
    const std::string font = RegionTests::FindPageFont();
    for(int i = 0; i < 2; ++i) {
        const CPtr<Image::IImage> image = RetrievalTests::RenderVocabularyImage(i, 400, 300, font);
        const CImageDescriptors described = DescribeImage(image.Ptr());
        ASSERT_GT(described.Central.Size(), 50) << i;
        ASSERT_GT(described.Neighbours.Size(), 50) << i;
        central.AddDescriptors(i, described.Central);
        neighbours.AddDescriptors(i, described.Neighbours);
    }
    EXPECT_TRUE(BObj::FileSystem::GetFilesInDirEx(folder, u"*.dat").IsEmpty()) << "buffered until flushed";
    central.Flush();
    neighbours.Flush();
    EXPECT_EQ(BObj::FileSystem::GetFilesInDirEx(folder, u"nonbinary_vectors_*.dat").Size(), 1);
    // The name "nonbinary_vectors_" contains "binary_vectors_", so a count of 1 also shows that
    // the pattern is matched from the start of the name.
    EXPECT_EQ(BObj::FileSystem::GetFilesInDirEx(folder, u"binary_vectors_*.dat").Size(), 1);

    for(const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "float");
        CVisualWordsGenerator reopened;
        ASSERT_TRUE(reopened.Open(folder, binary));
        ASSERT_EQ(reopened.GetChunks().Size(), 1);
        const CArray<CDescriptorsCluster> first = Generated(reopened, 8, 42);
        // Fewer than the 8 clusters asked for are accepted, but at least two are needed for the
        // comparisons below to mean something, and first[0] is read next.
        ASSERT_GE(first.Size(), 2);
        EXPECT_EQ(first[0].Centre->IsBinary(), binary);
        // A second run on the same generator must not depend on what the first left behind.
        ExpectSameClusters(first, Generated(reopened, 8, 42));
        // Seeds 1 and 0 are expected to give the same clusters, so 0 does not count as a seed of
        // its own.
        ExpectSameClusters(Generated(reopened, 8, 1), Generated(reopened, 8, 0));
        // The generator that wrote the chunks clusters them alike.
        ExpectSameClusters(first, Generated(binary ? neighbours : central, 8, 42));

        // Stored as the pattern file the module loads for kind 0, it comes back equal.
        const TestSupport::CSharedRoots roots(temp.Path());
        temp.MakeFolder("Image.Patterns");
        // The file name and the number passed to the manager below go together: the brisk name
        // with 4, the sift name with 9. Changing one without the other breaks the lookup.
        const CUnicodeString name = binary ? u"clusters.brisk.128.1.icp" : u"clusters.sift.256.1.icp";
        SavePattern(first, BObj::FileSystem::MergePath(temp.UPath("Image.Patterns"), name));
        // The manager is a shared object, so it is released after the file is written and before
        // the lookup, and again after the comparison, so that neither the next pass nor a later
        // test goes on with this one.
        Image::ReleaseAnalysisPatternsManager();
        const auto loaded = Image::GetAnalysisPatternsManager()->GetDescriptorsClustersPattern<
            Image::IDescriptorsClustersPattern>(binary ? 4 : 9);
        ExpectSameClusters(first, loaded->GetClusters());
        Image::ReleaseAnalysisPatternsManager();
    }
}

TEST(VisualWordsGenerator, ChunksWrittenWithinOneSecondGetNamesOfTheirOwn)
{
    const TestSupport::CTempFolder temp("vocabulary");
    const CUnicodeString folder = temp.UPath();
    CVisualWordsGenerator generator;
    generator.Init(folder, true);
    for(int i = 0; i < 3; ++i) {
        // Each pass uses its own image id and flushes at once, giving three one-descriptor chunks.
        // A chunk overwritten by a later one would show up below as a missing id.
        generator.AddDescriptors(i, CArray<CPtr<IPointDescriptor>>{Ones(64, i)});
        generator.Flush();
    }
    // A new collection does not list the earlier chunks, nor replace them.
    generator.Init(folder, true);
    generator.AddDescriptors(3, CArray<CPtr<IPointDescriptor>>{Ones(64, 3)});
    generator.Flush();
    // With nothing buffered, a second flush adds neither a list entry nor a file: the list stays
    // at 1 and the folder at 4, three earlier chunks plus this one.
    generator.Flush();
    EXPECT_EQ(generator.GetChunks().Size(), 1);
    const CArray<CUnicodeString> files = BObj::FileSystem::GetFilesInDirEx(folder, u"binary_vectors_*.dat");
    EXPECT_EQ(files.Size(), 4);
    EXPECT_EQ(BObj::FileSystem::GetFilesInDirEx(folder, u"*").Size(), 4) << "no partial files are left";

    CVisualWordsGenerator reopened;
    ASSERT_TRUE(reopened.Open(folder, true));
    // The folder holds binary chunks only, and opening it for float ones returns false instead of
    // raising an internal error.
    EXPECT_FALSE(CVisualWordsGenerator().Open(folder, false));
    Image::CDescriptorsProvider provider(true, reopened.GetChunks());
    // A set is used because the order in which the reopened chunks are listed is not part of the
    // check.
    std::set<int> images;
    for(int c = 0; c < provider.GetChunksCount(); ++c) {
        ASSERT_EQ(provider.GetChunkSize(c), 1);
        images.insert(provider.GetChunk(c).GetImageId(0));
    }
    EXPECT_EQ(images, (std::set<int>{0, 1, 2, 3}));
}

TEST(VisualWordsGenerator, OneLargeAdditionBecomesOneChunk)
{
    const TestSupport::CTempFolder temp("vocabulary");
    CVisualWordsGenerator generator;
    generator.Init(temp.UPath(), true);
    // One descriptor is shared by every element, so the large array costs pointers rather than a
    // million descriptors.
    const CPtr<IPointDescriptor> word = Ones(8, 3);
    CArray<CPtr<IPointDescriptor>> descriptors;
    for(int i = 0; i < 999999; ++i) {
        descriptors.Add(word);
    }
    generator.AddDescriptors(0, descriptors);
    // 999999 descriptors still stay in the buffer.
    EXPECT_TRUE(generator.GetChunks().IsEmpty());
    descriptors.SetSize(5000);
    // The total becomes 999999 + 5000 = 1004999, which makes the generator write without a flush.
    // The buffer goes out whole, not split at a limit, hence the chunk size expected below.
    generator.AddDescriptors(1, descriptors);
    ASSERT_EQ(generator.GetChunks().Size(), 1);
    generator.Flush();
    EXPECT_EQ(generator.GetChunks().Size(), 1) << "nothing left to write";
    Image::CDescriptorsProvider provider(true, generator.GetChunks());
    EXPECT_EQ(provider.GetChunkSize(0), 1004999);
}

TEST(VisualWordsGenerator, BrokenPreconditionsAreInternalErrors)
{
    const TestSupport::CTempFolder temp("vocabulary");
    CVisualWordsGenerator generator;
    CArray<CDescriptorsCluster> result;
    EXPECT_NE(InternalErrorSource([&] { generator.Init(u"", true); }), "");
    EXPECT_NE(InternalErrorSource([&] { generator.Open(u"", true); }), "");
    generator.Init(temp.UPath(), true);
    EXPECT_NE(InternalErrorSource([&] { generator.Generate(4, false, result, nullptr); }), "") << "no chunks";
    generator.AddDescriptors(0, CArray<CPtr<IPointDescriptor>>{Ones(16, 1)});
    // Both descriptors have size 16, so it is the mix of kinds with the buffered binary one that
    // is refused.
    EXPECT_NE(InternalErrorSource([&] { generator.AddDescriptors(0, {RetrievalTests::Axis(16, 0, 1)}); }), "");
    // Float descriptors fed to a binary generator are written under the
    // binary name, and refused when clustered.
    generator.Init(temp.UPath(), true);
    generator.AddDescriptors(0, CArray<CPtr<IPointDescriptor>>{RetrievalTests::Axis(16, 0, 1)});
    // No flush comes first: Generate writes the buffered descriptor itself. The single file
    // counted next also shows that Init dropped the binary descriptor buffered earlier instead of
    // writing it.
    EXPECT_NE(InternalErrorSource([&] { generator.Generate(4, false, result, nullptr); }), "");
    EXPECT_EQ(BObj::FileSystem::GetFilesInDirEx(temp.UPath(), u"binary_vectors_*.dat").Size(), 1);
    // Chunks of different sizes do not make one collection.
    generator.Init(temp.UPath("sizes"), true);
    temp.MakeFolder("sizes");
    generator.AddDescriptors(0, CArray<CPtr<IPointDescriptor>>{Ones(16, 1)});
    // Flushing between the additions keeps sizes 16 and 32 from meeting in one buffer, so the
    // mismatch first appears when the provider reads chunk 1. Index 2 is past the end of the two
    // chunks.
    generator.Flush();
    generator.AddDescriptors(0, CArray<CPtr<IPointDescriptor>>{Ones(32, 1)});
    generator.Flush();
    Image::CDescriptorsProvider provider(true, generator.GetChunks());
    EXPECT_EQ(provider.GetChunkSize(0), 1);
    EXPECT_NE(InternalErrorSource([&] { provider.GetChunk(1); }), "");
    EXPECT_NE(InternalErrorSource([&] { provider.GetChunk(2); }), "");
}

// A stored chunk: version, binary flag, size, image ids, descriptors.
TBytes Chunk(int flag, int size, const std::vector<int>& ids, int count, const TBytes& descriptors)
{
    // The id count follows the ids given, while flag, size and descriptor count are free, so a
    // caller can make them contradict the descriptors.
    std::vector<int> idCount{static_cast<int>(ids.size())};
    return Joined({{0, static_cast<BObj::BYTE>(flag)}, IntBytes({size}), IntBytes(idCount), IntBytes(ids),
                   IntBytes({count}), descriptors});
}

// One 8-bit binary descriptor in its stored form.
TBytes EightBits()
{
    // The 8 bits take a 16-byte payload, and the 16 stored before it is that length.
    return Joined({{0, 1}, IntBytes({8, 16}), TBytes(16, 0x5A)});
}

TEST(VisualWordsGenerator, ChunkFilesStoreTheSetAndRefuseBadData)
{
    Image::CDescriptorsSet set;
    set.Add(7, CArray<CPtr<IPointDescriptor>>{Ones(8, 4)});
    const TBytes stored = FeaturesTests::StoredBytes([&](BObj::CArchive& a) { set.Serialize(a); });
    TBytes bits(16, 0);
    // Ones(8, 4) sets the first four bits, highest bit first: 11110000 is 0xF0, and the other 15
    // bytes stay zero.
    bits[0] = 0xF0;
    EXPECT_EQ(stored, Chunk(1, 8, {7}, 1, Joined({{0, 1}, IntBytes({8, 16}), bits})));

    // Chunk(1, 8, {7}, 1, EightBits()) would be consistent, and the cases depart from it. The
    // negative id count is spelled out by hand because Chunk takes that count from a vector's
    // size. The last case announces two descriptors but carries one, so reading runs out of bytes.
    const struct {
        const char* Name;
        TBytes Bytes;
    } cases[] = {
        {"binary byte 2", Chunk(2, 8, {7}, 1, EightBits())},
        {"negative id count", Joined({{0, 1}, IntBytes({8, -1, 1}), EightBits()})},
        {"no descriptors", Chunk(1, 8, {}, 0, {})},
        {"more ids than descriptors", Chunk(1, 8, {7, 7}, 1, EightBits())},
        {"a binary descriptor in a float set", Chunk(0, 8, {7}, 1, EightBits())},
        {"a descriptor of another size", Chunk(1, 16, {7}, 1, EightBits())},
        {"cut short", Chunk(1, 8, {7, 7}, 2, EightBits())},
    };
    for(const auto& c : cases) {
        Image::CDescriptorsSet loaded;
        EXPECT_EQ(FeaturesTests::LoadError(c.Bytes, [&](BObj::CArchive& a) { loaded.Serialize(a); }),
                  "ERR_BAD_ARCHIVE")
            << c.Name;
        // A refused load must leave the set empty, even when some of its data had been read before
        // the error.
        EXPECT_EQ(loaded.GetCount(), 0) << c.Name;
    }
}

} // namespace
