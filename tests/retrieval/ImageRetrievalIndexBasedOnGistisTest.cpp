// The GIST retrieval index over rendered scenes. A new index describes images
// with 72 filters at 256 x 256; the searching tests keep ASan runs short by
// opening folders whose "gist.dat" holds a bank of 8 filters at 64 x 64 and
// whose vocabulary is made of GIST descriptors of other scenes.
#include "TARFVocabulary.h"
#include "Vocabulary.h"
#include "features/TexturedScene.h"
#include "retrieval/ImageRetrievalIndexBasedOnGistis.h"
#include "retrieval/IndexFolderManifest.h"
#include "brioobj/FileSystem.h"
#include "retrieval/ImageRetrievalIndexBasedOnTarfs.h"
#include "support/ErrorChecks.h"
#include "support/StoredBytes.h"
#include "support/TempFolder.h"
#include "support/TestImages.h"
#include "toolset/ModuleServices.h"
#include "brioobj/Factory.h"
#include "brioobj/Trace.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using BObj::CPtr;
using BObj::CUnicodeString;
using Image::CImageRetrievalIndexBasedOnGistis;
using Image::IImage;
using Image::IImageRetrievalIndex;
using TestSupport::IntBytes;
using TestSupport::TBytes;

// The size of the rendered scenes, not the size at which they are described. The index works at
// its own size from the settings, 64 x 64 for most of these tests.
constexpr int Width = 160;
constexpr int Height = 120;
// The index looks for its vocabulary under this name in the patterns folder, so the tests have to
// write theirs under exactly the same one.
constexpr const char* VocabularyFile = "clusters.gistis.2000.1.icp";

// The scene of `seed` scaled by `scale` about the centre, its brightness
// b becoming gain * b + offset.
CPtr<IImage> Render(unsigned seed, double scale = 1.0, double gain = 1.0, double offset = 0.0)
{
    const TestSupport::CTexturedScene scene(seed, Width, Height, 60);
    const double cx = Width / 2.0;
    const double cy = Height / 2.0;
    return TestSupport::MakeGrayImage(Width, Height, [&](int x, int y) {
        // Each pixel reads the scene at its own centre, mapped back about the middle of the image.
        // At scale 1.05 the last column, centre 159.5, reads 80 + 79.5 / 1.05 = 155.71, so the
        // enlarged picture loses a narrow border and shows nothing from outside the scene.
        const double b = scene.Brightness(cx + (x + 0.5 - cx) / scale, cy + (y + 0.5 - cy) / scale);
        // The image takes darkness, so the brightness is turned round after it has been limited to
        // 0..255. With gain 0.9 and offset 30 a brightness of 100 becomes 120 and is stored as
        // 135, and everything from 250 upwards ends as plain white, 0.
        return static_cast<int>(std::lround(255 - std::clamp(gain * b + offset, 0.0, 255.0)));
    });
}

// Encodes and decodes the image in memory. The JPEG loss changes pixel values a little, so the
// result is a near copy and not one with the same pixels.
CPtr<IImage> JpegCopy(IImage& image)
{
    BObj::CPtr<Image::IImageServices> services;
    Image::CreateImageServices(services);
    BObj::CArray<BObj::BYTE> bytes;
    services->SaveImageToMemory(image, u".jpg", bytes);
    CPtr<IImage> copy;
    services->LoadImageFromMemory(copy, bytes.GetPtr(), bytes.Size(), u"copy.jpg");
    return copy;
}

// The small GIST settings of the searching tests.
Image::CGistParams SmallParams()
{
    const auto builder = BObj::CreateObject<Image::IGaborFilterBankBuilder>(u"Image.Analysis.GaborFilterBankBuilder");
    Image::CGistParams params;
    // 4 times 2 gives the 8 filters of the small bank. The same call with 9 and 8 gives the 72 of
    // a new index.
    params.FilterBank = builder->BuildByFrequencyRange(0.2, 0.8, 4, 2);
    params.Width = 64;
    params.Height = 64;
    // 64 pixels over 4 cells make cells of 16 x 16. The sides must be divisible by the number of
    // cells, or Open refuses the settings.
    params.CellsAcross = 4;
    params.CellsDown = 4;
    return params;
}

