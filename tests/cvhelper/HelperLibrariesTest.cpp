// The OpenCV helper library as the image layer's "Image.ThirdPartyLibraries"
// loads it: by id 3 from beside the layer, once per process, with the
// create and release exports of every object kind.
#include "cvhelper/Exports.h"
#include "image/Services.h"
#include "brioobj/Dll.h"
#include "brioobj/Factory.h"
#include "brioobj/FileSystem.h"
#include <gtest/gtest.h>
#include <array>
#include <string>
#include <vector>

namespace {

using BObj::CPtr;

CPtr<Image::ThirdParty::ILibraries> Libraries()
{
    return BObj::CreateObject<Image::ThirdParty::ILibraries>(u"Image.ThirdPartyLibraries");
}

TEST(HelperLibraries, OpenCvHelperByIdThree)
{
    // The holder returned by Libraries() is a temporary that is gone after this statement, yet the
    // pointer is used further on. The library therefore has to outlive the object that handed it
    // out.
    BObj::CDll* library = Libraries()->GetLibrary(3);
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(library->IsLoaded());
    EXPECT_TRUE(Libraries()->IsLibraryAvailable(3));
    // Kept by the layer: every request gives the same loaded library.
    EXPECT_EQ(Libraries()->GetLibrary(3), library);
    // The path the library object records is compared with the one the system reports for the
    // loaded module, both put through the same conversion so that spelling differences don't
    // matter.
    EXPECT_EQ(BObj::FileSystem::GetDrivePath(library->Path()),
              BObj::FileSystem::GetDrivePath(BObj::FileSystem::GetModuleFileNameW(library->Handle())));
    EXPECT_EQ(Libraries()->GetLibrariesCount(), 1);
}

TEST(HelperLibraries, UnknownIdsHaveNoLibrary)
{
    // The ids include both neighbours of 3, zero, a negative and a large one. An unknown id gives
    // null and must not throw.
    for(const int id : {-1, 0, 1, 2, 4, 1000}) {
        EXPECT_EQ(Libraries()->GetLibrary(id), nullptr) << id;
        EXPECT_FALSE(Libraries()->IsLibraryAvailable(id)) << id;
    }
}

// The export names and function types both come from CExports<T>, so one body serves every kind. A
// failed ASSERT returns from this helper only, and the caller goes on to the remaining kinds.
template<class T>
void CreateAndRelease(const BObj::CDll& library)
{
    using TExports = cvHelper::CExports<T>;
    // GetProcAddress knows nothing of the signature, and the compiler can't check this cast: the
    // types in CExports must match what the library really exports.
    const auto create = reinterpret_cast<typename TExports::CCreate>(library.GetProcAddress(TExports::Create));
    const auto release = reinterpret_cast<typename TExports::CRelease>(library.GetProcAddress(TExports::Release));
    ASSERT_NE(create, nullptr) << TExports::Create;
    ASSERT_NE(release, nullptr) << TExports::Release;
    T* object = create();
    EXPECT_NE(object, nullptr) << TExports::Create;
    release(object);
    // Releasing null must do nothing, as with `delete`.
    release(nullptr);
}

TEST(HelperLibraries, EveryKindHasItsExports)
{
    const BObj::CDll* library = Libraries()->GetLibrary(3);
    ASSERT_NE(library, nullptr);
    CreateAndRelease<cvHelper::IBRISKFeaturePointsDetector>(*library);
    CreateAndRelease<cvHelper::IORBFeaturePointsExtractor>(*library);
    CreateAndRelease<cvHelper::IKAZEFeaturePointsDetector>(*library);
    CreateAndRelease<cvHelper::IAKAZEFeaturePointsDetector>(*library);
    CreateAndRelease<cvHelper::ISIFTFeaturePointsExtractor>(*library);
    CreateAndRelease<cvHelper::ICascadeClassifier>(*library);
    CreateAndRelease<cvHelper::ICvColorConverter>(*library);
    CreateAndRelease<cvHelper::IFeaturesMatcher>(*library);
    CreateAndRelease<cvHelper::IBinaryFeaturesMatcher>(*library);
}

// The converter's modes over red, green, blue pixels: 0 is OpenCV's 8-bit
// L*a*b* (L scaled to 0..255, a and b offset by 128), 4 its HSV over the
// full byte range (hue 0..255 for the whole circle).
TEST(HelperLibraries, ColourModesZeroAndFourAreLabAndFullRangeHsv)
{
    const BObj::CDll* library = Libraries()->GetLibrary(3);
    ASSERT_NE(library, nullptr);
    using TExports = cvHelper::CExports<cvHelper::ICvColorConverter>;
    const auto create = reinterpret_cast<TExports::CCreate>(library->GetProcAddress(TExports::Create));
    const auto release = reinterpret_cast<TExports::CRelease>(library->GetProcAddress(TExports::Release));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(release, nullptr);
    // Expected values are std::array so that a whole pixel is compared at once and a failure
    // prints all three channels.
    struct CCase {
        const char* What;
        std::array<unsigned char, 3> Rgb;
        std::array<unsigned char, 3> Lab;
        std::array<unsigned char, 3> Hsv;
    };
    // Hue takes 256 steps for the circle: green at 120 degrees gives 85.33, stored as 85, and blue
    // at 240 gives 170.67, stored as 171. Greys have zero hue and saturation, and a and b at 128.
    // For dim gray, L* is about 42.4 of 100, which scales to 108.
    const CCase cases[] = {
        {"white", {255, 255, 255}, {255, 128, 128}, {0, 0, 255}},
        {"black", {0, 0, 0}, {0, 128, 128}, {0, 0, 0}},
        {"red", {255, 0, 0}, {136, 208, 195}, {0, 255, 255}},
        {"green", {0, 255, 0}, {224, 42, 211}, {85, 255, 255}},
        {"blue", {0, 0, 255}, {82, 207, 20}, {171, 255, 255}},
        {"dim gray", {100, 100, 100}, {108, 128, 128}, {0, 0, 100}},
    };
    std::vector<unsigned char> rgb;
    for(const CCase& c : cases) {
        rgb.insert(rgb.end(), c.Rgb.begin(), c.Rgb.end());
    }
    // Both outputs get their full size before the image buffers take their data pointers; resizing
    // a vector later would leave its buffer pointing at freed memory.
    std::vector<unsigned char> lab(rgb.size());
    std::vector<unsigned char> hsv(rgb.size());
    const int count = static_cast<int>(std::size(cases));
    // The six colours form one image six pixels wide and one high, 18 bytes without gaps, so a
    // single call converts every case.
    const cvHelper::CImageBuffer source{count, 1, rgb.data(), cvHelper::IBT_ThreeBytes};
    cvHelper::CImageBuffer labTarget{count, 1, lab.data(), cvHelper::IBT_ThreeBytes};
    cvHelper::CImageBuffer hsvTarget{count, 1, hsv.data(), cvHelper::IBT_ThreeBytes};
    cvHelper::ICvColorConverter* converter = create();
    ASSERT_NE(converter, nullptr);
    converter->Convert(&source, &labTarget, 0);
    converter->Convert(&source, &hsvTarget, 4);
    // The results already lie in the test's own vectors, so the converter can go before the
    // comparisons.
    release(converter);
    // Pixel i starts at byte 3 * i: green, at i = 3, is read from bytes 9, 10 and 11.
    for(std::size_t i = 0; i < std::size(cases); ++i) {
        const CCase& c = cases[i];
        EXPECT_EQ(c.Lab, (std::array<unsigned char, 3>{lab[3 * i], lab[3 * i + 1], lab[3 * i + 2]})) << c.What;
        EXPECT_EQ(c.Hsv, (std::array<unsigned char, 3>{hsv[3 * i], hsv[3 * i + 1], hsv[3 * i + 2]})) << c.What;
    }
}

} // namespace
