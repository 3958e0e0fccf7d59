// Without the OpenCV helper library beside the image layer, the extractors
// over it fail with the bridge's error instead of crashing, and the image
// layer reports the library as not available.
#include "features/OpenCvHelper.h"
#include "image/ImageServices.h"
#include "image/Services.h"
#include "brioobj/Factory.h"
#include "brioobj/FileSystem.h"
#include <gtest/gtest.h>
#include <string>

namespace {

using BObj::CPtr;

// The error id `action` raises as a check error, or what else happened.
template<class TAction>
std::string RaisedError(TAction action)
{
    try {
        action();
    } catch(const BObj::CCheckError& e) {
        return e.Error().Identifier();
    } catch(const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "none";
}

TEST(MissingOpenCvHelper, LayerHasNoSuchLibrary)
{
    const auto libraries = BObj::CreateObject<Image::ThirdParty::ILibraries>(u"Image.ThirdPartyLibraries");
    EXPECT_EQ(libraries->GetLibrary(3), nullptr);
    EXPECT_FALSE(libraries->IsLibraryAvailable(3));
    EXPECT_NE(libraries->GetMemoryManager(), nullptr);
}

TEST(MissingOpenCvHelper, ExtractorsReportIt)
{
    EXPECT_EQ(RaisedError([] { Image::GetOpenCvHelperLibrary(); }), "ERR_OPENCV_HELPER_NOT_AVAILABLE");
    for(const char16_t* name : {u"Image.Analysis.AKAZEFeaturesExtractor", u"Image.Analysis.KAZEFeaturesExtractor",
                                u"Image.Analysis.BRISKFeaturesExtractor"}) {
        EXPECT_EQ(RaisedError([&] { BObj::CreateObject<Image::IFeaturesExtractor>(name); }),
                  "ERR_OPENCV_HELPER_NOT_AVAILABLE");
    }
    // ORB makes its helper object per detection.
    const auto orb = BObj::CreateObject<Image::IFeaturesExtractor>(u"Image.Analysis.ORBFeaturesExtractor");
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    CPtr<Image::IImage> image;
    services->CreateImage(image, Image::IK_Gray, 64, 64, 300, 300);
    orb->SetImage(image.Ptr(), nullptr);
    const auto params = BObj::CreateObject<Image::IFeaturesDetectorParams>(u"Image.Analysis.ORBDetectorParams");
    BObj::CArray<CFeaturePoint> points;
    EXPECT_EQ(RaisedError([&] { orb->DetectFeaturePoints(params.Ptr(), points); }), "ERR_OPENCV_HELPER_NOT_AVAILABLE");
}

} // namespace
