// The TARF retrieval index over a small set of rendered scenes: an original,
// its exact copy, its near duplicates (turned, scaled, cropped) and two
// unrelated scenes, with the default vocabularies shipped beside the module.
// The B-tree form is stored in a folder and searched after reopening; the
// in-memory form ("hash tables") gives the same pairs and writes no file.
#include "RetrievalScenes.h"
#include "retrieval/ImageRetrievalIndexBasedOnTarfs.h"
#include "retrieval/IndexFolderManifest.h"
#include "DamagedIndexFolders.h"
#include "TiledTextures.h"
#include "lsh/SQLiteDatabase.h"
#include "brioobj/FileSystem.h"
#include "brioobj/String.h"
#include "features/TexturedScene.h"
#include "modelstore/PatternsManager.h"
#include "support/ErrorChecks.h"
#include "brioobj/Trace.h"
#include "support/SharedRoots.h"
#include "support/TempFolder.h"
#include "support/TestImages.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <numbers>
#include <set>
#include <utility>
#include <vector>

namespace {

using BObj::CPtr;
using BObj::CUnicodeString;
using Image::CImageRetrievalIndexBasedOnTarfs;
using Image::IImage;
using Image::IImageRetrievalIndex;

constexpr int Width = 320;
constexpr int Height = 240;

using namespace RetrievalTests::SceneSetImages;

bool IsNearDuplicate(int image)
{
    return image == Original || image == Turned || image == Scaled || image == Cropped;
}

using RetrievalTests::CDefaultVocabulary;

void AddAll(IImageRetrievalIndex& index)
{
    for(int i = 0; i < static_cast<int>(RetrievalTests::SceneSet().size()); i++) {
        index.AddImage(i, BObj::Sprintf(u"image-%d", i), RetrievalTests::SceneSet()[i].Ptr());
    }
}

// The unordered image pairs that the pairs yield.
std::set<std::pair<int, int>> PairsOf(Image::IMatchedImagesPairs& pairs)
{
    std::set<std::pair<int, int>> found;
    for(Image::CMatchedImagesPair pair = pairs.GetNextImagesPair(); pair.ThisImageId != 0xFFFFFFFFu;
        pair = pairs.GetNextImagesPair()) {
        const int a = static_cast<int>(pair.ThisImageId);
        const int b = static_cast<int>(pair.OtherImageId);
        found.insert({std::min(a, b), std::max(a, b)});
    }
    return found;
}

// Every near duplicate pairs with the original; no pair joins a near
// duplicate with an unrelated image; the exact copy, never indexed, is in no pair.
void ExpectTheNearDuplicates(const std::set<std::pair<int, int>>& found)
{
    for(const auto& [a, b] : found) {
        SCOPED_TRACE(testing::Message() << a << " with " << b);
        EXPECT_NE(a, ExactCopy);
        EXPECT_NE(b, ExactCopy);
        EXPECT_EQ(IsNearDuplicate(a), IsNearDuplicate(b));
    }
    EXPECT_TRUE(found.count({Original, Turned}));
    EXPECT_TRUE(found.count({Original, Scaled}));
    EXPECT_TRUE(found.count({Original, Cropped}));
}

class CRecordedProgress : public Image::IImageRetrievalIndexCallback {
public:
    std::vector<std::pair<double, CUnicodeString>> Reports;
    void OnProgress(double percent, const CUnicodeString& message) override { Reports.emplace_back(percent, message); }
};

// Reports up to 90 carry the search prefix, the one at 90 the count; the
// B-tree form then reports the sort between 90 and 100 and the in-memory
// form stops.
void ExpectSearchProgress(const CRecordedProgress& progress, bool sorted)
{
    ASSERT_FALSE(progress.Reports.empty());
    double last = 0.0;
    bool countSeen = false;
    bool sortSeen = false;
    for(const auto& [percent, message] : progress.Reports) {
        SCOPED_TRACE(testing::Message() << percent << " " << message.CreateString().Ptr());
        EXPECT_GE(percent, last);
        last = percent;
        if(message.Find(u"Search in inverse index done.") == 0) {
            EXPECT_EQ(percent, 90.0);
            EXPECT_EQ(message.Find(u"matched descriptors found") > 0, true);
            countSeen = true;
        } else if(!countSeen) {
            EXPECT_LE(percent, 90.0);
            EXPECT_EQ(message.Find(u"Searching in inverted index. "), 0);
        } else {
            EXPECT_GE(percent, 90.0);
            EXPECT_LE(percent, 100.0);
            EXPECT_TRUE(message.IsEmpty() || message.Find(u"Sorting matched descriptors. ") == 0);
            sortSeen = true;
        }
    }
    EXPECT_TRUE(countSeen);
    EXPECT_EQ(sortSeen, sorted);
    if(sorted) {
        EXPECT_EQ(last, 100.0);
    }
}

CPtr<IImageRetrievalIndex> NewIndex()
{
    return BObj::CreateObject<IImageRetrievalIndex>(u"Image.Analysis.ImageRetrievalIndexBasedOnTarfs");
}

TEST(ImageRetrievalIndexBasedOnTarfs, AStoredIndexFindsTheNearDuplicatesAfterReopening)
{
    const CDefaultVocabulary vocabulary;
    const TestSupport::CTempFolder folder("tarf-index");
    {
        const auto index = NewIndex();
        index->Create(folder.UPath());
        AddAll(*index);
        EXPECT_EQ(index->GetImagesCount(), 7);
        EXPECT_EQ(index->GetUniqueImagesCount(), 6);
        index->SortIndexTables(nullptr);
        index->BuildIndex(nullptr);
        index->Close();
    }
    for(const char* name :
        {"tarfDetectorParams.dat", "tarfHashKeys.dat", "imagesStringIds.dat", "imagesHashesIds.dat"}) {
        EXPECT_TRUE(std::filesystem::exists(folder.Path(name))) << name;
    }
    const auto index = NewIndex();
    ASSERT_TRUE(index->Open(folder.UPath()));
    EXPECT_TRUE(index->IsIndexBuilt());
    EXPECT_EQ(index->GetImageStringId(Cropped), u"image-4");
    BObj::CArray<int> duplicates;
    index->GetDuplicates(Original, duplicates);
    ASSERT_EQ(duplicates.Size(), 1);
    EXPECT_EQ(duplicates[0], ExactCopy);
    index->GetDuplicates(Unrelated, duplicates);
    EXPECT_EQ(duplicates.Size(), 0);

    const CPtr<CRecordedProgress> progress(new CRecordedProgress);
    const CPtr<Image::IMatchedImagesPairs> pairs = index->FindAllSimilarPairs(progress.Ptr());
    ExpectTheNearDuplicates(PairsOf(*pairs));
    ExpectSearchProgress(*progress, true);

    // A query: the turned scene finds the original (and its other near duplicates) only.
    BObj::CArray<Image::CSimilarImage> similar;
    static_cast<CImageRetrievalIndexBasedOnTarfs&>(*index).FindSimilarImages(RetrievalTests::SceneSet()[Turned].Ptr(), similar);
    std::set<int> found;
    for(const Image::CSimilarImage& image : similar) {
        found.insert(image.ImageIndex);
        EXPECT_GE(image.MatchesCount, 3);
    }
    EXPECT_TRUE(found.count(Original));
    EXPECT_FALSE(found.count(Unrelated) || found.count(OtherUnrelated));
    index->Close();
}

// Searching a stored index changes none of its files; an index reopened
// and extended finds the pairs one built at once finds, and its folder
// holds the same files.
TEST(ImageRetrievalIndexBasedOnTarfs, SearchesChangeNoFileAndAnExtendedIndexIsAsOneBuiltAtOnce)
{
    const CDefaultVocabulary vocabulary;
    const TestSupport::CTempFolder once("tarf-once");
    const TestSupport::CTempFolder extended("tarf-extended");
    std::set<std::pair<int, int>> onceFound;
    {
        const auto index = NewIndex();
        index->Create(once.UPath());
        AddAll(*index);
        index->SortIndexTables(nullptr);
        index->BuildIndex(nullptr);
        onceFound = PairsOf(*index->FindAllSimilarPairs(nullptr));
        index->Close();
    }
    {
        const auto index = NewIndex();
        index->Create(extended.UPath());
        for(const TSceneSetImage image : {Original, ExactCopy, Turned}) {
            index->AddImage(image, BObj::Sprintf(u"image-%d", image), RetrievalTests::SceneSet()[image].Ptr());
        }
        index->Close();
    }
    {
        const auto index = NewIndex();
        ASSERT_TRUE(index->Open(extended.UPath()));
        for(const TSceneSetImage image : {Scaled, Cropped, Unrelated, OtherUnrelated}) {
            index->AddImage(image, BObj::Sprintf(u"image-%d", image), RetrievalTests::SceneSet()[image].Ptr());
        }
        index->SortIndexTables(nullptr);
        index->BuildIndex(nullptr);
        index->Close();
    }
    const auto before = RetrievalTest::FolderContent(extended.Root());
    {
        const auto index = NewIndex();
        ASSERT_TRUE(index->Open(extended.UPath()));
        EXPECT_EQ(PairsOf(*index->FindAllSimilarPairs(nullptr)), onceFound);
        BObj::CArray<Image::CSimilarImage> similar;
        index->FindSimilarImages(RetrievalTests::SceneSet()[Turned].Ptr(), similar);
        EXPECT_FALSE(similar.IsEmpty());
        index->Close();
    }
    EXPECT_EQ(RetrievalTest::FolderContent(extended.Root()), before);
    std::set<std::string> onceNames;
    std::set<std::string> extendedNames;
    for(const auto& [name, bytes] : RetrievalTest::FolderContent(once.Root())) {
        onceNames.insert(name);
    }
    for(const auto& [name, bytes] : before) {
        extendedNames.insert(name);
    }
    EXPECT_EQ(extendedNames, onceNames);
    EXPECT_TRUE(extendedNames.count("indexManifest.dat"));
    EXPECT_TRUE(extendedNames.count("imagesExtents.dat"));
}

// An index whose files lack the manifest (its writing was cut short, or a
// version before the manifest made it) is named incomplete and left as it
// is; a manifest of another kind of index is no TARF index.
TEST(ImageRetrievalIndexBasedOnTarfs, AnIndexWithoutItsManifestIsIncomplete)
{
    const CDefaultVocabulary vocabulary;
    const TestSupport::CTempFolder folder("tarf-incomplete");
    {
        const auto index = NewIndex();
        index->Create(folder.UPath());
        index->AddImage(1, u"one", RetrievalTests::SceneSet()[Original].Ptr());
        index->Close();
    }
    const std::string manifest = folder.Read("indexManifest.dat");
    std::filesystem::remove(folder.Path("indexManifest.dat"));
    const auto before = RetrievalTest::FolderContent(folder.Root());
    const auto index = NewIndex();
    const BObj::CCheckError error = TestSupport::CheckErrorOf([&] { index->Open(folder.UPath()); });
    EXPECT_STREQ(error.Error().Identifier(), "ERR_RETRIEVAL_INDEX_INCOMPLETE");
    EXPECT_EQ(error.Param(1), folder.UPath());
    EXPECT_EQ(RetrievalTest::FolderContent(folder.Root()), before);
    EXPECT_NE(TestSupport::InternalErrorSource([&] { index->GetImagesCount(); }), "");
    // Create refuses it as it refuses any index.
    EXPECT_EQ(TestSupport::CheckErrorId([&] { index->Create(folder.UPath()); }), "ERR_RETRIEVAL_INDEX_EXISTS");
    Image::WriteIndexManifest(folder.UPath(), u"Image.Analysis.ImageRetrievalIndexBasedOnGistis",
                              {u"imagesStringIds.dat"});
    EXPECT_FALSE(index->Open(folder.UPath()));
    folder.Write("indexManifest.dat", manifest);
    ASSERT_TRUE(index->Open(folder.UPath()));
    EXPECT_EQ(index->GetImageStringId(1), u"one");
    index->Close();
}

TEST(ImageRetrievalIndexBasedOnTarfs, TheInMemoryFormFindsTheSamePairsAndWritesNothing)
{
    const CDefaultVocabulary vocabulary;
    const TestSupport::CTempFolder folder("tarf-memory");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.Root());
    {
        const auto index = NewIndex();
        index->Create(u"Hash Tables");
        AddAll(*index);
        EXPECT_TRUE(index->IsIndexBuilt());
        EXPECT_FALSE(index->AreIndexTablesSorted());
        const CPtr<CRecordedProgress> progress(new CRecordedProgress);
        index->SortIndexTables(progress.Ptr());
        index->BuildIndex(progress.Ptr());
        EXPECT_TRUE(progress->Reports.empty());
        const CPtr<Image::IMatchedImagesPairs> pairs = index->FindAllSimilarPairs(progress.Ptr());
        ExpectTheNearDuplicates(PairsOf(*pairs));
        ExpectSearchProgress(*progress, false);
        BObj::CArray<int> duplicates;
        index->GetDuplicates(ExactCopy, duplicates);
        ASSERT_EQ(duplicates.Size(), 1);
        EXPECT_EQ(duplicates[0], Original);
        index->Close();
        // "hash tables" is an ordinary folder name for Open.
        EXPECT_FALSE(index->Open(u"hash tables"));
    }
    std::filesystem::current_path(before);
    EXPECT_TRUE(std::filesystem::is_empty(folder.Root()));
}

