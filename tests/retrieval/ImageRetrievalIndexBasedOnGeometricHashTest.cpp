// The retrieval index on geometric hashes over rendered text pages: a page,
// the same page shifted on a larger sheet and scaled, and pages of another
// layout (the same text wrapped at another width, another font size).
#include "retrieval/ImageRetrievalIndexBasedOnGeometricHash.h"
#include "retrieval/IndexFolderManifest.h"
#include "DamagedIndexFolders.h"
#include "support/SpacedWordsPage.h"
#include "support/ErrorChecks.h"
#include "support/TempFolder.h"
#include "support/TestImages.h"
#include "brioobj/Factory.h"
#include "brioobj/Trace.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using BObj::CArray;
using BObj::CPtr;
using BObj::CUnicodeString;
using Image::CImageRetrievalIndexBasedOnGeometricHash;
using Image::CSimilarImage;
using Image::IImage;
using Image::IImageRetrievalIndex;

using TestSupport::CPage;
using TestSupport::RenderSpacedWords;
using TestSupport::WordsOf;

// The page drawn at `scale` (bilinear) on a blank sheet, its top left corner at (left, top).
CPtr<IImage> placed(const CPage& page, double scale, int left, int top, int width, int height)
{
    // The callback runs backwards: it takes each pixel of the sheet, finds the point of the page
    // it shows and returns the darkness there, with 0 for blank paper. Going from sheet to page
    // leaves no holes when the page is enlarged.
    return TestSupport::MakeGrayImage(
        width, height,
        [&](int x, int y) {
            // At scale 1.5 and no offset, sheet column 3 reads page column 2.0 exactly, while
            // column 1 reads 0.667 and has to be blended from columns 0 and 1. With the offset
            // (53, 31) and scale 1.0, sheet pixel (53, 31) reads page pixel (0, 0).
            const double px = (x - left) / scale;
            const double py = (y - top) / scale;
            // Points past the centre of the last page pixel count as blank, not as extrapolated.
            // For a 640 wide page at scale 1.5, sheet column 958 reads 638.67 and is drawn, but
            // column 959 reads 639.33, beyond 639, and stays 0.
            if(px < 0 || py < 0 || px > page.Width - 1 || py > page.Height - 1) {
                return 0;
            }
            // The base pixel stops one short of the edge so that x0 + 1 and y0 + 1 still lie on
            // the page. For px = 639 on a 640 wide page x0 is 638 and fx is 1, which gives the
            // last column its full weight. The page must be at least 2 pixels wide and high for
            // this.
            const int x0 = std::min(static_cast<int>(px), page.Width - 2);
            const int y0 = std::min(static_cast<int>(py), page.Height - 2);
            const double fx = px - x0;
            const double fy = py - y0;
            const auto at = [&page](int ix, int iy) {
                return static_cast<double>(page.Darkness[static_cast<std::size_t>(iy * page.Width + ix)]);
            };
            // At scale 1.0 both fractions are 0, or 1 on the last column and row, so the blend
            // returns the page's own values unchanged. The unscaled placements are therefore exact
            // pixel copies, which the tests of duplicates and of scores of exactly 1.0 depend on.
            return static_cast<int>(std::lround((1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0)) +
                                                fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1))));
        },
        300);
}

// The values are positions in CPages::Images, so their order has to match the order in which the
// constructor of CPages adds the images.
enum TPage { Original, Shifted, Scaled, Other };

// Called once for the shared pages and again whenever an index with a copy is made. Both calls
// must give the same pixels, or the copy would no longer count as a duplicate.
CPage renderOriginal()
{
    return RenderSpacedWords(WordsOf("The harbour was quiet in the early morning and the fishing boats lay side by side "
                               "along the old stone quay while a few gulls circled over the water and the first "
                               "traders opened their stalls of bread cheese and apples"),
                       640, 480);
}

