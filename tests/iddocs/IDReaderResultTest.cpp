#include "iddocs/IDReaderResult.h"
#include "iddocs/IDReaderHelpers.h"
#include "ReaderFixtures.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"
#include <gtest/gtest.h>

namespace {

using namespace Image::IDReader;

BObj::CSize sizeOf(Image::IImage* image)
{
    const BObj::CPtr<Image::IImageInfo> info = image->GetInfo();
    return BObj::CSize(info->GetWidth(), info->GetHeight());
}

// A gray source image and a result whose result image is its window
// (20, 10) ... (220, 110), converted by a window converter.
struct CResultFixture {
    BObj::CPtr<Image::IImage> Source = TestSupport::MakeGrayImage(400, 300, [](int x, int y) { return (x + y) % 256; });
    BObj::CPtr<Image::IImage> ResultImage = TestSupport::MakeGrayImage(200, 100, [](int, int) { return 0; });
    BObj::CPtr<CImageInformation> Information;

    CResultFixture()
    {
        const BObj::CPtr<Image::ICoordinatesConvertersCreator> creator =
            BObj::CreateObject<Image::ICoordinatesConvertersCreator>(u"Image.CoordinatesConvertersCreator");
        const BObj::CPtr<Image::ICoordinatesConverter> window =
            creator->CreateWindowConverter(BObj::CSize(400, 300), BObj::CRect(20, 10, 220, 110));
        Information = new CImageInformation(Source.Ptr(), ResultImage.Ptr(), window.Ptr());
    }