using RetrievalTests::BrickBrightness;
using RetrievalTests::Darkness;
using RetrievalTests::FacadeBrightness;

TEST(ImageRetrievalIndexBasedOnTarfs, DisjointTilesOfRepeatedStructureAreNoNearDuplicates)
{
    const CDefaultVocabulary vocabulary;
    // Two facades and two walls, each cut into four disjoint tiles of 320 x 240,
    // beside the scene and its turned, scaled and cropped views.
    std::vector<CPtr<IImage>> images;
    for(unsigned picture = 0; picture < 4; ++picture) {
        for(int tile = 0; tile < 4; ++tile) {
            const int left = (tile % 2) * Width;
            const int top = (tile / 2) * Height;
            images.push_back(TestSupport::MakeGrayImage(Width, Height, [=](int x, int y) {
                const double sx = left + x + 0.5;
                const double sy = top + y + 0.5;
                const double brightness = picture < 2 ? FacadeBrightness(sx, sy, picture) : BrickBrightness(sx, sy, picture);
                return Darkness(brightness, left + x, top + y, picture);
            }));
        }
    }
    const int firstView = static_cast<int>(images.size());
    for(const TSceneSetImage view : {Original, Turned, Scaled, Cropped}) {
        images.push_back(RetrievalTests::SceneSet()[view]);
    }
    const auto index = NewIndex();
    index->Create(u"hash tables");
    for(int i = 0; i < static_cast<int>(images.size()); i++) {
        index->AddImage(i, BObj::Sprintf(u"image-%d", i), images[static_cast<std::size_t>(i)].Ptr());
    }
    index->SortIndexTables(nullptr);
    index->BuildIndex(nullptr);
    const std::set<std::pair<int, int>> found = PairsOf(*index->FindAllSimilarPairs(nullptr));
    index->Close();
    for(const auto& [a, b] : found) {
        EXPECT_TRUE(a >= firstView && b >= firstView) << a << " with " << b;
    }
    for(int view = firstView + 1; view < firstView + 4; ++view) {
        EXPECT_TRUE(found.count({firstView, view})) << view;
    }
}

