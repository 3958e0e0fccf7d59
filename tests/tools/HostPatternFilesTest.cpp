// The host's own pattern and model files, damaged: cut, with a byte changed
// and with bytes appended. The host writes them in the checked form and
// refuses every damaged copy; the plain form that earlier hosts wrote is
// still read, but nothing after its object.
#include "HostObjects.h"
#include "OfficialDocumentImages.h"
#include "SyntheticLogos.h"
#include "TestBackbones.h"
#include "ThumbnailTestPages.h"
#include "support/ModelFolder.h"
#include "support/TempFolder.h"
#include "classifiers/ImageClassifierWithCnnFeaturesTrainer.h"
#include "classifiers/ThumbnailImageClassifierPattern.h"
#include "logos/OfficialDocumentPattern.h"
#include "logos/LogoFeatures.h"
#include "logos/OfficialDocumentTools.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/File.h"
#include "brioobj/ObjectFile.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<char>;
using BObj::CPtr;

// The file's bytes unchanged, which is why it is opened as binary. A file that can't be opened
// gives an empty vector, not an error.
TBytes readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The tests write copy after copy to one path, so the old content must be cut off first, or a
// short copy would keep the tail of a longer one. The stream closes on return, before a reader
// opens the file.
void writeBytes(const std::string& path, const TBytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Copies of a file's bytes, each damaged once: cut at nine lengths (none of
// them the length of the object without its trailer), 24 bytes spread over
// the file each inverted, and three kinds of bytes appended.
std::vector<TBytes> damagedCopies(const TBytes& whole, std::size_t objectBytes)
{
    std::vector<TBytes> copies;
    const std::size_t n = whole.size();
    // The filter drops a length that equals objectBytes or isn't shorter than the file. When the
    // caller passes n - 1 as objectBytes, both objectBytes + 1 and n - 1 fall out, and the longest
    // cut left is n - 2.
    for(const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{8}, n / 4, n / 2, 3 * n / 4,
                                    objectBytes - 1, objectBytes + 1, n - 1}) {
        if(length < n && length != objectBytes) {
            copies.emplace_back(whole.begin(), whole.begin() + static_cast<long>(length));
        }
    }
    // The positions run evenly from the first byte (k = 0) to the last (k = 23); with n = 2301
    // they are 0, 100, 200 and so on to 2300. Inverting all bits guarantees that the byte changes
    // whatever its value. The file must not be empty, as n - 1 would wrap around.
    for(std::size_t k = 0; k < 24; ++k) {
        TBytes flipped = whole;
        flipped[k * (n - 1) / 23] ^= static_cast<char>(0xFF);
        copies.push_back(flipped);
    }
    // The last kind appends the file to itself, so the copy both begins and ends like a good file,
    // and a reader that looks at one end only would not notice.
    for(const TBytes& junk : {TBytes(1, '\0'), TBytes(64, 'Z'), whole}) {
        TBytes longer = whole;
        longer.insert(longer.end(), junk.begin(), junk.end());
        copies.push_back(longer);
    }
    return copies;
}

// How a reader takes a file: the object, or the error.
enum TOutcome { O_Loaded, O_Refused };

// A null object and a BObj exception both count as a refusal. An exception of another type isn't
// caught here and fails the test.
TOutcome hostLoad(const std::string& path)
{
    try {
        return Host::LoadObjectFile(path) != nullptr ? O_Loaded : O_Refused;
    } catch(const BObj::CException&) {
        return O_Refused;
    }
}

// The reader of earlier hosts: the archive's object, whatever follows it.
TOutcome archiveLoad(const std::string& path)
{
    try {
        BObj::CFile file(BObj::CUnicodeString(BObj::Utf8ToUtf16(path)), BObj::CFile::ModeRead);
        BObj::CArchive archive(file, BObj::CArchive::Loading);
        // One object is read and the file's end is never looked for, so bytes after the object
        // make no difference to this reader.
        return archive.ReadObject() != nullptr ? O_Loaded : O_Refused;
    } catch(const BObj::CException&) {
        return O_Refused;
    }
}

struct CKind {
    const char* Name;
    CPtr<BObj::IObject> Object;
};

