#include "iddocs/IDReaderResultBuilder.h"
#include "ReaderFixtures.h"
#include "support/ErrorChecks.h"
#include "image/ImageServices.h"
#include <gtest/gtest.h>

namespace {

using namespace Image::IDReader;

BObj::CSize sizeOf(Image::IImage* image)
{
    const BObj::CPtr<Image::IImageInfo> info = image->GetInfo();
    return BObj::CSize(info->GetWidth(), info->GetHeight());
}

int darknessAt(Image::IImage* image, int x, int y)
{
    const BObj::CPtr<Image::IGrayImageReader> reader = BObj::CheckedCast<Image::IGrayImageReader>(image->GetReader());
    const int value = reader->GetLine(y)[x];
    reader->ReleaseLine(y);
    return value;
}

// A source whose left half is white and right half dark (200).
BObj::CPtr<Image::IImage> halfDarkSource()
{
    return TestSupport::MakeGrayImage(1000, 600, [](int x, int) { return x < 500 ? 0 : 200; });
}

TEST(ResultBuilderTest, PagesOfTwoSizesStackAtTheirMeanSize)
{
    EXPECT_EQ(GetCommonPageSize({BObj::CSize(400, 250), BObj::CSize(402, 251)}), BObj::CSize(401, 251));
    EXPECT_EQ(GetCommonPageSize({BObj::CSize(3, 3), BObj::CSize(4, 4), BObj::CSize(4, 4)}), BObj::CSize(4, 4));

    const BObj::CPtr<Image::IImage> source = halfDarkSource();
    const BObj::CPtr<CContext> context = IDDocsTest::MakeContext(
        source.Ptr(), {{BObj::CRect(50, 100, 450, 350), nullptr}, {BObj::CRect(550, 200, 952, 451), nullptr}});
    CResultBuilder builder(context.Ptr());
    builder.AddField(u"Name", {CFPoint(600, 250), CFPoint(700, 250), CFPoint(700, 270), CFPoint(600, 270)}, 0.75);
    const BObj::CPtr<CResult> result = builder.CreateResult(u"passport", 0);
    Image::IImage* stacked = result->GetResultImage().Ptr();
    EXPECT_EQ(sizeOf(stacked), BObj::CSize(401, 502));
    EXPECT_EQ(result->GetSourceImage(), source.Ptr());
    // The white first page takes rows 0 ... 250, the dark second page starts at row 251.
    EXPECT_EQ(darknessAt(stacked, 200, 125), 0);
    EXPECT_EQ(darknessAt(stacked, 200, 250), 0);
    EXPECT_EQ(darknessAt(stacked, 200, 252), 200);
    EXPECT_EQ(darknessAt(stacked, 200, 400), 200);
    // The field on the second page lies in the lower half of the result.
    const BObj::CPtr<Image::IFieldInformation> field = result->GetField(0);
    EXPECT_GT(field->GetResultCorner(0).y, 251.0);
    EXPECT_NEAR(field->GetResultCorner(0).x, 50.0 * 401.0 / 402.0, 1e-6);
}

TEST(ResultBuilderTest, OnePageIsCutAtItsNaturalSize)
{
    const BObj::CPtr<Image::IImage> source = halfDarkSource();
    const BObj::CPtr<CContext> context = IDDocsTest::MakeContext(source.Ptr(), {{BObj::CRect(400, 100, 700, 300), nullptr}});
    CResultBuilder builder(context.Ptr());
    const BObj::CPtr<CResult> result = builder.CreateResult(u"card", 1);
    EXPECT_EQ(sizeOf(result->GetResultImage().Ptr()), BObj::CSize(300, 200));
    EXPECT_EQ(result->GetFieldCount(), 0);
    EXPECT_EQ(result->GetStatus(), 1);
    EXPECT_EQ(darknessAt(result->GetResultImage().Ptr(), 50, 100), 0);
    EXPECT_EQ(darknessAt(result->GetResultImage().Ptr(), 150, 100), 200);
}

TEST(ResultBuilderTest, NeedsAnImageWithPages)
{
    const BObj::CPtr<CContext> empty(new CContext);
    EXPECT_NE(TestSupport::InternalErrorSource([&] { CResultBuilder builder(empty.Ptr()); }), "");
    const BObj::CPtr<Image::IImage> source = halfDarkSource();
    const BObj::CPtr<CContext> noPages = IDDocsTest::MakeContext(source.Ptr(), {});
    EXPECT_NE(TestSupport::InternalErrorSource([&] { CResultBuilder builder(noPages.Ptr()); }), "");
    EXPECT_NE(TestSupport::InternalErrorSource([] { CResultBuilder builder(nullptr); }), "");
}

} // namespace