// The image has to be set before the descriptor is asked for. The settings given here must be
// those of the index that will use the result as a vocabulary word, since Open refuses a
// vocabulary made with another bank.
CPtr<Image::IPointDescriptor> GistOf(IImage* image, const Image::CGistParams& params)
{
    const auto calculator =
        BObj::CreateObject<Image::IGistDescriptorCalculator>(u"Image.Analysis.GistDescriptorCalculator");
    calculator->SetImage(image);
    CPtr<Image::IPointDescriptor> descriptor;
    calculator->CalculatePointDescriptor(descriptor, params);
    return descriptor;
}

// Writes "gist.dat" of a stored index with the settings, and the index's
// manifest again, as if the index had been made with them.
void WriteGistSettings(const CUnicodeString& path, const Image::CGistParams& params)
{
    {
        // The block closes the archive and then the file before the manifest is made, so the
        // manifest is drawn up from the complete file and not from one with bytes still in a
        // buffer.
        BObj::CFile file(path, BObj::CFile::ModeWrite | BObj::CFile::ModeCreate);
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        // The order is the file's format: cells, then the working size, then the bank. The test of
        // a new index checks the same order with 4, 4, 256, 256 in front of the bank.
        archive << params.CellsAcross << params.CellsDown << params.Width << params.Height;
        params.FilterBank->Serialize(archive);
    }
    Image::WriteIndexManifest(BObj::FileSystem::GetDrivePath(path), u"Image.Analysis.ImageRetrievalIndexBasedOnGistis",
                              {u"gist.dat", u"imagesStringIdsFileName.dat", u"imagesHashesFileName.dat", u"gistis.dat"});
}

CPtr<IImageRetrievalIndex> NewIndex()
{
    return BObj::CreateObject<IImageRetrievalIndex>(u"Image.Analysis.ImageRetrievalIndexBasedOnGistis");
}

// Held by the index's progress translators: made on the heap.
class CRecordingCallback : public Image::IImageRetrievalIndexCallback {
public:
    // The message is turned into UTF-8 so that the reports can be compared with plain literals and
    // printed when a check fails.
    void OnProgress(double percent, const CUnicodeString& message) override
    {
        Reports.emplace_back(percent, BObj::Utf16ToUtf8(message.Ptr()));
    }
    std::vector<std::pair<double, std::string>> Reports;
};

// A patterns folder with a vocabulary of the small settings' descriptors of
// four scenes, and an index folder ("index") made for the small settings.
class ImageRetrievalIndexBasedOnGistis : public ::testing::Test {
protected:
    // The vocabulary is written before a test body runs, so it is in place for the first index
    // opened. Its scenes, 101 to 104, are not among those the tests add or search for.
    ImageRetrievalIndexBasedOnGistis() : folder("gist-index")
    {
        BObj::CArray<Image::CDescriptorsCluster> words;
        for(unsigned seed = 101; seed <= 104; ++seed) {
            // The rendered image is a temporary that lives to the end of this statement, long
            // enough for the descriptor to be calculated from it.
            words.Add(Image::CDescriptorsCluster{0.0, GistOf(Render(seed).Ptr(), SmallParams())});
        }
        patterns.Write(VocabularyFile, *RetrievalTests::Pattern(words));
    }

    // An empty stored index of the small settings in the folder (made when missing).
    CPtr<IImageRetrievalIndex> OpenSmall(const std::string& name = "index")
    {
        folder.MakeFolder(name);
        const auto index = NewIndex();
        // Only the first call for a name creates the index. A later call opens what is stored
        // there, with its images.
        if(!std::filesystem::exists(folder.Path(name + "/gist.dat"))) {
            index->Create(folder.UPath(name));
            index->Close();
            WriteGistSettings(folder.UPath(name + "/gist.dat"), SmallParams());
        }
        // An EXPECT and not an ASSERT, because the fatal checks of GoogleTest can be used only in
        // functions that return void.
        EXPECT_TRUE(index->Open(folder.UPath(name)));
        return index;
    }

    // Starts from an empty array, so the vector holds the results of this one search in the order
    // in which the index gave them.
    static std::vector<Image::CSimilarImage> Find(IImageRetrievalIndex& index, IImage* image)
    {
        BObj::CArray<Image::CSimilarImage> results;
        index.FindSimilarImages(image, results);
        return std::vector<Image::CSimilarImage>(results.begin(), results.end());
    }

    RetrievalTests::CPatternsFolder patterns;
    // Members of the fixture outlive the local variables of a test body, so an index that is
    // closed by its destructor still finds its folder.
    TestSupport::CTempFolder folder;
};