// The backbones are saved once for the whole suite, because both tests build the classifier model
// through kinds(). The temporary folder is an ordinary member, so each test has its own.
class HostPatternFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        models = new TestSupport::CModelFolder("host-pattern-backbones");
        for(const Image::TCnnBackbone backbone : {Image::CB_FastConvNet, Image::CB_ResNet50Compressed,
                                                  Image::CB_ResNet18}) {
            ClassifiersTest::SaveBackbone(*models, backbone);
        }
    }
    static void TearDownTestSuite()
    {
        // Deleted here and not at program exit, and reset so that a repeated run of the suite
        // starts from null again.
        delete models;
        models = nullptr;
    }

    // Builds the objects anew at each call, including the training of the classifier, so a test
    // calls it once and loops over the result.
    static std::vector<CKind> kinds();

    const TestSupport::CTempFolder temp{"host-pattern-files"};

private:
    static TestSupport::CModelFolder* models;
};

TestSupport::CModelFolder* HostPatternFiles::models = nullptr;

CPtr<BObj::IObject> officialDocumentPattern()
{
    // The features are extracted with the same feature type that the pattern is created with; the
    // two must be changed together.
    BObj::CArray<CFeaturePointWithDescriptor> features;
    Image::ExtractOfficialDocumentFeatures(LogosTest::ToImage(LogosTest::RenderDocumentTemplate()).Ptr(), 60,
                                           Image::OfficialDocumentSIFTFeatures, features);
    const CPtr<Image::COfficialDocumentPatternImpl> pattern(
        new Image::COfficialDocumentPatternImpl(Image::OfficialDocumentSIFTFeatures, 900, 640));
    pattern->SetFeatures(features);
    return pattern.Ptr();
}

CPtr<BObj::IObject> pageLayoutPattern()
{
    const CPtr<Image::CThumbnailImageClassifierPattern> pattern(
        new Image::CThumbnailImageClassifierPattern(Image::CThumbnailParams{}));
    // The processor gets default settings just as the pattern above does, so the thumbnails are
    // built the way the pattern expects them.
    const Image::CThumbnailImageProcessor processor({});
    int classId = 1;
    // Two classes with one thumbnail each: the letter page gets id 1 and the table page id 2.
    for(const ThumbnailTests::TLayout layout : {ThumbnailTests::L_Letter, ThumbnailTests::L_Table}) {
        auto* entry = new Image::CThumbnailClassEntry;
        entry->ClassId = classId++;
        entry->Thumbnails.Add(processor.BuildThumbnail(ThumbnailTests::LayoutPage(layout, 0).Ptr()));
        pattern->GetClasses().Add(entry);
    }
    return pattern.Ptr();
}

CPtr<BObj::IObject> classifierModel()
{
    const auto params = BObj::CreateObject<Image::CImageClassifierModelWithCnnFeaturesTrainerParams>(
        Image::ImageClassifierWithCnnFeaturesTrainerParamsClassName);
    // Each class gets four images below, one per variant, so the minimum of 2 is met with room to
    // spare.
    params->SetMinSamplesPerClass(2);
    const auto trainer = BObj::CreateObject<Image::CImageClassifierModelWithCnnFeaturesTrainer>(
        Image::ImageClassifierWithCnnFeaturesTrainerClassName);
    trainer->SetParams(params.Ptr());
    const ClassifiersTest::TPageKind pageKinds[] = {ClassifiersTest::PK_Centre, ClassifiersTest::PK_Frame};
    for(int variant = 0; variant < 4; ++variant) {
        for(int k = 0; k < 2; ++k) {
            // Centre pages go in as class 10 and frame pages as class 11, alternating, 8 images in
            // all.
            trainer->AddImage(ClassifiersTest::KindPage(pageKinds[k], variant).Ptr(), 10 + k);
        }
    }
    return trainer->Train().Ptr();
}

std::vector<CKind> HostPatternFiles::kinds()
{
    return {
        {"official-document pattern", officialDocumentPattern()},
        {"logo pattern",
         TestSupport::MakeLogoPattern(TestSupport::MakeLogoImage().Ptr(), Image::LogoFeatureTypeBrisk, u"Emblem").Ptr()},
        {"page-layout pattern", pageLayoutPattern()},
        {"classifier model", classifierModel()},
    };
}

