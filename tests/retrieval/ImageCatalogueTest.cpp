// The image catalogue of the retrieval indexes: image identities, the
// duplicate policy, the catalogue queries and the two catalogue files.
#include "retrieval/ImageCatalogue.h"
#include "features/ArchiveBytes.h"
#include "features/ImageToGray.h"
#include "support/ErrorChecks.h"
#include "support/TempFolder.h"
#include "support/TestImages.h"
#include "toolset/ImageAccess.h"
#include "toolset/ModuleServices.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using BObj::CArray;
using BObj::CPtr;
using BObj::CUnicodeString;
using FeaturesTests::LoadError;
using Image::CImageCatalogue;
using Image::IImage;
using TestSupport::IntBytes;
using TestSupport::InternalErrorSource;
using TestSupport::Joined;
using TestSupport::TBytes;
using TestSupport::UnicodeBytes;
using Bytes = std::vector<BObj::BYTE>;

// Checks the identity that the catalogue computes for an image and how the catalogue uses it to
// spot exact duplicates. Add feeds in images of one pixel, so equal pixel bytes mean equal
// identities, and its result tells whether the catalogue ran the indexing callback. The file tests
// compare stored catalogues with bytes put together by ExpectedTwoImageFiles. They then damage
// those same bytes to show that a refused load or a failed store leaves the earlier state in
// place.
std::string Utf8(const CUnicodeString& text)
{
    return BObj::Utf16ToUtf8(text.View());
}

// Takes gray and colour images alike and gives the identity as UTF-8, ready to compare with a
// literal.
std::string IdentityOf(const CPtr<IImage>& image)
{
    return Utf8(Image::CalculateImageIdentity(image.Ptr()));
}