// The images that the tests share, indexed by TPage. The original and the other page have the same
// sheet size and scale, so between these two only the text differs.
struct CPages {
    std::vector<CPtr<IImage>> Images;
    CPages()
    {
        const CPage page = renderOriginal();
        Images.push_back(placed(page, 1.0, 0, 0, 640, 480));
        // The sheet is larger than the shifted page needs: it ends at column 53 + 640 = 693 of 740
        // and at row 31 + 480 = 511 of 560, so no text is cut off.
        Images.push_back(placed(page, 1.0, 53, 31, 740, 560));
        // The sheet grows with the page, 640 x 480 times 1.5 being 960 x 720, so the whole page
        // fits here too.
        Images.push_back(placed(page, 1.5, 0, 0, 960, 720));
        const CPage other = RenderSpacedWords(WordsOf("Seventy-two boxes of pears forty sacks of flour and 315 jars of honey "
                                                "were due by Thursday if the weather held and the schooner from the "
                                                "north would arrive with timber rope and a letter from her brother"),
                                        640, 480);
        Images.push_back(placed(other, 1.0, 0, 0, 640, 480));
    }
};

const CPages& pages()
{
    // Built on the first call and kept until the program ends. The rendering is done once for all
    // tests, and raw pointers to these images stay valid throughout a test.
    static const CPages all;
    return all;
}

// The index is made by its registered name and used through the interface alone, so the tests go
// the way a caller of the factory would.
CPtr<IImageRetrievalIndex> newIndex()
{
    return BObj::CreateObject<IImageRetrievalIndex>(u"Image.Analysis.ImageRetrievalIndexBasedOnGeometricHash");
}

// Image index -> score.
std::map<int, double> similar(IImageRetrievalIndex& index, TPage page)
{
    CArray<CSimilarImage> results;
    index.FindSimilarImages(pages().Images[page].Ptr(), results);
    std::map<int, double> byImage;
    for(const CSimilarImage& r : results) {
        byImage[r.ImageIndex] = r.Score;
    }
    return byImage;
}

// The pointer is borrowed from the shared pages; the caller must not release it.
IImage* image(TPage page)
{
    return pages().Images[page].Ptr();
}

// Keeps each report in the order of arrival. The message is copied into a string of its own, so a
// report can be compared after the call that made it has returned.
class CRecordedProgress : public Image::IImageRetrievalIndexCallback {
public:
    std::vector<std::pair<double, std::u16string>> Reports;
    void OnProgress(double percent, const CUnicodeString& message) override
    {
        Reports.emplace_back(percent, std::u16string(message.Ptr()));
    }
};

// What a closed index leaves in its folder. The tests that leave out or damage one file at a time
// loop over this list, so a further file has to be added here to be covered.
const char* const FileNames[] = {"geometricHashKeys.dat", "imagesStringIds.dat", "imagesHashesIds.dat",
                                 "indexManifest.dat"};

// An index in the folder of the original page (0), the other page (1) and,
// when asked, an exact copy of the original (2).
void createIndex(const TestSupport::CTempFolder& folder, bool withCopy)
{
    const auto index = newIndex();
    index->Create(folder.UPath());
    index->AddImage(0, u"original", image(Original));
    index->AddImage(1, u"other", image(Other));
    if(withCopy) {
        // A separate image object with the same pixels: the index has to recognise the copy by its
        // content, as neither the pointer nor the string id is the same.
        const CPtr<IImage> copy = placed(renderOriginal(), 1.0, 0, 0, 640, 480);
        index->AddImage(2, u"copy", copy.Ptr());
    }
    index->Close();
}

} // namespace

