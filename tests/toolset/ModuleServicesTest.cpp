// Image access and module service accessors.
#include "ToolsetTestSupport.h"
#include "toolset/ImageAccess.h"
#include "brioobj/Errors.h"
#include "brioobj/Memory.h"

namespace {

using namespace ToolsetTest;
using Image::IImage;

TEST(ImageAccess, ReadersOfTheRightKindOnly)
{
    CPtr<IImage> color;
    Services()->CreateColorImage(color, 3, 2, 0, 0);
    EXPECT_THROW(Image::GetGrayImageReader(color.Ptr()), BObj::CInternalError);
    EXPECT_THROW(Image::GetGrayImageWriter(color.Ptr()), BObj::CInternalError);
    EXPECT_THROW(Image::CastToGrayImageReader(nullptr), BObj::CInternalError);
    CPtr<Image::IRGBImageReader> reader = Image::GetRGBImageReader(color.Ptr());
    // Drops the test's own reference, which leaves the reader as the holder of the image.
    color.Release();
    // The reader alone keeps the image alive.
    EXPECT_EQ(reader->GetLine(1)[8], 255);
    reader->ReleaseLine(1);

    const CPtr<IImage> gray = MakeGrayImage(2, 1, {4, 9});
    EXPECT_EQ(Image::GetGrayImageReader(gray.Ptr())->GetLine(0)[1], 9);
}

TEST(ModuleServices, AlgorithmsRunTheirTransformer)
{
    const CPtr<IImage> gray = MakeGrayImage(4, 2, {0, 100, 200, 255, 0, 0, 130, 127}, 300);
    CPtr<IImage> result;
    Image::StretchImageToSize(result, gray.Ptr(), BObj::CSize(8, 3), 0, 0, 0, nullptr);
    EXPECT_EQ(result->GetInfo()->GetWidth(), 8);
    EXPECT_EQ(result->GetInfo()->GetHeight(), 3);
    // The width doubles from 4 to 8 pixels, and the horizontal resolution follows it from 300 to
    // 600, which keeps the physical width.
    EXPECT_EQ(result->GetInfo()->GetHorizontalResolution(), 600);

    Image::ConvertToRLEImage(result, gray.Ptr(), 127, nullptr);
    // A pixel becomes black when its value is above the threshold: 130 does, while 127, equal to
    // it, stays white.
    EXPECT_EQ(RowsOf(*result), (std::vector<std::string>{"..##", "..#."}));

    // A name that gives no image transformer leaves the result as it was.
    const CPtr<IImage> before = result;
    // The first name belongs to a class of another kind and the second to none. CreateAlgorithm
    // stands outside the expected throw, so it must return quietly and the failure appears when
    // the algorithm is applied.
    for(const char16_t* name : {u"Image.Region", u"No.Such.Class"}) {
        CPtr<Image::IAlgorithm> algorithm;
        Image::CreateAlgorithm(algorithm, name, nullptr);
        EXPECT_THROW(Image::ApplyAlgorithm(result, gray.Ptr(), algorithm.Ptr(), nullptr), BObj::CInternalError);
        EXPECT_EQ(result.Ptr(), before.Ptr());
    }
}

TEST(ModuleServices, ResolutionsIndexesAndMemoryManager)
{
    CPtr<IImage> image;
    Services()->CreateGrayImageWithResolution(image, 2, 2, 300, 300, 0, 0);
    EXPECT_EQ(Image::GetImageResolution(*image->GetInfo()), 300);
    Services()->CreateGrayImageWithResolution(image, 2, 2, 300, 150, 0, 0);
    // A single resolution can be given just when both directions agree; 300 by 150 is refused.
    EXPECT_THROW(Image::GetImageResolution(*image->GetInfo()), BObj::CInternalError);

    BObj::CArray<int> indexes;
    // The old element shows that CreateIndexArray replaces the contents and does not append to
    // them.
    indexes.Add(7);
    Zentrope::CreateIndexArray(0, indexes);
    EXPECT_TRUE(indexes.IsEmpty());
    Zentrope::CreateIndexArray(4, indexes);
    EXPECT_EQ(indexes, (BObj::CArray<int>{0, 1, 2, 3}));
    EXPECT_THROW(Zentrope::CreateIndexArray(-1, indexes), BObj::CInternalError);

    BObj::IMemoryManager* manager = Image::GetThirdPartyMemoryManager();
    ASSERT_NE(manager, nullptr);
    void* block = nullptr;
    {
        // Allocations go to the given manager while the switcher lives. The block is freed after
        // that scope, so doFree has to work when this manager is no longer the current one.
        BObj::CMemoryManagerSwitcher switcher(manager);
        block = BObj::doAlloc(64);
    }
    BObj::doFree(block);

    CPtr<Image::IImageServices> services;
    EXPECT_THROW(Image::CreateImageServicesObject(services, u"Image.Region"), BObj::CInternalError);
}

} // namespace
