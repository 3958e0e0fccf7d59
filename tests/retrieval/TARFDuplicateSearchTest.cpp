// Duplicate search on TARF features in memory, end to end: TARF features of
// an image, of its copy turned by 30 degrees and scaled by 0.8, and of an
// unrelated image are hashed with the TARF hash keys (over vocabularies made
// from the features of synthetic scenes) into the in-memory LSH index;
// MatchAllPairs with the TARF aux-data matcher and IDF weights gives the
// item pairs, which the matched images pairs verify with a planar model.
#include "retrieval/TARFDescriptorsHashKeys.h"
#include "TARFVocabulary.h"
#include "features/TexturedScene.h"
#include "lsh/InvertedLshMatchIndexWithHashTables.h"
#include "lsh/MatchedImagesPairs.h"
#include "lsh/MatchedItemsPairsInMemory.h"
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>

namespace {

using BObj::CArray;
using BObj::CPtr;
using Image::CTARFDescriptorsHashKeys;
using Image::IImage;

constexpr int Width = 400;
constexpr int Height = 320;
constexpr double Scale = 0.8;
constexpr double Turn = std::numbers::pi / 6;

constexpr uint32_t Original = 1;
constexpr uint32_t Copy = 2;
constexpr uint32_t Unrelated = 3;

CPtr<IImage> Render(unsigned seed, double scale, double turn)
{
    const TestSupport::CTexturedScene scene(seed, Width, Height, 260);
    const double cx = Width / 2.0;
    const double cy = Height / 2.0;
    // Pixel p shows the scene point that the turn and scale about the centre bring to p.
    return TestSupport::RenderScene(scene, Width, Height, [&](double x, double y) {
        const double dx = (x - cx) / scale;
        const double dy = (y - cy) / scale;
        return TestSupport::CScenePoint{cx + dx * std::cos(turn) + dy * std::sin(turn),
                                        cy - dx * std::sin(turn) + dy * std::cos(turn)};
    });
}

struct CImages {
    CPtr<IImage> Original = Render(11, 1.0, 0.0);
    CPtr<IImage> Copy = Render(11, Scale, Turn);
    CPtr<IImage> Unrelated = Render(12, 1.0, 0.0);
};

const CImages& Images()
{
    static const CImages images;
    return images;
}

// The vocabularies of a kind, made from the features of the original, the
// unrelated image and a third scene, under the files the kind reads.
void WriteVocabularies(const RetrievalTests::CPatternsFolder& folder, int kind, const std::string& centralFile,
                       const std::string& neighbourFile)
{
    RetrievalTests::TDescriptors central;
    RetrievalTests::TDescriptors neighbours;
    const CPtr<IImage> third = Render(13, 1.0, 0.0);
    for(IImage* image : {Images().Original.Ptr(), Images().Unrelated.Ptr(), third.Ptr()}) {
        RetrievalTests::CollectDescriptors(RetrievalTests::ExtractTARF(image, kind), central, neighbours);
    }
    folder.Write(centralFile, *RetrievalTests::ClusterDescriptors(central, 48, u"central.test.1"));
    folder.Write(neighbourFile, *RetrievalTests::ClusterDescriptors(neighbours, 48, u"neighbour.test.1"));
}

// An item id: the image, the central point's position (x in bits 20..31,
// y in 8..19) and in the low 8 bits the feature's number among those of
// its position.
int64_t ItemId(uint32_t image, const CTARFFeature& f, std::map<uint32_t, int>& atPosition)
{
    const auto x = static_cast<uint32_t>(std::lround(f.CentralPoint.Point.Position.x));
    const auto y = static_cast<uint32_t>(std::lround(f.CentralPoint.Point.Position.y));
    const uint32_t point = (x << 20) | (y << 8);
    const int number = atPosition[point]++;
    return number < 256
               ? static_cast<int64_t>((static_cast<uint64_t>(image) << 32) | point | static_cast<uint32_t>(number))
               : -1;
}

void AddImage(Image::IInvertedLshMatchIndex& index, CTARFDescriptorsHashKeys& keys, uint32_t image, IImage* pixels,
              int kind)
{
    const CArray<CTARFFeature> features = RetrievalTests::ExtractTARF(pixels, kind);
    ASSERT_GT(features.Size(), 100);
    keys.ClearCaches();
    CArray<Image::CInvertedLshIndexItem> items;
    std::map<uint32_t, int> atPosition;
    for(const CTARFFeature& f : features) {
        const int64_t id = ItemId(image, f, atPosition);
        if(id < 0) {
            continue;
        }
        Image::CLshHashKeys hashKeys;
        keys.CalculateHashKeys(f, hashKeys);
        items.Add(Image::CInvertedLshIndexItem{id, keys.CalculateAuxData(f), hashKeys.Keys, hashKeys.Params});
    }
    index.Add(items, &keys);
}

struct CFoundPair {
    int Inliers = 0;
    std::array<double, 4> Model{};
};

// The verified image pairs by (this image, other image).
std::map<std::pair<uint32_t, uint32_t>, CFoundPair> FindDuplicates(int kind)
{
    CTARFDescriptorsHashKeys keys;
    keys.Initialize(kind);
    const auto index =
        BObj::CreateObject<Image::IInvertedLshMatchIndex>(u"Image.Analysis.InvertedLshMatchIndexWithHashTables");
    index->Create(keys.GetIndexParams().Ptr(), BObj::CUnicodeString());
    AddImage(*index, keys, Original, Images().Original.Ptr(), kind);
    AddImage(*index, keys, Copy, Images().Copy.Ptr(), kind);
    AddImage(*index, keys, Unrelated, Images().Unrelated.Ptr(), kind);
    const CPtr<Image::IMatchedItemsPairs> items = index->MatchAllPairs(keys.GetAuxDataMatcher().Ptr(), &keys, nullptr);
    const CPtr<Image::CMatchedImagesPairsInMemory> grouped(new Image::CMatchedImagesPairsInMemory(items.Ptr()));
    Image::CMatchedImagesPairs images(grouped.Ptr());
    std::map<std::pair<uint32_t, uint32_t>, CFoundPair> found;
    for(Image::CMatchedImagesPair pair = images.GetNextImagesPair(); pair.ThisImageId != 0xFFFFFFFFu;
        pair = images.GetNextImagesPair()) {
        CFoundPair& entry = found[{pair.ThisImageId, pair.OtherImageId}];
        entry.Inliers = pair.InliersCount;
        images.GetParams(entry.Model.data());
    }
    return found;
}

// The copy pairs with the original under a model near the applied one (from
// the copy's points to the original's: scale 1 / 0.8, turned back by 30
// degrees, or the inverse); the unrelated image pairs with neither.
void ExpectOnlyTheCopyFound(const std::map<std::pair<uint32_t, uint32_t>, CFoundPair>& found)
{
    for(const auto& [ids, pair] : found) {
        SCOPED_TRACE(testing::Message() << ids.first << " with " << ids.second << ": " << pair.Inliers
                                        << " inliers, scale " << pair.Model[0] << ", angle " << pair.Model[1]);
        EXPECT_NE(ids.first, Unrelated);
        EXPECT_NE(ids.second, Unrelated);
    }
    const bool copyFirst = found.count({Copy, Original}) != 0;
    const auto at = found.find(copyFirst ? std::make_pair(Copy, Original) : std::make_pair(Original, Copy));
    ASSERT_NE(at, found.end()) << "the copy was not found";
    const CFoundPair& pair = at->second;
    EXPECT_GE(pair.Inliers, 3);
    const double scale = copyFirst ? 1 / Scale : Scale;
    const double turn = copyFirst ? -Turn : Turn;
    EXPECT_NEAR(pair.Model[0], scale, 0.05 * scale);
    EXPECT_NEAR(std::remainder(pair.Model[1] - turn, 2 * std::numbers::pi), 0.0, 0.05);
}

TEST(TARFDuplicateSearch, FindsTheTurnedAndScaledCopyWithSiftPoints)
{
    const RetrievalTests::CPatternsFolder folder;
    WriteVocabularies(folder, 0, "clusters.sift.256.1.icp", "clusters.brisk.128.1.icp");
    ExpectOnlyTheCopyFound(FindDuplicates(0));
}

TEST(TARFDuplicateSearch, FindsTheTurnedAndScaledCopyWithSurfPoints)
{
    const RetrievalTests::CPatternsFolder folder;
    WriteVocabularies(folder, 3, "clusters.surf.256.1.icp", "clusters.brisk.128.1.icp");
    ExpectOnlyTheCopyFound(FindDuplicates(3));
}

} // namespace
