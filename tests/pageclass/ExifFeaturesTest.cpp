// The EXIF features of image files: JPEG files with EXIF blocks written by
// libexif and libjpeg, read back through the image layer, and the category
// encoders saved as ".encoder" files into a model folder.
#include "ExifTestFiles.h"
#include "pageclass/ExifFeatures.h"
#include "cnn/BinaryEncoder.h"
#include "support/ErrorChecks.h"
#include "support/ModelFolder.h"
#include "support/TempFolder.h"
#include "support/TestImages.h"
#include "image/ImageServices.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"
#include <gtest/gtest.h>
#include <libexif/exif-data.h>
#include <cstdio> // before jpeglib.h, which needs FILE
#include <jpeglib.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using BObj::BYTE;
using BObj::CPtr;
using BObj::CUnicodeString;
using Image::IImage;
using TestSupport::InternalErrorSource;
using ExifTest::CCameraFiles;
using ExifTest::CTag;
using ExifTest::ExifBlock;
using ExifTest::JpegFile;
using ExifTest::Rational;
using ExifTest::Short;
using ExifTest::Text;
using ExifTest::Undefined;
using ExifTest::TBytes;

BObj::CDynamicBitSet Code(std::initializer_list<int> positions)
{
    BObj::CDynamicBitSet code;
    for(const int position : positions) {
        code.Include(position);
    }
    return code;
}

// The three category encoders in a model folder. File source: 6 positions,
// "1" {1}, "2" {2}, "3" {3}, "65" {4, 5}; scene type: 3 positions, "1" {2};
// make and model: 4 positions, "acmezoom" {1}, "acmezoompro" {2}, "lumièreélan" {3}.
// An unknown category has the code {0}.
class CEncoderFolder {
public:
    static constexpr int FileSourceSize = 6;
    static constexpr int SceneTypeSize = 3;
    static constexpr int MakeModelSize = 4;
    static constexpr int Length = Image::ExifPresenceTagsCount + FileSourceSize + SceneTypeSize + MakeModelSize;

    CEncoderFolder()
    {
        save(0, FileSourceSize, {{u"1", {1}}, {u"2", {2}}, {u"3", {3}}, {u"65", {4, 5}}});
        save(1, SceneTypeSize, {{u"1", {2}}});
        save(2, MakeModelSize, {{u"acmezoom", {1}}, {u"acmezoompro", {2}}, {u"lumi\u00E8re\u00E9lan", {3}}});
    }

    const TestSupport::CModelFolder& Folder() const { return folder; }

private:
    TestSupport::CModelFolder folder{"ia-exif-encoders"};

    void save(int index, int size, std::initializer_list<std::pair<const char16_t*, std::initializer_list<int>>> codes)
    {
        CPtr<VexML::CBinaryEncoder> encoder(new VexML::CBinaryEncoder);
        encoder->SetVectorSize(size);
        for(const auto& [category, positions] : codes) {
            encoder->SetCode(category, Code(positions));
        }
        BObj::CMemoryFile memory;
        {
            BObj::CArchive archive(memory, BObj::CArchive::Storing);
            encoder->Serialize(archive);
        }
        const CUnicodeString path =
            folder.PathOf(BObj::Utf16ToUtf8(Image::CImageAnalysisPatternsManager::ExifEncoderFile(index).View()));
        std::ofstream file(BObj::Utf16ToUtf8(path.View()), std::ios::binary);
        file.write(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<std::streamsize>(memory.GetLength()));
    }
};

std::vector<float> ValuesOf(const VexML::CFloatVector& vector)
{
    return std::vector<float>(vector.GetPtr(), vector.GetPtr() + vector.Size());
}