// Makes a comparison independent of the order in which duplicates are listed; the array passed in
// is left as it is.
std::vector<int> Sorted(const CArray<int>& values)
{
    std::vector<int> sorted(values.begin(), values.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// Built from the iterators, so zero bytes in the content are kept and don't end it early.
TBytes FileBytes(const TestSupport::CTempFolder& folder, const std::string& name)
{
    const std::string content = folder.Read(name);
    return TBytes(content.begin(), content.end());
}

// A colour image whose three channels hold the byte of `value`.
CPtr<IImage> MakeColourImage(int width, int height, const std::vector<BObj::BYTE>& values)
{
    CPtr<Image::IImageServices> services;
    Image::CreateImageServices(services);
    CPtr<IImage> colour;
    services->CreateColorImage(colour, width, height, 0, 0);
    const CPtr<Image::IRGBImageWriter> writer = BObj::CheckedCast<Image::IRGBImageWriter>(colour->GetWriter());
    for(int y = 0; y < height; y++) {
        // Each row is borrowed with GetLine and given back with ReleaseLine before the next one is
        // taken.
        BObj::BYTE* line = writer->GetLine(y);
        for(int x = 0; x < width; x++) {
            // The values run row by row: in an image 3 wide, pixel (2, 1) takes values[1 * 3 + 2]
            // = values[5]. The vector must hold width * height bytes.
            const BObj::BYTE value = values[static_cast<size_t>(y * width + x)];
            // A pixel takes three neighbouring bytes, so pixel 2 fills bytes 6, 7 and 8 of the
            // line.
            line[3 * x] = line[3 * x + 1] = line[3 * x + 2] = value;
        }
        writer->ReleaseLine(y);
    }
    return colour;
}

// Adds an image of one pixel byte; true when the policy indexed it.
bool Add(CImageCatalogue& catalogue, int imageIndex, const std::string& stringId, BObj::BYTE pixel)
{
    bool indexed = false;
    // The dimensions are the same for each image made here, so the identity depends on the pixel
    // byte alone.
    const CPtr<IImage> image = TestSupport::MakeGrayImage(1, 1, Bytes{pixel});
    // The callback sets a local variable by reference, so the result is right only because
    // AddImage calls it before returning.
    catalogue.AddImage(imageIndex, CUnicodeString(BObj::Utf8ToUtf16(stringId)), image.Ptr(), [&] { indexed = true; });
    return indexed;
}

// The hash input is the width and the height as 4-byte integers, low byte first, and then the
// pixel bytes. The second image is thus 02 00 00 00 02 00 00 00 0A 14 1E 28. Identities are stored
// in catalogue files, so another input layout would no longer match the stored ones.
TEST(ImageIdentity, IsTheUpperCaseSha1OfTheDimensionsAndTheGrayRows)
{
    // SHA-1 of 01 00 00 00 01 00 00 00 00: width 1, height 1, one byte 0.
    EXPECT_EQ("65D2AA344B55A12DE26AEAD34F93868480D4C6A1", IdentityOf(TestSupport::MakeGrayImage(1, 1, Bytes{0})));
    // Width 2, height 2, then the rows (10, 20) and (30, 40).
    EXPECT_EQ("146BD78E9054EE41B0E6BEE87C07027D49E251EA",
              IdentityOf(TestSupport::MakeGrayImage(2, 2, Bytes{10, 20, 30, 40})));
}

TEST(ImageIdentity, SameBytesInOtherDimensionsAreAnotherImage)
{
    // The pixel bytes are equal in all three shapes, so only the leading dimensions tell them
    // apart. The 4 by 1 and 1 by 4 images also show that width and height are not interchangeable.
    const std::vector<BObj::BYTE> bytes{10, 20, 30, 40};
    EXPECT_NE(IdentityOf(TestSupport::MakeGrayImage(2, 2, bytes)), IdentityOf(TestSupport::MakeGrayImage(4, 1, bytes)));
    EXPECT_NE(IdentityOf(TestSupport::MakeGrayImage(4, 1, bytes)), IdentityOf(TestSupport::MakeGrayImage(1, 4, bytes)));
}

TEST(ImageIdentity, ResolutionAndColourDoNotEnter)
{
    const std::vector<BObj::BYTE> bytes{0, 10, 200, 255, 7, 99};
    const std::string identity = IdentityOf(TestSupport::MakeGrayImage(3, 2, bytes, 300));
    EXPECT_EQ(identity, IdentityOf(TestSupport::MakeGrayImage(3, 2, bytes, 72)));
    // The horizontal and vertical resolutions may even differ from each other.
    EXPECT_EQ(identity, IdentityOf(TestSupport::MakeGrayImage(
                            3, 2, [&](int x, int y) { return bytes[y * 3 + x]; }, 150, 600)));

    // A colour image is identified by its gray form. The expected bytes come from the same
    // conversion, so the test doesn't assume which gray value three equal channels give.
    const CPtr<IImage> colour = MakeColourImage(3, 2, {1, 50, 90, 128, 250, 3});
    std::vector<BObj::BYTE> grayBytes;
    Image::ReadGrayPixels(Image::ConvertImageToGray(colour.Ptr()).Ptr(), grayBytes);
    EXPECT_EQ(IdentityOf(colour), IdentityOf(TestSupport::MakeGrayImage(3, 2, grayBytes, 200)));
}

TEST(ImageCatalogue, IndicesComeAscending)
{
    CImageCatalogue catalogue;
    Add(catalogue, 5, "five", 5);
    Add(catalogue, 2, "two", 2);
    Add(catalogue, 9, "nine", 9);
    // The array starts with a value that is no image index, to show that the call replaces the
    // content and doesn't append to it.
    CArray<int> indices{7};
    catalogue.GetImageIndices(indices);
    EXPECT_EQ(std::vector<int>({2, 5, 9}), std::vector<int>(indices.begin(), indices.end()));
    EXPECT_EQ("two", Utf8(catalogue.GetImageStringId(2)));
    // Index 3 was never added, and asking for it is an internal error rather than an empty answer.
    EXPECT_NE("", InternalErrorSource([&] { catalogue.GetImageStringId(3); }));
}

TEST(ImageCatalogue, OnlyTheFirstOfExactDuplicatesIsIndexed)
{
    CImageCatalogue catalogue;
    EXPECT_TRUE(Add(catalogue, 1, "a", 77));
    EXPECT_TRUE(Add(catalogue, 2, "other", 78));
    // Pixel 77 was indexed as image 1, so images 4 and 6 are catalogued without running their
    // callback.
    EXPECT_FALSE(Add(catalogue, 4, "b", 77));
    EXPECT_FALSE(Add(catalogue, 6, "c", 77));
    // Images 1, 2, 4 and 6 are counted, but the pixels 77 and 78 give just two identities.
    EXPECT_EQ(4, catalogue.GetImagesCount());
    EXPECT_EQ(2, catalogue.GetUniqueImagesCount());

    CArray<int> duplicates{99};
    // The list holds the other images of the same identity and leaves out the one asked about. It
    // doesn't matter whether that one is the indexed image or a later duplicate.
    catalogue.GetDuplicates(4, duplicates);
    EXPECT_EQ(std::vector<int>({1, 6}), Sorted(duplicates));
    catalogue.GetDuplicates(1, duplicates);
    EXPECT_EQ(std::vector<int>({4, 6}), Sorted(duplicates));
    // An image without duplicates clears what the array held before, whereas an unknown index is
    // an error.
    catalogue.GetDuplicates(2, duplicates);
    EXPECT_TRUE(duplicates.IsEmpty());
    EXPECT_NE("", InternalErrorSource([&] { catalogue.GetDuplicates(3, duplicates); }));
}

TEST(ImageCatalogue, AnImageWithoutIdentityIsNobodysDuplicate)
{
    CImageCatalogue catalogue;
    Add(catalogue, 1, "a", 5);
    // Such an image counts as an image and is listed by index, but it adds nothing to the unique
    // count.
    catalogue.AddImageWithoutIdentity(3, u"features");
    EXPECT_EQ(2, catalogue.GetImagesCount());
    EXPECT_EQ(1, catalogue.GetUniqueImagesCount());
    CArray<int> indices;
    catalogue.GetImageIndices(indices);
    EXPECT_EQ(std::vector<int>({1, 3}), std::vector<int>(indices.begin(), indices.end()));
    CArray<int> duplicates;
    // Image 3 is catalogued, yet it has no identity to compare, so the query is an error and not
    // an empty list.
    EXPECT_NE("", InternalErrorSource([&] { catalogue.GetDuplicates(3, duplicates); }));
}

TEST(ImageCatalogue, AFailedAddChangesNothing)
{
    CImageCatalogue catalogue;
    Add(catalogue, 1, "a", 5);
    bool indexed = false;
    // Pixel 6 is new to the catalogue, so the refusals below come from the index already in use
    // and not from the duplicate policy.
    const CPtr<IImage> image = TestSupport::MakeGrayImage(1, 1, Bytes{6});
    // A catalogued index, with or without an identity.
    EXPECT_NE("", InternalErrorSource([&] { catalogue.AddImage(1, u"again", image.Ptr(), [&] { indexed = true; }); }));
    EXPECT_NE("", InternalErrorSource([&] { catalogue.AddImageWithoutIdentity(1, u"again"); }));
    // The index has to be checked before the callback runs, or features would be indexed for an
    // image that is then refused.
    EXPECT_FALSE(indexed);
    // Indexing that fails leaves the image out, so a retry indexes it.
    EXPECT_THROW(catalogue.AddImage(2, u"b", image.Ptr(), [] { throw std::runtime_error("no features"); }),
                 std::runtime_error);
    EXPECT_EQ(1, catalogue.GetImagesCount());
    // The refused calls must not have put their own string id in place of the first one.
    EXPECT_EQ("a", Utf8(catalogue.GetImageStringId(1)));
    // This succeeds only if the failed attempt recorded no identity for pixel 6; otherwise the
    // retry would count as a duplicate and never be indexed.
    EXPECT_TRUE(Add(catalogue, 2, "b", 6));
    EXPECT_EQ(2, catalogue.GetUniqueImagesCount());
}

// The catalogue files of two images (1 "a" and 4 "b") with one identity.
struct CTwoImageFiles {
    // The identity as text, from which other tests build damaged files.
    std::string Identity;
    TBytes StringIds;
    TBytes Identities;
};

// The two files differ between versions 0 and 1 in their first byte alone.
CTwoImageFiles ExpectedTwoImageFiles(BObj::BYTE version)
{
    const std::string identity = IdentityOf(TestSupport::MakeGrayImage(1, 1, Bytes{77}));
    const TBytes id = UnicodeBytes(identity);
    // The string ids are a count and then pairs of index and text. The identity file holds two
    // maps: identity to index, then index to identity, each after its own count. In the run 4, 2,
    // 1 the 4 ends the first map, the 2 counts the second, and the 1 is its first key.
    return {identity, Joined({{version}, IntBytes({2, 1}), UnicodeBytes("a"), IntBytes({4}), UnicodeBytes("b")}),
            Joined({{version}, IntBytes({2}), id, IntBytes({1}), id, IntBytes({4, 2, 1}), id, IntBytes({4}), id})};
}

TEST(ImageCatalogueFiles, TwoImagesAreStoredInTheirByteForm)
{
    CImageCatalogue catalogue;
    Add(catalogue, 1, "a", 77);
    Add(catalogue, 4, "b", 77);
    const TestSupport::CTempFolder folder("ia-catalogue");
    catalogue.Store(folder.UPath(), Image::TarfIndexCatalogueFiles);
    const CTwoImageFiles expected = ExpectedTwoImageFiles(1);
    const auto bytesOf = [&](const std::string& name) { return FileBytes(folder, name); };
    EXPECT_EQ(expected.StringIds, bytesOf("imagesStringIds.dat"));
    EXPECT_EQ(expected.Identities, bytesOf("imagesHashesIds.dat"));
    // Nothing else is left in the folder.
    EXPECT_EQ(2, std::distance(std::filesystem::directory_iterator(folder.Root()), {}));

    // This set has file names of its own, so it lands beside the files stored above.
    catalogue.Store(folder.UPath(), Image::GistIndexCatalogueFiles);
    EXPECT_EQ(expected.StringIds, bytesOf("imagesStringIdsFileName.dat"));
    EXPECT_EQ(expected.Identities, bytesOf("imagesHashesFileName.dat"));
    // The geometric-hash set shares the string id file name with the first set and writes version
    // 0, so it replaces that file.
    catalogue.Store(folder.UPath(), Image::GeometricHashIndexCatalogueFiles);
    EXPECT_EQ(ExpectedTwoImageFiles(0).StringIds, bytesOf("imagesStringIds.dat"));
}

TEST(ImageCatalogueFiles, LoadingGivesTheCatalogueBack)
{
    const TestSupport::CTempFolder folder("ia-catalogue");
    CImageCatalogue empty;
    empty.Store(folder.UPath(), Image::TarfIndexCatalogueFiles);
    EXPECT_EQ(Joined({{1}, IntBytes({0})}), FileBytes(folder, "imagesStringIds.dat"));
    // Two counts of zero, one for each of the two maps.
    EXPECT_EQ(Joined({{1}, IntBytes({0, 0})}), FileBytes(folder, "imagesHashesIds.dat"));
    CImageCatalogue loaded;
    // Gives the catalogue something to lose: loading must replace the content and not merge with
    // it.
    Add(loaded, 8, "stale", 1);
    ASSERT_TRUE(CImageCatalogue::FilesExist(folder.UPath(), Image::TarfIndexCatalogueFiles));
    loaded.Load(folder.UPath(), Image::TarfIndexCatalogueFiles);
    EXPECT_EQ(0, loaded.GetImagesCount());
    EXPECT_EQ(0, loaded.GetUniqueImagesCount());

    CImageCatalogue catalogue;
    Add(catalogue, 1, "a", 77);
    Add(catalogue, 4, "b", 77);
    Add(catalogue, 6, "c", 77);
    Add(catalogue, 9, "d", 3);
    // The image gets a string id but no place in the identity maps, so the string id file lists
    // five images and the identity file four. That difference is valid when loading.
    catalogue.AddImageWithoutIdentity(2, u"features");
    catalogue.Store(folder.UPath(), Image::GeometricHashIndexCatalogueFiles);
    // A version-0 file is read by the readers of version 1.
    loaded.Load(folder.UPath(), Image::TarfIndexCatalogueFiles);
    EXPECT_EQ(5, loaded.GetImagesCount());
    // The pixels 77 and 3 give the two identities; image 2 has none.
    EXPECT_EQ(2, loaded.GetUniqueImagesCount());
    EXPECT_EQ("features", Utf8(loaded.GetImageStringId(2)));
    CArray<int> duplicates;
    loaded.GetDuplicates(6, duplicates);
    EXPECT_EQ(std::vector<int>({1, 4}), Sorted(duplicates));
    // A loaded identity still stops indexing a duplicate.
    EXPECT_FALSE(Add(loaded, 10, "e", 3));
}

TEST(ImageCatalogueFiles, ANewerVersionAndDamagedFilesAreRefused)
{
    const CTwoImageFiles good = ExpectedTwoImageFiles(1);
    const TBytes id = UnicodeBytes(good.Identity);
    // As long as a real identity in hexadecimal, 40 characters, so the cases that use it fail for
    // their content and not for their length.
    const TBytes other = UnicodeBytes(std::string(40, 'F'));
    // The two files of one damaged load and the words that name the case when a check fails.
    struct CCase {
        const char* What;
        TBytes StringIds;
        TBytes Identities;
    };
    // The last four cases can be read to the end but contradict themselves. In turn, image 1
    // stands under two identities; image 4 has another identity in the second map than in the
    // first; image 4 is in the second map only; and image 4 has an identity but no string id.
    const CCase cases[] = {
        {"newer string ids", Joined({{2}, IntBytes({0})}), good.Identities},
        {"newer identities", good.StringIds, Joined({{2}, IntBytes({0, 0})})},
        {"negative count", Joined({{1}, IntBytes({-1})}), good.Identities},
        {"count beyond the stream", Joined({{1}, IntBytes({1000000, 1}), UnicodeBytes("a")}), good.Identities},
        {"repeated image index", Joined({{1}, IntBytes({2, 1}), UnicodeBytes("a"), IntBytes({1}), UnicodeBytes("b")}),
         good.Identities},
        {"an image with two identities", good.StringIds,
         Joined({{1}, IntBytes({2}), id, IntBytes({1}), other, IntBytes({1, 1, 1}), id})},
        {"identity maps that disagree", good.StringIds,
         Joined({{1}, IntBytes({2}), id, IntBytes({1}), id, IntBytes({4, 2, 1}), id, IntBytes({4}), other})},
        {"an identity map entry the multimap lacks", good.StringIds,
         Joined({{1}, IntBytes({1}), id, IntBytes({1, 2, 1}), id, IntBytes({4}), id})},
        {"an identity of an image without string id", Joined({{1}, IntBytes({1, 1}), UnicodeBytes("a")}),
         good.Identities},
    };
    // Copied into a vector because the truncated files are appended below.
    std::vector<CCase> all(std::begin(cases), std::end(cases));
    // Takes each proper prefix, from the empty file to one byte short, so the cut also falls
    // inside numbers and texts. The other file stays whole, which leaves the cut one as the sole
    // reason to refuse.
    for(size_t size = 0; size < good.StringIds.size(); size++) {
        all.push_back(
            {"truncated string ids", TBytes(good.StringIds.begin(), good.StringIds.begin() + size), good.Identities});
    }
    for(size_t size = 0; size < good.Identities.size(); size++) {
        all.push_back(
            {"truncated identities", good.StringIds, TBytes(good.Identities.begin(), good.Identities.begin() + size)});
    }

    const TestSupport::CTempFolder folder("ia-catalogue");
    const auto write = [&](const TBytes& stringIds, const TBytes& identities) {
        folder.Write("imagesStringIds.dat", std::string(stringIds.begin(), stringIds.end()));
        folder.Write("imagesHashesIds.dat", std::string(identities.begin(), identities.end()));
    };
    CImageCatalogue catalogue;
    // Index 3 occurs in none of the files, so a load that took anything over would change the
    // count or lose this image.
    Add(catalogue, 3, "kept", 9);
    for(const CCase& c : all) {
        // Both files are written anew for each case, so damage from the case before can't linger.
        write(c.StringIds, c.Identities);
        const BObj::CCheckError error =
            TestSupport::CheckErrorOf([&] { catalogue.Load(folder.UPath(), Image::TarfIndexCatalogueFiles); });
        EXPECT_STREQ("ERR_BAD_ARCHIVE", error.Error().Identifier()) << c.What;
        // The archive's name: the damaged file.
        EXPECT_NE(std::string::npos, Utf8(error.Param(1)).find("images")) << c.What;
        // In several cases the string id file is good and the identity file is not. The catalogue
        // must therefore take nothing over until both have been read and checked against each
        // other.
        EXPECT_EQ(1, catalogue.GetImagesCount()) << c.What;
        EXPECT_EQ("kept", Utf8(catalogue.GetImageStringId(3))) << c.What;
    }
    // Version 1 is newer than the geometric-hash reader's.
    write(good.StringIds, good.Identities);
    EXPECT_EQ("ERR_BAD_ARCHIVE", TestSupport::CheckErrorId(
                                     [&] { catalogue.Load(folder.UPath(), Image::GeometricHashIndexCatalogueFiles); }));
    // The same two files load with the other set, so it was the version alone that the
    // geometric-hash reader refused.
    catalogue.Load(folder.UPath(), Image::TarfIndexCatalogueFiles);
    EXPECT_EQ(2, catalogue.GetImagesCount());
}

TEST(ImageCatalogueFiles, AFailedStoreLeavesTheFormerFiles)
{
    const TestSupport::CTempFolder folder("ia-catalogue");
    CImageCatalogue former;
    Add(former, 1, "a", 1);
    former.Store(folder.UPath(), Image::TarfIndexCatalogueFiles);
    // Read before the second store, as the state that must survive it.
    const std::string stringIds = folder.Read("imagesStringIds.dat");
    const std::string identities = folder.Read("imagesHashesIds.dat");

    // The identity file's temporary name is taken by a folder: its write fails.
    folder.MakeFolder("imagesHashesIds.dat.new");
    // Holds one image more than the former catalogue, so a replaced file would differ from the
    // saved content.
    CImageCatalogue catalogue;
    Add(catalogue, 1, "a", 1);
    Add(catalogue, 2, "b", 2);
    EXPECT_THROW(catalogue.Store(folder.UPath(), Image::TarfIndexCatalogueFiles), BObj::CException);
    // The string id file could have been written without trouble, but it must stay as it was: the
    // two files describe one catalogue, and a new one beside an old one would disagree.
    EXPECT_EQ(stringIds, folder.Read("imagesStringIds.dat"));
    EXPECT_EQ(identities, folder.Read("imagesHashesIds.dat"));
    // The temporary file of the half that could be written must not be left behind either.
    EXPECT_FALSE(std::filesystem::exists(folder.Root() / "imagesStringIds.dat.new"));
}

} // namespace