    BObj::CPtr<CResult> Result(const std::vector<std::pair<const char16_t*, CFloatQuadrangle>>& fields, int status = 0)
    {
        BObj::CArray<BObj::CPtr<Image::IFieldInformation>> infos;
        double confidence = 0.5;
        for(const auto& [name, corners] : fields) {
            infos.Add(BObj::CPtr<Image::IFieldInformation>(
                new CFieldInformation(name, corners, Information.Ptr(), confidence)));
            confidence += 0.25;
        }
        return BObj::CPtr<CResult>(new CResult(u"card", Information.Ptr(), infos, status));
    }
};

std::vector<BObj::BYTE> stored(const CResult& result)
{
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        result.Store(archive);
    }
    return std::vector<BObj::BYTE>(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

BObj::CPtr<CResult> loaded(const std::vector<BObj::BYTE>& bytes, Image::IImage* source, Image::IImage* resultImage)
{
    BObj::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    return LoadResult(archive, source, resultImage);
}

const CFloatQuadrangle Name{CFPoint(30.5, 20.0), CFPoint(130.0, 20.0), CFPoint(130.0, 40.25), CFPoint(30.5, 40.25)};
const CFloatQuadrangle Date{CFPoint(40.0, 60.0), CFPoint(90.0, 62.0), CFPoint(90.0, 80.0), CFPoint(40.0, 78.0)};

TEST(IDReaderResultTest, StoresAndReloadsItsFields)
{
    CResultFixture fixture;
    for(const auto& fields : {std::vector<std::pair<const char16_t*, CFloatQuadrangle>>{},
             std::vector<std::pair<const char16_t*, CFloatQuadrangle>>{{u"Name", Name}, {u"Date", Date}}}) {
        const BObj::CPtr<CResult> result = fixture.Result(fields, 1);
        const BObj::CPtr<CResult> back = loaded(stored(*result), fixture.Source.Ptr(), fixture.ResultImage.Ptr());
        EXPECT_EQ(back->GetDocumentName(), BObj::CUnicodeString(u"card"));
        EXPECT_EQ(back->GetStatus(), 1);
        ASSERT_EQ(back->GetFieldCount(), static_cast<int>(fields.size()));
        for(int i = 0; i < back->GetFieldCount(); ++i) {
            const BObj::CPtr<Image::IFieldInformation> field = back->GetField(i);
            EXPECT_EQ(field->GetName(), BObj::CUnicodeString(fields[i].first));
            EXPECT_EQ(field->GetConfidence(), 0.5 + 0.25 * i);
            for(int corner = 0; corner < 4; ++corner) {
                EXPECT_EQ(field->GetCorner(corner), fields[i].second[corner]);
            }
            EXPECT_EQ(field->GetRegion()->GetBoundingRect(), result->GetField(i)->GetRegion()->GetBoundingRect());
        }
        EXPECT_EQ(back->GetResultImage(), fixture.ResultImage.Ptr());
        EXPECT_EQ(back->GetSourceImage(), fixture.Source.Ptr());
    }
}

TEST(IDReaderResultTest, StoredDataThatDoesNotFitTheImagesIsBadArchive)
{
    CResultFixture fixture;
    const std::vector<BObj::BYTE> bytes = stored(*fixture.Result({{u"Name", Name}}, 2));
    const BObj::CPtr<Image::IImage> otherSize = TestSupport::MakeGrayImage(201, 100, [](int, int) { return 0; });
    EXPECT_EQ(TestSupport::CheckErrorId([&] { loaded(bytes, fixture.Source.Ptr(), otherSize.Ptr()); }),
        "ERR_BAD_ARCHIVE");
    EXPECT_EQ(TestSupport::CheckErrorId([&] { loaded(bytes, otherSize.Ptr(), fixture.ResultImage.Ptr()); }),
        "ERR_BAD_ARCHIVE");
    // The status is the small value right before the field count 1, after the name "card".
    std::vector<BObj::BYTE> badStatus = bytes;
    const std::size_t statusAt = bytes.size() - (1 + 1 + 1 + 2 * 4 + 8 + 64) - 1;
    ASSERT_EQ(badStatus[statusAt], 2);
    badStatus[statusAt] = 3;
    EXPECT_EQ(TestSupport::CheckErrorId([&] { loaded(badStatus, fixture.Source.Ptr(), fixture.ResultImage.Ptr()); }),
        "ERR_BAD_ARCHIVE");
    for(std::size_t cut = 0; cut < bytes.size(); cut += 7) {
        const std::vector<BObj::BYTE> shortened(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(TestSupport::CheckErrorId([&] { loaded(shortened, fixture.Source.Ptr(), fixture.ResultImage.Ptr()); }),
            "ERR_BAD_ARCHIVE")
            << cut;
    }
}

TEST(IDReaderResultTest, CutsKeepTheQuadrangleProportion)
{
    CResultFixture fixture;
    const BObj::CPtr<CResult> result = fixture.Result({});
    // Mean sides 300 (top and bottom) and 150 (left and right).
    const BObj::CPoint corners[] = {{50, 50}, {350, 50}, {350, 200}, {50, 200}};
    struct CCase {
        int Height;
        BObj::CSize Expected;
    };
    for(const CCase& c : {CCase{100, {200, 100}}, CCase{-1, {300, 150}}, CCase{1, {2, 1}}}) {
        BObj::CPtr<Image::IImage> cut;
        result->CutImage(cut, corners, c.Height, nullptr);
        EXPECT_EQ(sizeOf(cut.Ptr()), c.Expected) << c.Height;
    }
    BObj::CPtr<Image::IImage> cut;
    for(const int height : {0, -2}) {
        EXPECT_NE(TestSupport::InternalErrorSource([&] { result->CutImage(cut, corners, height, nullptr); }), "");
    }
    // In result-image coordinates the window's origin moves the cut; the cut is taken from the source.
    const BObj::CPoint resultCorners[] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}};
    const BObj::CPtr<Image::ICompoundCoordinatesConverter> converter =
        BObj::CreateObject<Image::ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
    result->CutResultImageArea(cut, resultCorners, -1, converter.Ptr());
    EXPECT_EQ(sizeOf(cut.Ptr()), BObj::CSize(100, 50));
    double x = 0.0;
    double y = 0.0;
    converter->ConvertFloatPointBack(x, y);
    EXPECT_NEAR(x, 20.0, 1e-6);
    EXPECT_NEAR(y, 10.0, 1e-6);
}

TEST(IDReaderResultTest, FieldCornersAndTheirCuts)
{
    CResultFixture fixture;
    const BObj::CPtr<CResult> result = fixture.Result({{u"Name", Name}});
    const BObj::CPtr<Image::IFieldInformation> field = result->GetField(0);
    EXPECT_EQ(field->GetRoundedCorner(0), BObj::CPoint(31, 20)); // halves away from zero
    EXPECT_EQ(field->GetRoundedCorner(2), BObj::CPoint(130, 40));
    const CFPoint inResult = field->GetResultCorner(0);
    EXPECT_NEAR(inResult.x, 10.5, 1e-9);
    EXPECT_NEAR(inResult.y, 10.0, 1e-9);
    EXPECT_EQ(field->GetRoundedResultCorner(0), BObj::CPoint(11, 10));
    EXPECT_EQ(field->GetRegion()->GetBoundingRect().left, 31);
    BObj::CPtr<Image::IImage> cut;
    field->CutImage(cut, -1, nullptr);
    EXPECT_EQ(sizeOf(cut.Ptr()), BObj::CSize(100, 20)); // 99.5 and 20.25 rounded
    field->CutImage(cut, 40, nullptr);
    EXPECT_EQ(sizeOf(cut.Ptr()), BObj::CSize(197, 40)); // 40 * 99.5 / 20.25
    EXPECT_NE(TestSupport::InternalErrorSource([&] { field->CutImage(cut, 0, nullptr); }), "");
    EXPECT_NE(TestSupport::InternalErrorSource([&] { result->GetField(1); }), "");
}

TEST(IDReaderHelpersTest, DegenerateQuadrangles)
{
    // A mean height that rounds to 0 counts as 1 in the width for a height.
    EXPECT_EQ(GetCutSizeForHeight(300.0, 0.4, 50), BObj::CSize(15000, 50));
    EXPECT_EQ(GetCutSizeForHeight(0.2, 10.0, 5), BObj::CSize(1, 5));
    const BObj::CPtr<Image::IImage> image = TestSupport::MakeGrayImage(50, 50, [](int, int) { return 0; });
    const CFloatQuadrangle flat{CFPoint(10, 10), CFPoint(40, 10), CFPoint(40, 10.4), CFPoint(10, 10.4)};
    BObj::CPtr<Image::IImage> cut;
    EXPECT_NE(TestSupport::InternalErrorSource([&] { CutQuadrangleNaturalSize(cut, image.Ptr(), nullptr, flat); }), "");
    // Top 4, bottom 4.12; left 2, right 3 (the mean 2.5 rounds to 3).
    EXPECT_EQ(GetQuadrangleSize(CIntegerQuadrangle{BObj::CPoint(0, 0), BObj::CPoint(4, 0), BObj::CPoint(4, 3),
                  BObj::CPoint(0, 2)}),
        BObj::CSize(4, 3));
}

TEST(IDReaderHelpersTest, ClassNames)
{
    const BObj::CPtr<CDocumentModel> model = IDDocsTest::MakeModel({{u"Name"}, {u"Date"}});
    const BObj::CPtr<CDocumentModel> other = IDDocsTest::MakeModel({{u"Surname"}});
    EXPECT_EQ(GetClassName(0, model.Ptr()), BObj::CUnicodeString(u"NotField"));
    EXPECT_EQ(GetClassName(1, model.Ptr()), BObj::CUnicodeString(u"Combined"));
    EXPECT_EQ(GetClassName(1, other.Ptr()), BObj::CUnicodeString(u"Combined"));
    EXPECT_EQ(GetClassName(2, model.Ptr()), BObj::CUnicodeString(u"Name"));
    EXPECT_EQ(GetClassName(3, model.Ptr()), BObj::CUnicodeString(u"Date"));
    for(const int classIndex : {-1, 4}) {
        EXPECT_NE(TestSupport::InternalErrorSource([&] { GetClassName(classIndex, model.Ptr()); }), "");
    }
    EXPECT_NE(TestSupport::InternalErrorSource([] { GetClassName(0, nullptr); }), "");
}

} // namespace