// The expected vector: the flags of the tag table's positions, then the codes.
std::vector<float> Expected(std::initializer_list<int> flags, std::initializer_list<int> fileSource,
                            std::initializer_list<int> sceneType, std::initializer_list<int> makeModel)
{
    std::vector<float> values(CEncoderFolder::Length, 0.0f);
    for(const int i : flags) {
        values[static_cast<std::size_t>(i)] = 1.0f;
    }
    int at = Image::ExifPresenceTagsCount;
    for(const auto& [code, size] :
        {std::pair{fileSource, CEncoderFolder::FileSourceSize}, std::pair{sceneType, CEncoderFolder::SceneTypeSize},
         std::pair{makeModel, CEncoderFolder::MakeModelSize}}) {
        for(const int position : code) {
            values[static_cast<std::size_t>(at + position)] = 1.0f;
        }
        at += size;
    }
    return values;
}

std::string Category(IImage& image, unsigned short tag)
{
    const CPtr<Image::IMetadataQueryReader> reader = image.GetInfo()->GetMetadataQueryReader();
    return BObj::Utf16ToUtf8(Image::GetExifCategoryString(reader.Ptr(), tag).View());
}

TEST(ExifFeatures, CameraFileGivesItsTagFlagsAndCategoryCodes)
{
    const CEncoderFolder encoders;
    CCameraFiles files;
    // FocalLength, ExposureTime, FNumber, Flash and ExposureMode in the EXIF
    // directory; FocalPlaneXResolution in the main one only; DateTime and
    // Software (not in the table) change nothing.
    const CPtr<IImage> image = files.WithTags({
        Text(EXIF_IFD_0, 271, "Acme"),
        Text(EXIF_IFD_0, 272, "Zoom 5 Pro"),
        Text(EXIF_IFD_0, 306, "2024:05:01 10:20:30"),
        Text(EXIF_IFD_0, 305, "Editor 2.1"),
        Rational(EXIF_IFD_0, 41486, 4000, 1),
        Rational(EXIF_IFD_EXIF, 37386, 50, 10),
        Rational(EXIF_IFD_EXIF, 33434, 1, 125),
        Rational(EXIF_IFD_EXIF, 33437, 28, 10),
        Short(EXIF_IFD_EXIF, 37385, 16),
        Short(EXIF_IFD_EXIF, 41986, 0),
        Undefined(41728, {3}),
        Undefined(41729, {1}),
    });
    EXPECT_EQ(ValuesOf(Image::ExtractExifFeatures(image.Ptr())), Expected({0, 4, 5, 12, 16, 18}, {3}, {2}, {2}));
    EXPECT_TRUE(Image::IsDigitalCameraFile(image.Ptr()));
}

TEST(ExifFeatures, FilesWithoutExifGiveZeros)
{
    const CEncoderFolder encoders;
    CCameraFiles files;
    const CPtr<IImage> plainJpeg = files.Load(JpegFile({}));
    // A block whose main directory has a tag outside the tables only.
    const CPtr<IImage> onlyDate = files.WithTags({Text(EXIF_IFD_0, 306, "2024:05:01 10:20:30")});
    const CPtr<IImage> drawn = TestSupport::MakeGrayImage(8, 8, [](int x, int y) { return x * y; });
    for(const CPtr<IImage>& image : {plainJpeg, onlyDate, drawn}) {
        EXPECT_EQ(ValuesOf(Image::ExtractExifFeatures(image.Ptr())), Expected({}, {}, {}, {}));
        EXPECT_FALSE(Image::IsDigitalCameraFile(image.Ptr()));
    }
}

TEST(ExifFeatures, FileSourceAndSceneTypeReadTheirFirstByte)
{
    CCameraFiles files;
    const struct {
        TBytes Stored;
        std::string Category;
        bool DigitalCamera;
    } cases[] = {
        {{3}, "3", true},     {{'3'}, "3", true},   {{0x41}, "65", false}, {{'0'}, "0", false},
        {{'4'}, "52", false}, {{2, 3}, "2", false}, {{0}, "0", false},     {{0xFF}, "255", false},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.Category);
        const CPtr<IImage> image = files.WithTags({Undefined(41728, c.Stored), Undefined(41729, c.Stored)});
        EXPECT_EQ(Category(*image, Image::ExifFileSourceTag), c.Category);
        EXPECT_EQ(Category(*image, Image::ExifSceneTypeTag), c.Category);
        EXPECT_EQ(Image::IsDigitalCameraFile(image.Ptr()), c.DigitalCamera);
    }
    // Only the EXIF directory counts: the tag in the main directory is not a file source.
    const CPtr<IImage> misplaced = files.WithTags({{EXIF_IFD_0, 41728, EXIF_FORMAT_UNDEFINED, 1, {3}}});
    EXPECT_EQ(Category(*misplaced, Image::ExifFileSourceTag), "");
    EXPECT_FALSE(Image::IsDigitalCameraFile(misplaced.Ptr()));
}