TEST_F(ImageRetrievalIndexBasedOnGistis, ChangedCopiesFindTheirOriginalFirstAndAnUnrelatedSceneScoresBelowThem)
{
    const auto index = OpenSmall();
    const CPtr<IImage> original = Render(7);
    index->AddImage(0, u"original", original.Ptr());
    for(int i = 1; i <= 3; ++i) {
        // The unrelated scenes have the seeds 31 to 33, so none of them equals the original's 7 or
        // the 8 searched for later.
        index->AddImage(i, u"other", Render(30 + static_cast<unsigned>(i)).Ptr());
    }
    const std::vector<std::pair<std::string, CPtr<IImage>>> copies{
        {"scaled", Render(7, 1.05)},
        {"brighter", Render(7, 1.0, 0.9, 30.0)},
        {"re-encoded", JpegCopy(*original)},
    };
    // Starts at 1.0, the score of an identical image, and falls to the lowest score that any of
    // the three copies gets against the original.
    double weakestCopy = 1.0;
    for(const auto& [what, copy] : copies) {
        const std::vector<Image::CSimilarImage> results = Find(*index, copy.Ptr());
        // All four images come back, the unrelated ones with lower scores, so the test looks at
        // the order and not at who is missing. The number of matches stays 0 in this index.
        ASSERT_EQ(4u, results.size()) << what;
        EXPECT_EQ(0, results[0].ImageIndex) << what;
        EXPECT_EQ(0, results[0].MatchesCount) << what;
        weakestCopy = std::min(weakestCopy, results[0].Score);
    }
    const std::vector<Image::CSimilarImage> unrelated = Find(*index, Render(8).Ptr());
    for(const Image::CSimilarImage& result : unrelated) {
        // Only the original's entry is compared. A search by scene 8 may rank the other scenes as
        // it likes, but it must put the original strictly below the weakest real copy.
        if(result.ImageIndex == 0) {
            EXPECT_LT(result.Score, weakestCopy);
        }
    }
    index->Close();
}

TEST_F(ImageRetrievalIndexBasedOnGistis, AClosedIndexOpensAgainWithItsImagesAndSearchesAlike)
{
    const std::vector<CPtr<IImage>> images{Render(7), Render(31), Render(32)};
    std::vector<std::vector<Image::CSimilarImage>> before;
    {
        const auto index = OpenSmall();
        for(int i = 0; i < 3; ++i) {
            // Numbers from 10 upwards differ from the positions 0 to 2, so an answer giving the
            // position in place of the image number would fail.
            index->AddImage(10 + i, BObj::Sprintf(u"img%d", i), images[static_cast<std::size_t>(i)].Ptr());
        }
        for(const auto& image : images) {
            // The answers are taken while the index is still the one that was filled, and serve as
            // the reference for the reopened one.
            before.push_back(Find(*index, image.Ptr()));
        }
        index->Close();
    }
    const auto index = NewIndex();
    ASSERT_TRUE(index->Open(folder.UPath("index")));
    EXPECT_EQ(3, index->GetImagesCount());
    // Number 12 was added with i = 2, hence the name img2.
    EXPECT_EQ(u"img2", index->GetImageStringId(12));
    EXPECT_TRUE(index->IsIndexBuilt());
    for(std::size_t i = 0; i < images.size(); ++i) {
        const std::vector<Image::CSimilarImage> after = Find(*index, images[i].Ptr());
        // The sizes must agree before the loop reads both vectors with the same k.
        ASSERT_EQ(before[i].size(), after.size());
        for(std::size_t k = 0; k < after.size(); ++k) {
            EXPECT_EQ(before[i][k].ImageIndex, after[k].ImageIndex);
            // The scores are compared for exact equality: storing and loading must not change a
            // descriptor even in its last bits.
            EXPECT_EQ(before[i][k].Score, after[k].Score);
        }
        EXPECT_EQ(10 + static_cast<int>(i), after[0].ImageIndex);
        // Each image was added itself, so it has to come first with exactly 1.0.
        EXPECT_EQ(1.0, after[0].Score);
    }
}