TEST_F(HostPatternFiles, EveryDamagedCopyOfAWrittenFileIsRefused)
{
    int copies = 0;
    int plainCopies = 0;
    int loadedBefore = 0;
    int plainLoadedNow = 0;
    for(const CKind& kind : kinds()) {
        SCOPED_TRACE(kind.Name);
        const std::string checkedPath = temp.Path("checked.file");
        const std::string plainPath = temp.Path("plain.file");
        // The two savers write the same object in the two forms: SaveObjectFile with the trailer,
        // SaveModelFile without it.
        Host::SaveObjectFile(*kind.Object, checkedPath);
        Host::SaveModelFile(*kind.Object, plainPath);
        const TBytes checked = readBytes(checkedPath);
        const TBytes plain = readBytes(plainPath);
        // The checked form is the plain one and its trailer; both load.
        ASSERT_EQ(checked.size(), plain.size() + BObj::ObjectFileTrailerBytes);
        // Reads plain.size() bytes from both vectors, so the fatal size check above has to come
        // first.
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), checked.begin()));
        EXPECT_EQ(hostLoad(checkedPath), O_Loaded);
        EXPECT_EQ(hostLoad(plainPath), O_Loaded);

        const std::string damagedPath = temp.Path("damaged.file");
        int index = 0;
        // The object's length is passed so that the cut which removes exactly the trailer is left
        // out: what remains would be a good plain file, and the host loads those.
        for(const TBytes& copy : damagedCopies(checked, plain.size())) {
            writeBytes(damagedPath, copy);
            EXPECT_EQ(hostLoad(damagedPath), O_Refused) << "copy " << index;
            ++index;
            ++copies;
        }
        // The same damage to the plain form, read as earlier hosts read it
        // and as the host reads it now.
        int kindLoadedBefore = 0;
        // A plain file has no trailer, so no cut needs sparing. The size less one only keeps the
        // second argument below the file's length.
        for(const TBytes& copy : damagedCopies(plain, plain.size() - 1)) {
            writeBytes(damagedPath, copy);
            ++plainCopies;
            // Both readers' results are counted and printed, not checked, because a changed byte
            // inside a plain object may still leave something readable.
            kindLoadedBefore += archiveLoad(damagedPath) == O_Loaded ? 1 : 0;
            plainLoadedNow += hostLoad(damagedPath) == O_Loaded ? 1 : 0;
        }
        std::printf("%s: %d damaged copies of the plain form loaded by the earlier reader\n", kind.Name,
                    kindLoadedBefore);
        loadedBefore += kindLoadedBefore;
    }
    std::printf("checked form: %d damaged copies, all refused; plain form: %d damaged copies, %d loaded by the "
                "earlier reader, %d by the host now\n",
                copies, plainCopies, loadedBefore, plainLoadedNow);
}

TEST_F(HostPatternFiles, ThePlainFormLoadsButNothingAppendedToIt)
{
    for(const CKind& kind : kinds()) {
        SCOPED_TRACE(kind.Name);
        const std::string path = temp.Path("plain.file");
        Host::SaveModelFile(*kind.Object, path);
        // The bytes are kept in memory because the same path is overwritten with each longer or
        // shorter copy below.
        const TBytes plain = readBytes(path);
        EXPECT_EQ(hostLoad(path), O_Loaded);
        for(const TBytes& junk : {TBytes(1, '\0'), TBytes(7, 'a'), plain}) {
            TBytes longer = plain;
            longer.insert(longer.end(), junk.begin(), junk.end());
            writeBytes(path, longer);
            // The two checks belong together: the earlier reader still gets its object from the
            // same file, so the host's refusal comes from the appended bytes and not from a
            // damaged object.
            EXPECT_EQ(hostLoad(path), O_Refused) << junk.size();
            EXPECT_EQ(archiveLoad(path), O_Loaded) << junk.size();
        }
        // Cut anywhere, it is refused.
        for(const std::size_t length : {std::size_t{0}, plain.size() / 3, plain.size() - 1}) {
            writeBytes(path, TBytes(plain.begin(), plain.begin() + static_cast<long>(length)));
            EXPECT_EQ(hostLoad(path), O_Refused) << length;
        }
    }
}

} // namespace
