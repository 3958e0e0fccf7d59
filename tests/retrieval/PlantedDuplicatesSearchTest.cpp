// Duplicate search over a folder's worth of rendered pictures with planted
// near duplicates (exact, JPEG re-encoded, turned, scaled and cropped copies
// of scenes, and unrelated scenes), in both forms of the TARF index: every
// planted pair is found, no pair joins two scenes, and the two forms agree.
#include "RetrievalScenes.h"
#include "PlantedDuplicates.h"
#include "retrieval/ImageRetrievalIndexBasedOnTarfs.h"
#include "modelstore/PatternsManager.h"
#include "support/SharedRoots.h"
#include "support/TempFolder.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace {

using BObj::CPtr;
using RetrievalTests::CPlantedPicture;
using RetrievalTests::TPlantedView;

constexpr int PicturesCount = 30;
constexpr int SceneWidth = 192;
constexpr int SceneHeight = 144;

const std::vector<CPlantedPicture>& Pictures()
{
    static const std::vector<CPlantedPicture> pictures =
        RetrievalTests::MakePlantedPictures(PicturesCount, SceneWidth, SceneHeight);
    return pictures;
}

using RetrievalTests::CDefaultVocabulary;

struct CFoundPair {
    double Score = 0.0;
    int Inliers = 0;
};

struct CSearchResult {
    // By (this image, other image) positions.
    std::map<std::pair<int, int>, CFoundPair> Pairs;
    // The exact copies of each picture, by position.
    std::map<int, std::vector<int>> Duplicates;
};

CSearchResult Search(const BObj::CUnicodeString& folder)
{
    const auto index =
        BObj::CreateObject<Image::IImageRetrievalIndex>(u"Image.Analysis.ImageRetrievalIndexBasedOnTarfs");
    index->Create(folder);
    for(int i = 0; i < static_cast<int>(Pictures().size()); i++) {
        const CPlantedPicture& picture = Pictures()[static_cast<std::size_t>(i)];
        index->AddImage(i, BObj::CUnicodeString(BObj::Utf8ToUtf16(picture.Name)),
                        RetrievalTests::ImageOf(picture).Ptr());
    }
    index->SortIndexTables(nullptr);
    index->BuildIndex(nullptr);
    CSearchResult result;
    const CPtr<Image::IMatchedImagesPairs> pairs = index->FindAllSimilarPairs(nullptr);
    for(Image::CMatchedImagesPair pair = pairs->GetNextImagesPair(); pair.ThisImageId != 0xFFFFFFFFu;
        pair = pairs->GetNextImagesPair()) {
        result.Pairs[{static_cast<int>(pair.ThisImageId), static_cast<int>(pair.OtherImageId)}] =
            CFoundPair{pair.Score, pair.InliersCount};
    }
    for(int i = 0; i < static_cast<int>(Pictures().size()); i++) {
        BObj::CArray<int> duplicates;
        index->GetDuplicates(i, duplicates);
        result.Duplicates[i].assign(duplicates.begin(), duplicates.end());
    }
    index->Close();
    return result;
}

// The exact copy is catalogued as a copy of its original and is in no pair;
// every other planted pair is found; no pair joins pictures of two scenes.
void ExpectThePlantedPairsOnly(const CSearchResult& result)
{
    for(const auto& [positions, found] : result.Pairs) {
        const CPlantedPicture& a = Pictures()[static_cast<std::size_t>(positions.first)];
        const CPlantedPicture& b = Pictures()[static_cast<std::size_t>(positions.second)];
        EXPECT_EQ(a.Scene, b.Scene) << a.Name << " with " << b.Name << ", score " << found.Score;
        EXPECT_TRUE(a.View != TPlantedView::ExactCopy && b.View != TPlantedView::ExactCopy)
            << a.Name << " with " << b.Name;
    }
    for(const auto& [original, copy] : RetrievalTests::PlantedPairs(Pictures())) {
        const CPlantedPicture& picture = Pictures()[static_cast<std::size_t>(copy)];
        SCOPED_TRACE(picture.Name);
        if(picture.View == TPlantedView::ExactCopy) {
            EXPECT_EQ(result.Duplicates.at(original), std::vector<int>{copy});
        } else {
            EXPECT_TRUE(result.Pairs.count({original, copy}) || result.Pairs.count({copy, original})) << "not found";
        }
    }
}

TEST(PlantedDuplicatesSearch, BothFormsFindThePlantedPairsOnlyAndAgree)
{
    const CDefaultVocabulary vocabulary;
    const TestSupport::CTempFolder folder("planted-duplicates");
    const CSearchResult stored = Search(folder.UPath());
    const CSearchResult inMemory = Search(u"hash tables");
    {
        SCOPED_TRACE("stored");
        ExpectThePlantedPairsOnly(stored);
    }
    {
        SCOPED_TRACE("in memory");
        ExpectThePlantedPairsOnly(inMemory);
    }
    // The in-memory form verifies each image pair once, the stored form in
    // both orders. In the order both give, the scores agree but for the
    // stored form's match weights in hundredths: its scores are sums of
    // halves of hundredths and differ by at most half a hundredth per inlier.
    for(const auto& [positions, found] : inMemory.Pairs) {
        SCOPED_TRACE(testing::Message() << Pictures()[static_cast<std::size_t>(positions.first)].Name << " with "
                                        << Pictures()[static_cast<std::size_t>(positions.second)].Name);
        ASSERT_TRUE(stored.Pairs.count(positions));
        const CFoundPair& other = stored.Pairs.at(positions);
        EXPECT_EQ(other.Inliers, found.Inliers);
        EXPECT_NEAR(other.Score * 200, std::round(other.Score * 200), 1e-6);
        EXPECT_NEAR(other.Score, found.Score, 0.005 * found.Inliers + 1e-6);
    }
}

} // namespace