TEST_F(ImageRetrievalIndexBasedOnGistis, AnImageWithTheGrayPixelsOfAnEarlierOneIsCataloguedButNotSearched)
{
    const auto index = OpenSmall();
    index->AddImage(1, u"first", Render(7).Ptr());
    // The second image is rendered anew, so the index can tell that it is the same only by its
    // pixels. It is counted among the images but not among the unique ones, and a search answers
    // with number 1 alone.
    index->AddImage(2, u"again", Render(7).Ptr());
    EXPECT_EQ(2, index->GetImagesCount());
    EXPECT_EQ(1, index->GetUniqueImagesCount());
    const std::vector<Image::CSimilarImage> results = Find(*index, Render(7).Ptr());
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(1, results[0].ImageIndex);
    BObj::CArray<int> duplicates;
    index->GetDuplicates(1, duplicates);
    // The list for image 1 holds the later copy and not image 1 itself.
    EXPECT_EQ(BObj::CArray<int>({2}), duplicates);
}

TEST_F(ImageRetrievalIndexBasedOnGistis, PairsNameTheOtherIndexImageFirstAndReportUpToNinety)
{
    // Two folders of the same fixture, both with the small settings and so with descriptors of the
    // same form.
    const auto own = OpenSmall("own");
    const auto other = OpenSmall("other");
    own->AddImage(0, u"a", Render(7).Ptr());
    own->AddImage(1, u"b", Render(31).Ptr());
    other->AddImage(5, u"c", Render(7, 1.05).Ptr());
    const CPtr<CRecordingCallback> progress(new CRecordingCallback);
    const CPtr<Image::IMatchedImagesPairs> pairs = own->FindSimilarPairs(other.Ptr(), progress.Ptr());
    // The first pair has to join the slightly enlarged scene 7 of the other index with scene 7
    // here and not with scene 31. The numbers 5 and 0 differ, so swapped sides would be noticed.
    const Image::CMatchedImagesPair first = pairs->GetNextImagesPair();
    EXPECT_EQ(5u, first.OtherImageId);
    EXPECT_EQ(0u, first.ThisImageId);
    EXPECT_EQ(0, first.InliersCount);
    ASSERT_FALSE(progress->Reports.empty());
    for(const auto& [percent, message] : progress->Reports) {
        EXPECT_LE(percent, 90.0) << message;
    }
    // The last report is exactly 90, so no caller may wait for 100 to learn that the search is
    // over; the return of the call tells that.
    EXPECT_EQ(90.0, progress->Reports.back().first);

    const auto tarfs = BObj::CreateObject<IImageRetrievalIndex>(u"Image.Analysis.ImageRetrievalIndexBasedOnTarfs");
    // A different kind of index is refused as an internal error, with a null callback accepted up
    // to that point.
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { own->FindSimilarPairs(tarfs.Ptr(), nullptr); }));
}

TEST_F(ImageRetrievalIndexBasedOnGistis, ANewIndexStoresTheWorkingSizeAndCellsFirstAndRefusesToCreateOverIt)
{
    folder.MakeFolder("new");
    const auto index = NewIndex();
    index->Create(folder.UPath("new"));
    EXPECT_TRUE(index->IsIndexBuilt());
    EXPECT_EQ(0, index->GetImagesCount());
    index->Close();
    const std::string gist = folder.Read("new/gist.dat");
    // The first five integers of the file: 4 x 4 cells, the 256 x 256 working size and the bank's
    // 72 filters, which follow directly. Only this beginning is compared, not the filters
    // themselves.
    const TBytes head = IntBytes({4, 4, 256, 256, 72});
    // Without this check a shorter file would make the iterator below run past its end.
    ASSERT_GE(gist.size(), head.size());
    EXPECT_EQ(head, TBytes(gist.begin(), gist.begin() + static_cast<std::ptrdiff_t>(head.size())));
    for(const char* name : {"gistis.dat", "imagesStringIdsFileName.dat", "imagesHashesFileName.dat"}) {
        EXPECT_TRUE(std::filesystem::exists(folder.Path(std::string("new/") + name))) << name;
    }
    EXPECT_EQ("ERR_RETRIEVAL_INDEX_EXISTS", TestSupport::CheckErrorId([&] { index->Create(folder.UPath("new")); }));
    // The refused Create must leave the stored settings as they were, byte for byte.
    EXPECT_EQ(gist, folder.Read("new/gist.dat"));
}