// The copies are found after reopening, the other page is not: the shifted
// copy has the same layout point for point; the scaled one loses a few points
// to rounding, and a couple of its points happen to share a byte string with
// the other page.
TEST(ImageRetrievalIndexBasedOnGeometricHash, AStoredIndexFindsTheCopiesOfAPage)
{
    // The pages are drawn with this font. Stopping here points at the missing font, where the
    // checks further down would only show wrong scores.
    ASSERT_FALSE(TestSupport::FindDejaVuFont().empty());
    const TestSupport::CTempFolder folder("ia-geohash");
    createIndex(folder, true);
    const auto index = newIndex();
    ASSERT_TRUE(index->Open(folder.UPath()));
    EXPECT_TRUE(index->IsIndexBuilt());
    // Three images are catalogued, but the copy shares its content with the original, which leaves
    // two unique ones. The duplicates of image 0 are then one entry, without image 0 itself.
    EXPECT_EQ(3, index->GetImagesCount());
    EXPECT_EQ(2, index->GetUniqueImagesCount());
    EXPECT_EQ(CUnicodeString(u"copy"), index->GetImageStringId(2));
    CArray<int> duplicates;
    index->GetDuplicates(0, duplicates);
    EXPECT_EQ(1, duplicates.Size());

    // The whole map is compared: image 0 with a score of exactly 1.0 and nothing else. Image 2
    // shows the same page, yet it must not turn up as a second answer.
    EXPECT_EQ((std::map<int, double>{{0, 1.0}}), similar(*index, Shifted));
    const std::map<int, double> scaled = similar(*index, Scaled);
    // Stops the test when the original was not found, since at(0) on the next line would throw.
    ASSERT_TRUE(scaled.count(0));
    EXPECT_GT(scaled.at(0), 0.75);
    // The other page may be absent or weakly present. Absence counts as 0.0, so both cases pass as
    // long as the score stays under 0.1.
    EXPECT_LT(scaled.count(1) ? scaled.at(1) : 0.0, 0.1);
    EXPECT_EQ((std::map<int, double>{{1, 1.0}}), similar(*index, Other));

    // The results are appended to.
    CArray<CSimilarImage> results;
    // An entry that no search of this index could give, as there is no image 99. If the search
    // cleared the array first, the size would be 1 and the first entry a different one.
    results.Add(CSimilarImage{99, 1, 0.5});
    index->FindSimilarImages(image(Shifted), results);
    ASSERT_EQ(2, results.Size());
    EXPECT_EQ(99, results[0].ImageIndex);
    // The exact count belongs to this text as it is drawn here; changing the words or the
    // rendering can change it.
    EXPECT_EQ(41, results[1].MatchesCount);

    // Pairs against an index in memory of the copies: (its image, ours).
    const auto copies = newIndex();
    // An empty path makes an index without a folder. Its images get the numbers 10 and 11, which
    // the stored index does not use, so a pair with its two sides swapped would be noticed.
    copies->Create(CUnicodeString());
    copies->AddImage(10, u"shifted", image(Shifted));
    copies->AddImage(11, u"scaled", image(Scaled));
    const CPtr<CRecordedProgress> progress(new CRecordedProgress);
    const CPtr<Image::IMatchedImagesPairs> pairs = index->FindSimilarPairs(copies.Ptr(), progress.Ptr());
    std::vector<std::pair<unsigned, unsigned>> strong;
    // The end of the pairs is marked by an image id with all bits set, not by a null or a flag, so
    // each pair has to be tested before it is used.
    for(auto pair = pairs->GetNextImagesPair(); pair.ThisImageId != 0xFFFFFFFFu; pair = pairs->GetNextImagesPair()) {
        // Weak pairs are passed over, because the scaled page may share a few points with the
        // other page. What is left has to be the two copies, each paired with the original, in
        // this order.
        if(pair.Score > 0.5) {
            strong.emplace_back(pair.OtherImageId, pair.ThisImageId);
        }
    }
    EXPECT_EQ((std::vector<std::pair<unsigned, unsigned>>{{10, 0}, {11, 0}}), strong);
    ASSERT_FALSE(progress->Reports.empty());
    EXPECT_EQ(0.0, progress->Reports.front().first);
    EXPECT_EQ(100.0, progress->Reports.back().first);
    index->Close();
}

