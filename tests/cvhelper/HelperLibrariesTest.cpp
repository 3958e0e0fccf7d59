// The OpenCV helper library as the image layer's "Image.ThirdPartyLibraries"
// loads it: by id 3 from beside the layer, once per process, with the
// create and release exports of every object kind.
#include "cvhelper/Exports.h"
#include "image/Services.h"
#include "brioobj/Dll.h"
#include "brioobj/Factory.h"
#include "brioobj/FileSystem.h"
#include <gtest/gtest.h>
#include <string>

namespace {

using BObj::CPtr;

CPtr<Image::ThirdParty::ILibraries> Libraries()
{
    return BObj::CreateObject<Image::ThirdParty::ILibraries>(u"Image.ThirdPartyLibraries");
}

TEST(HelperLibraries, OpenCvHelperByIdThree)
{
    BObj::CDll* library = Libraries()->GetLibrary(3);
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(library->IsLoaded());
    EXPECT_TRUE(Libraries()->IsLibraryAvailable(3));
    // Kept by the layer: every request gives the same loaded library.
    EXPECT_EQ(Libraries()->GetLibrary(3), library);
    EXPECT_EQ(BObj::FileSystem::GetDrivePath(library->Path()),
              BObj::FileSystem::GetDrivePath(BObj::FileSystem::GetModuleFileNameW(library->Handle())));
    EXPECT_EQ(Libraries()->GetLibrariesCount(), 1);
}

TEST(HelperLibraries, UnknownIdsHaveNoLibrary)
{
    for(const int id : {-1, 0, 1, 2, 4, 1000}) {
        EXPECT_EQ(Libraries()->GetLibrary(id), nullptr) << id;
        EXPECT_FALSE(Libraries()->IsLibraryAvailable(id)) << id;
    }
}

template<class T>
void CreateAndRelease(const BObj::CDll& library)
{
    using TExports = cvHelper::CExports<T>;
    const auto create = reinterpret_cast<typename TExports::CCreate>(library.GetProcAddress(TExports::Create));
    const auto release = reinterpret_cast<typename TExports::CRelease>(library.GetProcAddress(TExports::Release));
    ASSERT_NE(create, nullptr) << TExports::Create;
    ASSERT_NE(release, nullptr) << TExports::Release;
    T* object = create();
    EXPECT_NE(object, nullptr) << TExports::Create;
    release(object);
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

} // namespace