TEST_F(ImageRetrievalIndexBasedOnGistis, AnIndexWithoutAFolderWritesNothingAndAMissingFolderIsRefusedAtCreate)
{
    // A vocabulary of the new index's own settings: one word.
    Image::CGistParams settings = SmallParams();
    // The same 72 filters and 256 x 256 that a new index uses. The index made below is never
    // reopened with small settings, so the fixture's vocabulary would not fit it.
    settings.FilterBank = BObj::CreateObject<Image::IGaborFilterBankBuilder>(u"Image.Analysis.GaborFilterBankBuilder")
                              ->BuildByFrequencyRange(0.05, 6.0, 9, 8);
    settings.Width = 256;
    settings.Height = 256;
    patterns.Forget();
    // Replaces the file that the fixture's constructor wrote under the same name. A single word is
    // enough here, because there is only one image to be found.
    patterns.Write(VocabularyFile,
                   *RetrievalTests::Pattern(RetrievalTests::Clusters({{0.0, GistOf(Render(101).Ptr(), settings)}})));
    const auto memory = NewIndex();
    memory->Create(u"");
    memory->AddImage(1, u"one", Render(7).Ptr());
    const std::vector<Image::CSimilarImage> found = Find(*memory, Render(7).Ptr());
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(1.0, found[0].Score);
    memory->Close();
    // Nothing in the fixture has written to this folder yet, so any entry would come from the
    // index. The check must stay before the file written below.
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { memory->GetImagesCount(); }));

    // A missing folder and a file are refused before any image is added,
    // and the index stays closed; a folder made afterwards is taken.
    folder.Write("a-file", "x");
    // The same object is refused twice and then used, which shows that a failed Create leaves
    // nothing behind that would hinder the next.
    const auto missing = NewIndex();
    for(const char* name : {"not-there", "a-file"}) {
        EXPECT_EQ("ERR_RETRIEVAL_INDEX_NO_FOLDER", TestSupport::CheckErrorId([&] { missing->Create(folder.UPath(name)); }))
            << name;
        EXPECT_NE("", TestSupport::InternalErrorSource([&] { missing->GetImagesCount(); })) << name;
    }
    // The refusal must not have created the folder on the way.
    EXPECT_FALSE(std::filesystem::exists(folder.Path("not-there")));
    folder.MakeFolder("not-there");
    missing->Create(folder.UPath("not-there"));
    missing->Close();
    EXPECT_TRUE(std::filesystem::exists(folder.Path("not-there/gist.dat")));
}

TEST_F(ImageRetrievalIndexBasedOnGistis, OpenIsFalseForAMissingFolderOrFileAndRefusesFilesThatDoNotFit)
{
    OpenSmall()->Close();
    EXPECT_FALSE(NewIndex()->Open(folder.UPath("absent")));
    EXPECT_NE("", TestSupport::InternalErrorSource([] { NewIndex()->Open(u""); }));
    for(const char* name : {"gist.dat", "imagesStringIdsFileName.dat", "imagesHashesFileName.dat", "gistis.dat"}) {
        const std::string kept = folder.Read(std::string("index/") + name);
        std::filesystem::remove(folder.Path(std::string("index/") + name));
        const auto index = NewIndex();
        EXPECT_FALSE(index->Open(folder.UPath("index"))) << name;
        EXPECT_NE("", TestSupport::InternalErrorSource([&] { index->GetImagesCount(); })) << name;
        // Put back before the next round, so exactly one file is absent each time.
        folder.Write(std::string("index/") + name, kept);
    }
    {
        // Without its manifest the index is one whose writing was cut short.
        const std::string kept = folder.Read("index/indexManifest.dat");
        std::filesystem::remove(folder.Path("index/indexManifest.dat"));
        EXPECT_EQ("ERR_RETRIEVAL_INDEX_INCOMPLETE", TestSupport::CheckErrorId([&] { NewIndex()->Open(folder.UPath("index")); }));
        // Restored first, so that the refusal checked next is caused by the appended bytes alone.
        folder.Write("index/indexManifest.dat", kept);
        // Bytes appended to a file of the index are damage.
        const std::string index = folder.Read("index/gistis.dat");
        folder.Write("index/gistis.dat", index + "junk");
        const BObj::CCheckError error = TestSupport::CheckErrorOf([&] { NewIndex()->Open(folder.UPath("index")); });
        EXPECT_STREQ(error.Error().Identifier(), "ERR_BAD_ARCHIVE");
        EXPECT_EQ(error.Param(1), folder.UPath("index/gistis.dat"));
        folder.Write("index/gistis.dat", index);
    }
    Image::CGistParams params = SmallParams();
    // Each change breaks one rule. 63 rows cannot be split into 4 cells, a width of 1 << 20 can be
    // but is far too large, and a bank of 3 times 2 = 6 filters does not match a vocabulary made
    // with 8.
    const std::vector<std::pair<std::string, std::function<void(Image::CGistParams&)>>> damages{
        {"no cells", [](Image::CGistParams& p) { p.CellsDown = 0; }},
        {"a height the cells do not divide", [](Image::CGistParams& p) { p.Height = 63; }},
        {"a working side no image should be resized to", [](Image::CGistParams& p) { p.Width = 1 << 20; }},
        {"another bank than the vocabulary's",
         [](Image::CGistParams& p) {
             p.FilterBank = BObj::CreateObject<Image::IGaborFilterBankBuilder>(u"Image.Analysis.GaborFilterBankBuilder")
                                ->BuildByFrequencyRange(0.2, 0.8, 3, 2);
         }},
    };
    for(const auto& [what, damage] : damages) {
        // Each round changes a fresh copy, so the changes do not add up. The case that sets
        // another bank replaces the pointer in the copy and leaves the original bank alone.
        Image::CGistParams damaged = params;
        damage(damaged);
        // This also writes the manifest anew, so the files agree with it and the refusal has to
        // come from the check of the settings.
        WriteGistSettings(folder.UPath("index/gist.dat"), damaged);
        EXPECT_EQ("ERR_BAD_ARCHIVE", TestSupport::CheckErrorId([&] { NewIndex()->Open(folder.UPath("index")); }))
            << what;
    }
    // With the first settings back the folder opens again, so none of the refused attempts changed
    // its other files.
    WriteGistSettings(folder.UPath("index/gist.dat"), params);
    EXPECT_TRUE(NewIndex()->Open(folder.UPath("index")));
}