// The same index is stored with and without the copy and the files are compared byte by byte.
// Equal key files show that the copy added nothing to the search data, and differing string id
// files show that it was still recorded.
TEST(ImageRetrievalIndexBasedOnGeometricHash, AnExactCopyIsCataloguedButNotIndexed)
{
    const TestSupport::CTempFolder withCopy("ia-geohash");
    const TestSupport::CTempFolder withoutCopy("ia-geohash");
    createIndex(withCopy, true);
    createIndex(withoutCopy, false);
    EXPECT_EQ(withoutCopy.Read("geometricHashKeys.dat"), withCopy.Read("geometricHashKeys.dat"));
    EXPECT_NE(withoutCopy.Read("imagesStringIds.dat"), withCopy.Read("imagesStringIds.dat"));
}

TEST(ImageRetrievalIndexBasedOnGeometricHash, ReopeningAndClosingRewritesTheSameFiles)
{
    const TestSupport::CTempFolder folder("ia-geohash");
    createIndex(folder, true);
    std::vector<std::string> before;
    for(const char* name : FileNames) {
        before.push_back(folder.Read(name));
        // Empty files would make the comparison further down pass without showing anything, so
        // each file must have content first.
        ASSERT_FALSE(before.back().empty()) << name;
    }
    {
        // The index lives in a block of its own: its destructor has to finish writing before the
        // files are read again below.
        const auto index = newIndex();
        ASSERT_TRUE(index->Open(folder.UPath()));
        // The destructor closes it.
    }
    for(std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i], folder.Read(FileNames[i])) << FileNames[i];
    }
    // A file of this name left behind would mean that the rewriting had not been carried through
    // to its end.
    EXPECT_FALSE(std::filesystem::exists(folder.Path("geometricHashKeys.dat.new")));
}

TEST(ImageRetrievalIndexBasedOnGeometricHash, AnIndexInMemoryAndItsFixedAnswers)
{
    const auto index = newIndex();
    index->Create(CUnicodeString());
    EXPECT_TRUE(index->IsIndexBuilt());
    EXPECT_TRUE(index->AreIndexTablesSorted());
    const CPtr<CRecordedProgress> progress(new CRecordedProgress);
    // Three calls get the callback, but the expected list has two entries: building and dropping
    // report once each, and sorting reports nothing. The calls with a null callback must pass
    // without an error.
    index->BuildIndex(progress.Ptr());
    index->DropIndex(progress.Ptr());
    index->SortIndexTables(progress.Ptr());
    index->BuildIndex(nullptr);
    index->DropIndex(nullptr);
    EXPECT_EQ((std::vector<std::pair<double, std::u16string>>{{100.0, u"Index already exists"},
                                                              {100.0, u"Can't drop index. Operation is unsupported."}}),
              progress->Reports);
    progress->Reports.clear();
    // The report comes first and the internal error after it, so the callback has its message
    // although the call fails. With a null callback the error alone is left. A non-empty source is
    // how these tests recognise an internal error.
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { index->FindAllSimilarPairs(progress.Ptr()); }));
    EXPECT_EQ((std::vector<std::pair<double, std::u16string>>{{0.0, u"Operation is unsupported"}}), progress->Reports);
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { index->FindAllSimilarPairs(nullptr); }));

    // A page without words has no descriptors: found nowhere, finds nothing.
    const CPtr<IImage> blank = TestSupport::MakeGrayImage(
        200, 100, [](int, int) { return 0; }, 300);
    index->AddImage(5, u"blank", blank.Ptr());
    index->AddImage(6, u"page", image(Original));
    EXPECT_EQ((std::map<int, double>{{6, 1.0}}), similar(*index, Original));
    CArray<CSimilarImage> results;
    index->FindSimilarImages(blank.Ptr(), results);
    EXPECT_TRUE(results.IsEmpty());
    // Number 6 is taken, and a different picture does not help: an image number can be used once
    // in an index.
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { index->AddImage(6, u"again", image(Other)); }));
    index->Close();
    // After Close the object still exists, but asking for its content is an internal error.
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { index->GetImagesCount(); }));
}

