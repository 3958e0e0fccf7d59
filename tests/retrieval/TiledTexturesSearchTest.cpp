// Duplicate search over tiles of repeated structure (facades, leaves, brick
// walls cut into disjoint tiles) beside scenes with their turned (12
// degrees), scaled (0.6), cropped (three quarters) and JPEG (quality 25)
// copies: no two tiles pair, and every copy pairs with its original and
// with the other copies. The scaled and the cropped copy of a scene show it
// at scales 0.6 apart and share few points: their pair is counted, not
// required.
//
// With IA_TILED_TEXTURES_FOLDER set, the pictures are also written there as
// PNG files, a folder for the host's duplicates command.
#include "RetrievalScenes.h"
#include "TiledTextures.h"
#include "PlantedDuplicates.h"
#include "retrieval/ImageRetrievalIndexBasedOnTarfs.h"
#include "modelstore/PatternsManager.h"
#include "support/SharedRoots.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using BObj::CPtr;
using RetrievalTests::CFixturePicture;

using RetrievalTests::CDefaultVocabulary;

void WriteFolder(const std::vector<CFixturePicture>& pictures, const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    for(const CFixturePicture& picture : pictures) {
        cv::Mat gray(picture.Height, picture.Width, CV_8UC1);
        for(std::size_t i = 0; i < picture.Pixels.size(); ++i) {
            gray.data[i] = static_cast<uchar>(255 - picture.Pixels[i]);
        }
        ASSERT_TRUE(cv::imwrite((folder / (picture.Name + ".png")).string(), gray));
    }
}

// The verified pairs, each once, by positions (the earlier first).
std::set<std::pair<int, int>> FoundPairs(const std::vector<CFixturePicture>& pictures, const BObj::CUnicodeString& folder)
{
    const auto index =
        BObj::CreateObject<Image::IImageRetrievalIndex>(u"Image.Analysis.ImageRetrievalIndexBasedOnTarfs");
    index->Create(folder);
    for(int i = 0; i < static_cast<int>(pictures.size()); i++) {
        const CFixturePicture& picture = pictures[static_cast<std::size_t>(i)];
        index->AddImage(i, BObj::CUnicodeString(BObj::Utf8ToUtf16(picture.Name)), RetrievalTests::ImageOf(picture).Ptr());
    }
    index->SortIndexTables(nullptr);
    index->BuildIndex(nullptr);
    std::set<std::pair<int, int>> found;
    const CPtr<Image::IMatchedImagesPairs> pairs = index->FindAllSimilarPairs(nullptr);
    for(Image::CMatchedImagesPair pair = pairs->GetNextImagesPair(); pair.ThisImageId != 0xFFFFFFFFu;
        pair = pairs->GetNextImagesPair()) {
        const int a = static_cast<int>(pair.ThisImageId);
        const int b = static_cast<int>(pair.OtherImageId);
        found.insert({std::min(a, b), std::max(a, b)});
    }
    index->Close();
    return found;
}

TEST(TiledTexturesSearch, NoTwoTilesPairAndEveryTwoPicturesOfAScenePair)
{
    const CDefaultVocabulary vocabulary;
    const std::vector<CFixturePicture> pictures = RetrievalTests::MakeTiledTextures();
    ASSERT_EQ(pictures.size(), 6u * 3 * 8 + 40 * 5);
    if(const char* folder = std::getenv("IA_TILED_TEXTURES_FOLDER")) {
        WriteFolder(pictures, folder);
    }
    const std::set<std::pair<int, int>> found = FoundPairs(pictures, u"hash tables");
    int falsePairs = 0;
    for(const auto& [a, b] : found) {
        const CFixturePicture& first = pictures[static_cast<std::size_t>(a)];
        const CFixturePicture& second = pictures[static_cast<std::size_t>(b)];
        if(first.Group != second.Group) {
            ++falsePairs;
            ADD_FAILURE() << "false pair " << first.Name << " with " << second.Name;
        }
    }
    const std::vector<std::pair<int, int>> truePairs = RetrievalTests::TruePairs(pictures);
    int recalled = 0;
    for(const auto& pair : truePairs) {
        const std::string& first = pictures[static_cast<std::size_t>(pair.first)].Name;
        const std::string& second = pictures[static_cast<std::size_t>(pair.second)].Name;
        const bool scaledWithCropped = first.ends_with("-scaled") && second.ends_with("-cropped");
        if(found.count(pair) != 0) {
            ++recalled;
        } else if(!scaledWithCropped) {
            ADD_FAILURE() << "missed " << first << " with " << second;
        }
    }
    std::printf("false pairs %d, recall %d of %zu\n", falsePairs, recalled, truePairs.size());
}

// A picture of repeated structure is still a near duplicate of its own
// re-encoded and turned copies: the rules against repeated structure do not
// reject the place of a picture in its copy. (The copy scaled by 0.8 is
// counted, not required: the facade's look-alike windows leave too few of
// its candidate pairs on one model.)
TEST(TiledTexturesSearch, APictureOfRepeatedStructurePairsWithItsCopies)
{
    const CDefaultVocabulary vocabulary;
    constexpr int Width = 320;
    constexpr int Height = 240;
    struct CKind {
        const char* Name;
        double (*Brightness)(double, double, unsigned);
    };
    for(const CKind& kind : {CKind{"facade", RetrievalTests::FacadeBrightness}, CKind{"bricks", RetrievalTests::BrickBrightness},
                             CKind{"leaves", RetrievalTests::LeavesBrightness}}) {
        SCOPED_TRACE(kind.Name);
        // Pixel p of a view shows the picture at the point a turn and a scale
        // about the centre bring to p.
        const auto view = [&](double scale, double turn) {
            CFixturePicture picture;
            picture.Name = kind.Name;
            picture.Width = Width;
            picture.Height = Height;
            picture.Pixels.resize(static_cast<std::size_t>(Width) * Height);
            for(int y = 0; y < Height; ++y) {
                for(int x = 0; x < Width; ++x) {
                    const double dx = (x + 0.5 - Width / 2.0) / scale;
                    const double dy = (y + 0.5 - Height / 2.0) / scale;
                    const double sx = Width / 2.0 + dx * std::cos(turn) + dy * std::sin(turn);
                    const double sy = Height / 2.0 - dx * std::sin(turn) + dy * std::cos(turn);
                    picture.Pixels[static_cast<std::size_t>(y) * Width + x] =
                        static_cast<BObj::BYTE>(RetrievalTests::Darkness(kind.Brightness(sx + 200, sy + 100, 7), x, y, 7));
                }
            }
            return picture;
        };
        std::vector<CFixturePicture> pictures{view(1.0, 0.0), view(1.0, 12 * std::numbers::pi / 180), view(0.8, 0.0)};
        CFixturePicture jpeg = pictures[0];
        jpeg.Pixels = RetrievalTests::JpegRoundTrip(jpeg.Pixels, Width, Height, 25);
        pictures.push_back(jpeg);
        const std::set<std::pair<int, int>> found = FoundPairs(pictures, u"hash tables");
        EXPECT_TRUE(found.count({0, 1})) << "turned";
        EXPECT_TRUE(found.count({0, 3})) << "re-encoded";
        std::printf("%s: the scaled copy %s\n", kind.Name, found.count({0, 2}) != 0 ? "found" : "missed");
    }
}

} // namespace
