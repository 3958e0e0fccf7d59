#include "iddocs/IDReaderContext.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include <gtest/gtest.h>

namespace {

using namespace Image::IDReader;
using TestSupport::InternalErrorSource;

BObj::CPtr<CPageContext> makePage(int left)
{
    const Image::CPageLocation location{{{left, 0}, {left + 10, 0}, {left + 10, 20}, {left, 20}}};
    return BObj::CPtr<CPageContext>(
        new CPageContext(location, nullptr, TestSupport::MakeGrayImage(10, 20, [](int, int) { return 0; }).Ptr(), nullptr));
}

TEST(IDReaderContextTest, ContextAnswersNullUntilItGetsAnImageAndRefusesNull)
{
    BObj::CPtr<CContext> context(new CContext);
    EXPECT_EQ(context->GetImageContext(), nullptr);
    EXPECT_NE(InternalErrorSource([&] { context->SetImageContext(nullptr); }), "");

    const auto image = TestSupport::MakeGrayImage(30, 20, [](int, int) { return 0; });
    BObj::CPtr<CImageContext> first(new CImageContext(image.Ptr()));
    context->SetImageContext(first.Ptr());
    BObj::CPtr<CImageContext> second(new CImageContext(image.Ptr()));
    context->SetImageContext(second.Ptr());
    EXPECT_EQ(context->GetImageContext(), second);
    // The replaced context is released by the context.
    EXPECT_EQ(first->RefCount(), 1);
}

TEST(IDReaderContextTest, PagesKeepTheirOrderAndIndexesAreChecked)
{
    EXPECT_NE(InternalErrorSource([] { CImageContext context(nullptr); }), "");
    const auto image = TestSupport::MakeGrayImage(30, 20, [](int, int) { return 0; });
    BObj::CPtr<CImageContext> context(new CImageContext(image.Ptr()));
    EXPECT_EQ(context->GetImage(), image);
    EXPECT_NE(InternalErrorSource([&] { context->AddPage(nullptr); }), "");
    const auto page0 = makePage(0);
    const auto page1 = makePage(15);
    context->AddPage(page0.Ptr());
    context->AddPage(page1.Ptr());
    ASSERT_EQ(context->GetPagesCount(), 2);
    EXPECT_EQ(context->GetPage(0), page0.Ptr());
    EXPECT_EQ(context->GetPage(1), page1.Ptr());
    EXPECT_EQ(context->GetPage(1)->GetLocation().Corners[0], (BObj::CPoint{15, 0}));
    for(const int index : {-1, 2}) {
        EXPECT_NE(InternalErrorSource([&] { context->GetPage(index); }), "") << index;
    }
}

TEST(IDReaderContextTest, PageContextHoldsWhatItIsGiven)
{
    const auto pageImage = TestSupport::MakeGrayImage(10, 20, [](int, int) { return 0; });
    const auto hypothesis = BObj::CPtr<BObj::IObject>(new CContext);
    const int imageCount = pageImage->RefCount();
    {
        const CPageContext page(Image::CPageLocation{}, hypothesis.Ptr(), pageImage.Ptr(), nullptr);
        EXPECT_EQ(page.GetSourceHypothesis(), hypothesis);
        EXPECT_EQ(page.GetPageImage(), pageImage);
        EXPECT_EQ(page.GetConverter(), nullptr);
        EXPECT_EQ(pageImage->RefCount(), imageCount + 1);
    }
    EXPECT_EQ(pageImage->RefCount(), imageCount);
}

} // namespace