TEST(ImageRetrievalIndexBasedOnGeometricHash, FoldersThatDoNotFit)
{
    const TestSupport::CTempFolder folder("ia-geohash");
    // One index object goes through all the refusals. Opening an open index is itself an error, as
    // checked near the end, so each refusal must leave it closed for the next step to work.
    const auto index = newIndex();
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { index->Open(CUnicodeString()); }));
    EXPECT_FALSE(index->Open(folder.UPath("missing")));
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { index->Create(folder.UPath("missing")); }));
    createIndex(folder, false);
    // Creating over a stored index would lose it on closing.
    EXPECT_EQ("ERR_RETRIEVAL_INDEX_EXISTS", TestSupport::CheckErrorId([&] { index->Create(folder.UPath()); }));

    for(const char* name : FileNames) {
        const TestSupport::CTempFolder partial("ia-geohash");
        for(const char* copied : FileNames) {
            // This compares pointers, which is enough because both names come from the same array.
            // The comparison with a literal below needs a std::string.
            if(copied != name) {
                partial.Write(copied, folder.Read(copied));
            }
        }
        if(std::string(name) == "indexManifest.dat") {
            // The files of an index whose writing was cut short.
            EXPECT_EQ("ERR_RETRIEVAL_INDEX_INCOMPLETE", TestSupport::CheckErrorId([&] { index->Open(partial.UPath()); }));
        } else {
            // Without one of the data files Open answers false, as it does for a folder that does
            // not exist. Only a lost manifest raises an error.
            EXPECT_FALSE(index->Open(partial.UPath())) << name;
        }
    }
    // A damaged search index file is bad data; the index stays closed.
    const TestSupport::CTempFolder damaged("ia-geohash");
    for(const char* name : FileNames) {
        damaged.Write(name, folder.Read(name));
    }
    const std::string keys = folder.Read("geometricHashKeys.dat");
    // The manifest is copied unchanged while the key file loses its last 3 bytes, so the two no
    // longer agree.
    damaged.Write("geometricHashKeys.dat", keys.substr(0, keys.size() - 3));
    EXPECT_EQ("ERR_BAD_ARCHIVE", TestSupport::CheckErrorId([&] { index->Open(damaged.UPath()); }));
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { index->GetImagesCount(); }));

    // The object that refused the damaged folder opens the sound one, so nothing of the failed
    // attempt was left in it.
    ASSERT_TRUE(index->Open(folder.UPath()));
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { index->Open(folder.UPath()); }));
    const auto tarfs = BObj::CreateObject<IImageRetrievalIndex>(u"Image.Analysis.ImageRetrievalIndexBasedOnTarfs");
    // Pairs can be looked for only between indexes of the same kind; an index of another kind is
    // refused even though it has the same interface.
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { index->FindSimilarPairs(tarfs.Ptr(), nullptr); }));
    index->Close();
}

TEST(ImageRetrievalIndexBasedOnGeometricHash, TheDestructorTracesAFailedClose)
{
    const TestSupport::CTempFolder folder("ia-geohash");
    std::vector<std::string> lines;
    // The sink refers to the local vector, so the previous one has to be put back before the
    // vector goes out of scope.
    const BObj::TTraceSink previous =
        BObj::SetTraceSink([&](const CUnicodeString& text) { lines.push_back(text.CreateString().Str()); });
    {
        folder.MakeFolder("gone");
        const auto index = newIndex();
        index->Create(folder.UPath("gone"));
        // The folder disappears while the index is open, so the write at the end of the block must
        // fail. A destructor that let the exception out would end the program instead of leaving a
        // trace line.
        std::filesystem::remove_all(folder.Path("gone"));
    }
    BObj::SetTraceSink(previous);
    bool traced = false;
    for(const std::string& line : lines) {
        // find returning 0 means that the line starts with this text. What follows it, the message
        // of the exception, is left open.
        traced = traced || line.find("WARNING: exception in ~CImageRetrievalIndexBasedOnGeometricHash: ") == 0;
    }
    EXPECT_TRUE(traced);
}