TEST(ImageRetrievalIndexBasedOnTarfs, CreateRefusesAFolderThatHoldsAnIndex)
{
    const CDefaultVocabulary vocabulary;
    const TestSupport::CTempFolder folder("tarf-refuse");
    {
        const auto index = NewIndex();
        index->Create(folder.UPath());
        index->AddImage(5, u"kept", RetrievalTests::SceneSet()[Unrelated].Ptr());
        index->Close();
    }
    const auto index = NewIndex();
    const BObj::CCheckError error = TestSupport::CheckErrorOf([&] { index->Create(folder.UPath()); });
    EXPECT_STREQ(error.Error().Identifier(), "ERR_RETRIEVAL_INDEX_EXISTS");
    // The stored index is untouched and still opens with its image.
    ASSERT_TRUE(index->Open(folder.UPath()));
    EXPECT_EQ(index->GetImageStringId(5), u"kept");
    EXPECT_EQ(index->GetImagesCount(), 1);
    index->Close();
}

// A stored index missing any one of its settings or catalogue files does not open.
TEST(ImageRetrievalIndexBasedOnTarfs, OpenIsFalseWhenAFileIsMissing)
{
    const CDefaultVocabulary vocabulary;
    const TestSupport::CTempFolder folder("tarf-missing");
    const std::string files[] = {"tarfDetectorParams.dat", "tarfHashKeys.dat", "imagesStringIds.dat",
                                 "imagesHashesIds.dat"};
    for(const std::string& missing : files) {
        const std::string name = "index-" + missing;
        folder.MakeFolder(name);
        {
            const auto index = NewIndex();
            index->Create(folder.UPath(name));
            index->AddImage(1, u"one", RetrievalTests::SceneSet()[Unrelated].Ptr());
            index->Close();
        }
        std::filesystem::remove(folder.Path(name + "/" + missing));
        const auto index = NewIndex();
        EXPECT_FALSE(index->Open(folder.UPath(name))) << missing;
        // Still closed: a query is misuse.
        EXPECT_NE(TestSupport::InternalErrorSource([&] { index->GetImagesCount(); }), "") << missing;
    }
}