TEST(ExifFeatures, MakeAndModelJoinTheirLettersLowerCased)
{
    CCameraFiles files;
    const struct {
        const char* Make;  // null: no make tag
        const char* Model; // null: no model tag
        std::string Category;
    } cases[] = {
        {"Acme", "Zoom 5", "acmezoom"},
        {"Acme", "Acme Zoom 5", "acmezoom"},
        {"Acme", "Zoom 5 Pro", "acmezoompro"},
        {"ACME Corp.", "acme corp. X-1", "acmecorpx"},
        {"Acme", "", ""},
        {"Acme", nullptr, ""},
        {nullptr, "Zoom 5 Pro", "zoompro"},
        {"123", "Zoom", "zoom"},
        // Latin-1 bytes of the file's texts are letters too, and lower-cased.
        {"LUMI\xC8RE", "\xC9lan 2", "lumi\xC3\xA8re\xC3\xA9lan"},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Make ? c.Make : "-") + " / " + (c.Model ? c.Model : "-"));
        std::vector<CTag> tags;
        if(c.Make != nullptr) {
            tags.push_back(Text(EXIF_IFD_0, 271, c.Make));
        }
        if(c.Model != nullptr) {
            tags.push_back(Text(EXIF_IFD_0, 272, c.Model));
        }
        EXPECT_EQ(Category(*files.WithTags(tags), Image::ExifMakeTag), c.Category);
    }
    // The make and the model of the EXIF directory are not the camera's.
    const CPtr<IImage> misplaced = files.WithTags({Text(EXIF_IFD_EXIF, 271, "Acme"), Text(EXIF_IFD_EXIF, 272, "Zoom")});
    EXPECT_EQ(Category(*misplaced, Image::ExifMakeTag), "");
}

TEST(ExifFeatures, CategoriesUnknownToTheEncodersGetTheDefaultCode)
{
    const CEncoderFolder encoders;
    CCameraFiles files;
    const CPtr<IImage> image = files.WithTags({Text(EXIF_IFD_0, 271, "Lumi\xE8re"), Text(EXIF_IFD_0, 272, "\xC9LAN"),
                                               Undefined(41728, {0x41}), Undefined(41729, {'2'})});
    // The file source "65" and the camera "lumièreélan" are known, the scene type "2" is not.
    EXPECT_EQ(ValuesOf(Image::ExtractExifFeatures(image.Ptr())), Expected({}, {4, 5}, {0}, {3}));
    const CPtr<IImage> other = files.WithTags({Text(EXIF_IFD_0, 272, "Omega")});
    EXPECT_EQ(ValuesOf(Image::ExtractExifFeatures(other.Ptr())), Expected({}, {}, {}, {0}));
}

// A value of another metadata reader, holding any UTF-16 text.
class CTextValue : public Image::IMetadataValue {
public:
    explicit CTextValue(std::u16string text) : text(std::move(text)) {}
    CUnicodeString GetText() const override { return CUnicodeString(text); }
    void GetBytes(BObj::CArray<BYTE>& bytes) const override { bytes.DeleteAll(); }

private:
    std::u16string text;
};

