// Face alignment over the tests' own face-landmark library (built beside this
// program as "Image.Library.STASM"; FaceLandmarksLibrary.cpp): its face is
// the box of the dark pixels of the image it is given, its landmarks lie on
// the ellipse inside that box. A dark disc therefore comes back as 77 points
// on the disc's rim only when the alignment hands over brightness, row after
// row, at the image's own width and height.
#include "cnn/CnnTestSupport.h"
#include "FrontalFaceCascade.h"
#include "support/ErrorChecks.h"
#include "support/ModelFolder.h"
#include "support/TestImages.h"
#include "faces/FaceAlignment.h"
#include "brioobj/FileSystem.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <string>

using namespace Image;

namespace {

BObj::CPtr<IFaceAlignment> Alignment()
{
    return BObj::CreateObject<IFaceAlignment>(FaceAlignmentClassName);
}

// The darkness of a disc of that radius around (cx, cy): 230 inside, 20 outside.
std::function<int(int, int)> DarkDisc(int cx, int cy, int radius)
{
    return [=](int x, int y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius ? 230 : 20; };
}

BObj::CArray<CFPoint> HeldPoints()
{
    BObj::CArray<CFPoint> points;
    for(int i = 0; i < 3; ++i) {
        points.Add(CFPoint(i, i));
    }
    return points;
}

} // namespace

TEST(FaceAlignment, LandmarksOfTheDarkDiscOrNoneAtAll)
{
    const TestSupport::CModelFolder models("face-alignment");
    TestSupport::InstallFrontalFaceCascade(models);
    const auto disc = DarkDisc(100, 40, 25);
    struct CCase {
        const char* Name;
        BObj::CPtr<IImage> Image;
        bool Found;
    };
    const CCase cases[] = {
        {"a gray image", TestSupport::MakeGrayImage(160, 100, disc), true},
        {"a colour image",
         CnnTest::ColorImage(160, 100,
                             [&](int x, int y) {
                                 const int b = 255 - disc(x, y);
                                 return CnnTest::TPixel{b, b, b};
                             }),
         true},
        {"a blank image", TestSupport::MakeGrayImage(160, 100, [](int, int) { return 0; }), false},
        // Seven pixels wide: below the minimum face width of 10.
        {"a face too small", TestSupport::MakeGrayImage(160, 100, DarkDisc(30, 70, 3)), false},
    };
    const BObj::CPtr<IFaceAlignment> alignment = Alignment();
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Name);
        BObj::CArray<CFPoint> landmarks = HeldPoints();
        ASSERT_EQ(c.Found, alignment->Align(c.Image.Ptr(), landmarks));
        if(!c.Found) {
            EXPECT_TRUE(landmarks.IsEmpty());
            continue;
        }
        ASSERT_EQ(StasmLandmarksCount, landmarks.Size());
        EXPECT_NEAR(125.0, landmarks[0].x, 1e-4);
        EXPECT_NEAR(40.0, landmarks[0].y, 1e-4);
        for(const CFPoint& p : landmarks) {
            EXPECT_NEAR(25.0, std::hypot(p.x - 100, p.y - 40), 1e-3) << p.x << ", " << p.y;
        }
    }
}

TEST(FaceAlignment, ALibraryThatCannotInitialiseFindsNoFace)
{
    // No cascade in the data folder: the library's own initialisation fails,
    // which the alignment leaves to the search to tell.
    const TestSupport::CModelFolder models("face-alignment-without-data");
    const BObj::CPtr<IImage> image = TestSupport::MakeGrayImage(160, 100, DarkDisc(100, 40, 25));
    BObj::CArray<CFPoint> landmarks = HeldPoints();
    EXPECT_FALSE(Alignment()->Align(image.Ptr(), landmarks));
    EXPECT_TRUE(landmarks.IsEmpty());
}

TEST(StasmWrapper, EachMissingEntryPointFailsWhenItIsNeeded)
{
    const TestSupport::CModelFolder models("face-alignment-variants");
    TestSupport::InstallFrontalFaceCascade(models);
    const BObj::CUnicodeString dataFolder = GetAnalysisPatternsManager()->GetHaarCascadesFolder();
    const BObj::CArray<BObj::BYTE> buffer{200, 10, 10, 200};
    struct CCase {
        const char* Library;
        int FailingStep;
    };
    const CCase cases[] = {
        {LANDMARKS_WITHOUT_INIT_LIBRARY, 0},
        {LANDMARKS_WITHOUT_OPEN_LIBRARY, 1},
        {LANDMARKS_WITHOUT_SEARCH_LIBRARY, 2},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Library);
        const BObj::CPtr<CStasmWrapper> wrapper(new CStasmWrapper(BObj::FileSystem::FromSystemPath(c.Library)));
        const std::function<void()> steps[] = {
            [&] { EXPECT_TRUE(wrapper->Init(dataFolder)); },
            [&] { EXPECT_TRUE(wrapper->OpenImage(buffer, 2, 2)); },
            [&] {
                BObj::CArray<CFPoint> landmarks;
                EXPECT_FALSE(wrapper->SearchAuto(landmarks));
            },
        };
        for(int step = 0; step < c.FailingStep; ++step) {
            steps[step]();
        }
        EXPECT_EQ("StasmWrapper", TestSupport::InternalErrorSource(steps[c.FailingStep]));
    }
}

TEST(StasmWrapper, RefusesBadArgumentsAndFilesThatAreNoLibrary)
{
    const TestSupport::CModelFolder models("face-alignment-arguments");
    TestSupport::InstallFrontalFaceCascade(models);
    const BObj::CPtr<CStasmWrapper> wrapper(new CStasmWrapper);
    EXPECT_EQ("StasmWrapper", TestSupport::InternalErrorSource([&] { wrapper->Init(BObj::CUnicodeString()); }));
    ASSERT_TRUE(wrapper->Init(GetAnalysisPatternsManager()->GetHaarCascadesFolder()));
    const BObj::CArray<BObj::BYTE> five{1, 2, 3, 4, 5};
    EXPECT_EQ("StasmWrapper", TestSupport::InternalErrorSource([&] { wrapper->OpenImage(five, 2, 3); }));
    EXPECT_EQ("StasmWrapper", TestSupport::InternalErrorSource([&] { wrapper->OpenImage(five, -1, -5); }));
    // An empty image reaches the library as no bytes at all, which it refuses.
    EXPECT_FALSE(wrapper->OpenImage(BObj::CArray<BObj::BYTE>(), 0, 0));

    EXPECT_EQ("ERR_IMAGE_ANALYSIS_STASM_NOT_FOUND",
              TestSupport::CheckErrorId([&] { CStasmWrapper(models.PathOf("no such library")); }));
    EXPECT_EQ("ERR_DLL_LOAD_FAILED", TestSupport::CheckErrorId([&] {
                  CStasmWrapper(models.PathOf("openCV/data/haarcascades/haarcascade_frontalface_alt2.xml"));
              }));
}