TEST(ImageRetrievalIndexBasedOnTarfs, MisuseIsAnInternalError)
{
    const CDefaultVocabulary vocabulary;
    const TestSupport::CTempFolder folder("tarf-misuse");
    const auto index = NewIndex();
    EXPECT_NE(TestSupport::InternalErrorSource([&] { index->Close(); }), "");
    EXPECT_NE(TestSupport::InternalErrorSource([&] { index->Open(u""); }), "");
    EXPECT_NE(TestSupport::InternalErrorSource([&] { index->Create(folder.UPath("missing")); }), "");
    EXPECT_FALSE(index->Open(folder.UPath("missing")));
    index->Create(u"");
    index->AddImage(3, u"three", RetrievalTests::SceneSet()[Unrelated].Ptr());
    EXPECT_NE(TestSupport::InternalErrorSource([&] { index->AddImage(3, u"again", RetrievalTests::SceneSet()[Original].Ptr()); }),
              "");
    EXPECT_EQ(index->GetImageStringId(3), u"three");
    EXPECT_EQ(index->GetImagesCount(), 1);
    EXPECT_NE(TestSupport::InternalErrorSource([&] { index->Create(u""); }), "");
    // Similar pairs need another TARF index.
    EXPECT_NE(TestSupport::InternalErrorSource([&] { index->FindSimilarPairs(nullptr, nullptr); }), "");
    index->Close();
    // An index on no folder wrote nothing.
    EXPECT_TRUE(std::filesystem::is_empty(folder.Root()));
}