TEST(ExifFeatures, TextsKeepUnicodeLettersOnly)
{
    const struct {
        std::u16string Text;
        std::u16string Cleaned;
    } cases[] = {
        {u"Zoom 5 Pro", u"zoompro"},
        {u"\u0417\u0415\u041D\u0418\u0422-3", u"\u0437\u0435\u043D\u0438\u0442"}, // Cyrillic letters, lower-cased
        {u"\u03A9mega \u0663\u0664", u"\u03C9mega"},                              // Arabic-Indic digits go
        {u"\U00010400x", u"\U00010428x"}, // a letter beyond 16 bits, as its pair, lower-cased
        {u"a\U0001F600b", u"ab"},         // a pair that is no letter goes whole
        {std::u16string(u"a") + char16_t(0xD801) + u"b" + char16_t(0xDC00), u"ab"}, // lone surrogates go
        {u"\u65E5\u672C", u"\u65E5\u672C"},                                         // letters without case stay
        {u"", u""},
        {u"12 - 34", u""},
    };
    for(const auto& c : cases) {
        const CTextValue value(c.Text);
        EXPECT_EQ(std::u16string(Image::GetExifText(&value).View()), c.Cleaned) << BObj::Utf16ToUtf8(c.Text);
    }
    EXPECT_TRUE(Image::GetExifText(nullptr).View().empty());
}

TEST(ExifFeatures, DamagedBlocksGiveWhatCanBeReadAndNeverFail)
{
    const CEncoderFolder encoders;
    CCameraFiles files;
    const TBytes whole = ExifBlock({Text(EXIF_IFD_0, 271, "Acme"), Text(EXIF_IFD_0, 272, "Zoom 5"),
                                    Rational(EXIF_IFD_EXIF, 37386, 50, 10), Undefined(41728, {3})});
    TBytes header(whole.begin(), whole.begin() + 10);
    TBytes halved(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
    TBytes garbage = {'E', 'x', 'i', 'f', 0, 0};
    for(int i = 0; i < 200; ++i) {
        garbage.push_back(static_cast<BYTE>(i * 37 + 11));
    }
    // Every directory entry count set to the largest value.
    TBytes counts = whole;
    counts[6 + 8] = 0xFF;
    counts[6 + 9] = 0xFF;
    for(const TBytes& block : {header, halved, garbage, counts}) {
        CPtr<IImage> image;
        ASSERT_NO_THROW(image = files.Load(JpegFile(block)));
        std::vector<float> values;
        ASSERT_NO_THROW(values = ValuesOf(Image::ExtractExifFeatures(image.Ptr())));
        ASSERT_EQ(values.size(), static_cast<std::size_t>(CEncoderFolder::Length));
        for(const float value : values) {
            EXPECT_TRUE(value == 0.0f || value == 1.0f);
        }
        EXPECT_NO_THROW(Image::IsDigitalCameraFile(image.Ptr()));
    }
    EXPECT_EQ(ValuesOf(Image::ExtractExifFeatures(files.Load(JpegFile(header)).Ptr())), Expected({}, {}, {}, {}));
}

TEST(ExifFeatures, BrokenPreconditionsAndMissingEncoders)
{
    CCameraFiles files;
    const CPtr<IImage> image = files.WithTags({Undefined(41728, {3})});
    {
        const CEncoderFolder encoders;
        EXPECT_FALSE(InternalErrorSource([] { Image::ExtractExifFeatures(nullptr); }).empty());
    }
    EXPECT_FALSE(InternalErrorSource([] { Image::IsDigitalCameraFile(nullptr); }).empty());
    const CPtr<Image::IMetadataQueryReader> reader = image->GetInfo()->GetMetadataQueryReader();
    for(const unsigned short tag : {Image::ExifModelTag, static_cast<unsigned short>(37386)}) {
        EXPECT_FALSE(InternalErrorSource([&] { Image::GetExifCategoryString(reader.Ptr(), tag); }).empty()) << tag;
    }
    EXPECT_TRUE(Image::GetExifCategoryString(nullptr, Image::ExifFileSourceTag).View().empty());
    // Without the encoder files the patterns manager's error passes through.
    const TestSupport::CModelFolder empty("ia-exif-none");
    EXPECT_THROW(Image::ExtractExifFeatures(image.Ptr()), BObj::CFileException);
}

} // namespace