TEST_F(ImageRetrievalIndexBasedOnGistis, UnsupportedOperationsReportAndOnlySortingNeedsNoOpenIndex)
{
    const auto index = NewIndex();
    const CPtr<CRecordingCallback> progress(new CRecordingCallback);
    // Sorting is the one call made before Create that must pass. It reports nothing either, as the
    // expected list below has no entry for it.
    index->SortIndexTables(progress.Ptr());
    // Each of these needs an open index and must end in an internal error, Close included: closing
    // an index that was never opened is not silently ignored.
    const std::vector<std::pair<std::string, std::function<void()>>> closed{
        {"add", [&] { index->AddImage(1, u"one", Render(7).Ptr()); }},
        {"build", [&] { index->BuildIndex(nullptr); }},
        {"count", [&] { index->GetImagesCount(); }},
        {"search", [&] { Find(*index, Render(7).Ptr()); }},
        {"close", [&] { index->Close(); }},
    };
    for(const auto& [what, action] : closed) {
        EXPECT_NE("", TestSupport::InternalErrorSource(action)) << what;
    }
    index->Create(u"");
    index->BuildIndex(progress.Ptr());
    index->DropIndex(progress.Ptr());
    index->BuildIndex(nullptr);
    EXPECT_TRUE(index->AreIndexTablesSorted());
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { index->FindAllSimilarPairs(progress.Ptr()); }));
    // The index is open since the Create above, so a second one is refused even without a folder.
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { index->Create(u""); }));
    // One entry each for building, dropping and looking for all pairs, in the order of the calls.
    // The last is recorded although that call ends in an error.
    const std::vector<std::pair<double, std::string>> expected{
        {100.0, "Index already exists"},
        {100.0, "Can't drop index. Operation is unsupported."},
        {0.0, "Operation is unsupported"},
    };
    EXPECT_EQ(expected, progress->Reports);
}

// Closing in the destructor fails when the index folder is gone.
TEST_F(ImageRetrievalIndexBasedOnGistis, TheDestructorTracesAFailedClose)
{
    std::vector<std::string> lines;
    const BObj::TTraceSink previous =
        BObj::SetTraceSink([&](const CUnicodeString& text) { lines.push_back(text.CreateString().Str()); });
    {
        folder.MakeFolder("gone");
        const auto index = NewIndex();
        index->Create(folder.UPath("gone"));
        // Removed after Create and before the block ends, so the destructor closes an open index
        // that has nowhere to write.
        std::filesystem::remove_all(folder.Path("gone"));
    }
    // Put back before the lines are examined, as the sink holds a reference to the local vector.
    BObj::SetTraceSink(previous);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("WARNING: exception in ~CImageRetrievalIndexBasedOnGistisis: ");
    }));
}

} // namespace