TEST(ImageRetrievalIndexBasedOnTarfs, SimilarPairsBetweenTwoIndexesNameTheOtherIndexImageFirst)
{
    const CDefaultVocabulary vocabulary;
    const auto own = NewIndex();
    own->Create(u"hash tables");
    own->AddImage(10, u"original", RetrievalTests::SceneSet()[Original].Ptr());
    own->AddImage(11, u"unrelated", RetrievalTests::SceneSet()[Unrelated].Ptr());
    const auto other = NewIndex();
    other->Create(u"hash tables");
    other->AddImage(20, u"scaled", RetrievalTests::SceneSet()[Scaled].Ptr());
    other->AddImage(21, u"other unrelated", RetrievalTests::SceneSet()[OtherUnrelated].Ptr());
    const CPtr<Image::IMatchedImagesPairs> pairs = own->FindSimilarPairs(other.Ptr(), nullptr);
    std::set<std::pair<uint32_t, uint32_t>> found;
    for(Image::CMatchedImagesPair pair = pairs->GetNextImagesPair(); pair.ThisImageId != 0xFFFFFFFFu;
        pair = pairs->GetNextImagesPair()) {
        found.insert({pair.OtherImageId, pair.ThisImageId});
    }
    EXPECT_EQ(found, (std::set<std::pair<uint32_t, uint32_t>>{{20, 10}}));
    own->Close();
    other->Close();
}

// Closing in the destructor fails when the index folder is gone: the
// destructor traces the failure and lets no exception out.
TEST(ImageRetrievalIndexBasedOnTarfs, TheDestructorTracesAFailedClose)
{
    const CDefaultVocabulary vocabulary;
    const TestSupport::CTempFolder folder("tarf-destructor");
    std::vector<std::string> lines;
    const BObj::TTraceSink previous =
        BObj::SetTraceSink([&](const CUnicodeString& text) { lines.push_back(text.CreateString().Str()); });
    {
        folder.MakeFolder("gone");
        const auto index = NewIndex();
        index->Create(folder.UPath("gone"));
        std::filesystem::remove_all(folder.Path("gone"));
    }
    BObj::SetTraceSink(previous);
    bool traced = false;
    for(const std::string& line : lines) {
        traced = traced || line.find("WARNING: exception in ~CImageRetrievalIndexBasedOnTarfs: ") == 0;
    }
    EXPECT_TRUE(traced);
}

} // namespace