// Every file of a stored index damaged in turn: Open refuses it with one
// error that names the file, the index stays closed and the folder keeps
// every byte (a refused index writes nothing on closing).
TEST(ImageRetrievalIndexBasedOnGeometricHash, ADamagedFileOfTheFolderIsRefusedNamingItAndChangesNothing)
{
    ASSERT_FALSE(TestSupport::FindDejaVuFont().empty());
    const TestSupport::CTempFolder sound("ia-geohash");
    createIndex(sound, false);
    for(const char* file : FileNames) {
        for(const RetrievalTest::CFileDamage& damage : RetrievalTest::FileDamages()) {
            const TestSupport::CTempFolder folder("ia-geohash-damaged");
            RetrievalTest::CopyWithOneFileDamaged(sound, folder, file, &damage);
            const auto before = RetrievalTest::FolderContent(folder.Root());
            {
                // The block ends before the folder is compared, so whatever the destructor might
                // write would show up in the comparison.
                const auto index = newIndex();
                const std::string refusal = RetrievalTest::OpenRefusal([&] { return index->Open(folder.UPath()); });
                EXPECT_NE(refusal.find(folder.Path(file)), std::string::npos)
                    << file << ", " << damage.Name << ": " << refusal;
                // The refusal has to speak of the file as bad data; a message of an internal error
                // would blame the program instead.
                EXPECT_EQ(refusal.find("internal"), std::string::npos) << file << ", " << damage.Name << ": " << refusal;
                EXPECT_NE("", TestSupport::InternalErrorSource([&] { index->GetImagesCount(); }));
            }
            EXPECT_EQ(RetrievalTest::FolderContent(folder.Root()), before) << file << ", " << damage.Name;
        }
    }
}

// A search index of two images beside the catalogue of one (files of two
// folders put together): the image that no catalogue entry names could be
// answered but never looked up, so Open refuses the search index's file.
TEST(ImageRetrievalIndexBasedOnGeometricHash, ASearchIndexOfAnImageTheCatalogueLacksIsRefused)
{
    ASSERT_FALSE(TestSupport::FindDejaVuFont().empty());
    const TestSupport::CTempFolder two("ia-geohash");
    createIndex(two, false);
    const TestSupport::CTempFolder one("ia-geohash");
    {
        const auto index = newIndex();
        index->Create(one.UPath());
        index->AddImage(0, u"original", image(Original));
        index->Close();
    }
    const TestSupport::CTempFolder mixed("ia-geohash");
    // The search data knows images 0 and 1, while the three files taken from the other folder know
    // image 0 only. Each file is undamaged by itself.
    mixed.Write("geometricHashKeys.dat", two.Read("geometricHashKeys.dat"));
    mixed.Write("imagesStringIds.dat", one.Read("imagesStringIds.dat"));
    mixed.Write("imagesHashesIds.dat", one.Read("imagesHashesIds.dat"));
    mixed.Write("indexManifest.dat", one.Read("indexManifest.dat"));
    const auto index = newIndex();
    // Refused by the manifest of one, then (the files sealed together, as a
    // fault could have written them) by the check that the files fit.
    for(int sealed = 0; sealed < 2; ++sealed) {
        if(sealed == 1) {
            // Sealing the mixed files again makes the manifest agree with them, so in the second
            // round only the comparison of the search data with the catalogue can refuse them.
            Image::WriteIndexManifest(mixed.UPath(), u"Image.Analysis.ImageRetrievalIndexBasedOnGeometricHash",
                                      {u"geometricHashKeys.dat", u"imagesStringIds.dat", u"imagesHashesIds.dat"});
        }
        // Taken after the sealing, which itself changes the folder; what is checked is that the
        // refused Open changes nothing.
        const auto before = RetrievalTest::FolderContent(mixed.Root());
        const BObj::CCheckError error = TestSupport::CheckErrorOf([&] { index->Open(mixed.UPath()); });
        EXPECT_STREQ(error.Error().Identifier(), "ERR_BAD_ARCHIVE");
        EXPECT_EQ(error.Param(1), mixed.UPath("geometricHashKeys.dat"));
        EXPECT_NE("", TestSupport::InternalErrorSource([&] { index->GetImagesCount(); }));
        EXPECT_EQ(RetrievalTest::FolderContent(mixed.Root()), before);
    }
}