// Every file of a stored index damaged in turn: Open refuses it with one
// error that names the file, the index stays closed and the folder keeps
// every byte.
TEST(ImageRetrievalIndexBasedOnTarfs, ADamagedFileOfTheFolderIsRefusedNamingItAndChangesNothing)
{
    const CDefaultVocabulary vocabulary;
    const TestSupport::CTempFolder sound("tarf-sound");
    {
        const auto index = NewIndex();
        index->Create(sound.UPath());
        index->AddImage(1, u"one", RetrievalTests::SceneSet()[Original].Ptr());
        index->AddImage(2, u"two", RetrievalTests::SceneSet()[Unrelated].Ptr());
        index->SortIndexTables(nullptr);
        index->BuildIndex(nullptr);
        index->Close();
    }
    const char* files[] = {"tarfDetectorParams.dat", "tarfHashKeys.dat",       "imagesStringIds.dat",
                           "imagesHashesIds.dat",    "aux_inv.dat",            "inverted_lsh_index.dat",
                           "imagesExtents.dat",      "indexManifest.dat"};
    for(const char* file : files) {
        for(const RetrievalTest::CFileDamage& damage : RetrievalTest::FileDamages()) {
            const TestSupport::CTempFolder folder("tarf-damaged");
            RetrievalTest::CopyWithOneFileDamaged(sound, folder, file, &damage);
            const auto before = RetrievalTest::FolderContent(folder.Root());
            {
                const auto index = NewIndex();
                const std::string refusal = RetrievalTest::OpenRefusal([&] { return index->Open(folder.UPath()); });
                EXPECT_NE(refusal.find(folder.Path(file)), std::string::npos) << file << ", " << damage.Name << ": " << refusal;
                EXPECT_EQ(refusal.find("internal"), std::string::npos) << file << ", " << damage.Name << ": " << refusal;
                EXPECT_NE(TestSupport::InternalErrorSource([&] { index->GetImagesCount(); }), "");
            }
            EXPECT_EQ(RetrievalTest::FolderContent(folder.Root()), before) << file << ", " << damage.Name;
        }
    }
    const auto index = NewIndex();
    ASSERT_TRUE(index->Open(sound.UPath()));
    EXPECT_EQ(index->GetImagesCount(), 2);
    index->Close();
}

// A database changed after the index was closed is refused as it is: its
// bytes differ from the manifest's record of them. Sealed again (as if the
// damage had come before the index was closed), it meets the checks of its
// content.
void ExpectRefusedThenReseal(const TestSupport::CTempFolder& folder)
{
    const auto index = NewIndex();
    const BObj::CCheckError error = TestSupport::CheckErrorOf([&] { index->Open(folder.UPath()); });
    EXPECT_STREQ(error.Error().Identifier(), "ERR_BAD_ARCHIVE");
    EXPECT_EQ(error.Param(1), BObj::FileSystem::Merge(folder.UPath(), u"inverted_lsh_index.dat"));
    Image::WriteIndexManifest(folder.UPath(), u"Image.Analysis.ImageRetrievalIndexBasedOnTarfs",
                              {u"tarfDetectorParams.dat", u"tarfHashKeys.dat", u"imagesStringIds.dat",
                               u"imagesHashesIds.dat", u"imagesExtents.dat", u"inverted_lsh_index.dat", u"aux_inv.dat"});
}

// Postings whose point ids were damaged into those of an image the
// catalogue does not hold: the search names the database as bad data
// instead of handing out an image the caller cannot look up.
TEST(ImageRetrievalIndexBasedOnTarfs, PairsOfAnImageTheCatalogueLacksAreBadDataOfTheDatabase)
{
    const CDefaultVocabulary vocabulary;
    const TestSupport::CTempFolder folder("tarf-uncatalogued");
    {
        const auto index = NewIndex();
        index->Create(folder.UPath());
        index->AddImage(1, u"original", RetrievalTests::SceneSet()[Original].Ptr());
        index->AddImage(2, u"turned", RetrievalTests::SceneSet()[Turned].Ptr());
        index->SortIndexTables(nullptr);
        index->BuildIndex(nullptr);
        // The sound index pairs the two.
        const CPtr<Image::IMatchedImagesPairs> pairs = index->FindAllSimilarPairs(nullptr);
        const Image::CMatchedImagesPair pair = pairs->GetNextImagesPair();
        ASSERT_EQ(std::minmax(pair.ThisImageId, pair.OtherImageId), std::minmax(1u, 2u));
        index->Close();
    }
    {
        // Image 2's point ids (image index in the upper 32 bits) moved to image 9.
        Image::CSQLiteDatabase database(folder.UPath("inverted_lsh_index.dat"));
        Image::CSQLiteStatement tables(database.Handle(), u"SELECT name FROM sqlite_master WHERE type = 'table'");
        std::vector<std::string> names;
        while(Image::StepSQLiteStatement(tables.Handle())) {
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(tables.Handle(), 0)));
        }
        ASSERT_FALSE(names.empty());
        for(const std::string& name : names) {
            const std::string update =
                "UPDATE " + name + " SET id = id + 7 * 4294967296 WHERE id >= 2 * 4294967296 AND id < 3 * 4294967296";
            Image::ExecuteSQLiteCommand(BObj::CString(update).CreateUnicodeString(65001), database.Handle());
        }
    }
    ExpectRefusedThenReseal(folder);
    const auto index = NewIndex();
    ASSERT_TRUE(index->Open(folder.UPath()));
    const CPtr<Image::IMatchedImagesPairs> pairs = index->FindAllSimilarPairs(nullptr);
    const BObj::CCheckError error = TestSupport::CheckErrorOf([&] {
        for(Image::CMatchedImagesPair pair = pairs->GetNextImagesPair(); pair.ThisImageId != 0xFFFFFFFFu;
            pair = pairs->GetNextImagesPair()) {
        }
    });
    EXPECT_STREQ(error.Error().Identifier(), "ERR_LSH_DATABASE_DAMAGED");
    EXPECT_EQ(error.Param(1), BObj::FileSystem::Merge(folder.UPath(), u"inverted_lsh_index.dat"));
    // A query that finds the moved image is refused the same way.
    BObj::CArray<Image::CSimilarImage> results;
    EXPECT_EQ(TestSupport::CheckErrorId([&] { index->FindSimilarImages(RetrievalTests::SceneSet()[Turned].Ptr(), results); }),
              "ERR_LSH_DATABASE_DAMAGED");
    index->Close();
}

// A stored hash key of more than three 10-bit words is none the hash keys
// make: matching names the database as damaged.
TEST(ImageRetrievalIndexBasedOnTarfs, AStoredKeyBeyondTheVocabularyIsADamagedDatabase)
{
    const CDefaultVocabulary vocabulary;
    const TestSupport::CTempFolder folder("tarf-foreign-key");
    {
        const auto index = NewIndex();
        index->Create(folder.UPath());
        index->AddImage(1, u"original", RetrievalTests::SceneSet()[Original].Ptr());
        index->AddImage(2, u"turned", RetrievalTests::SceneSet()[Turned].Ptr());
        index->SortIndexTables(nullptr);
        index->Close();
    }
    {
        Image::CSQLiteDatabase database(folder.UPath("inverted_lsh_index.dat"));
        Image::ExecuteSQLiteCommand(u"UPDATE Sorted_InvertedTable_0 SET hashKey = 1073741824 WHERE rowid = 1",
                                    database.Handle());
    }
    ExpectRefusedThenReseal(folder);
    const auto index = NewIndex();
    ASSERT_TRUE(index->Open(folder.UPath()));
    const BObj::CCheckError error = TestSupport::CheckErrorOf([&] { index->FindAllSimilarPairs(nullptr); });
    EXPECT_STREQ(error.Error().Identifier(), "ERR_LSH_DATABASE_DAMAGED");
    EXPECT_EQ(error.Param(1), BObj::FileSystem::Merge(folder.UPath(), u"inverted_lsh_index.dat"));
    index->Close();
}
