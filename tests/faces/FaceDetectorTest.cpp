// The face detector over its two engines: small real networks saved as
// "Image.FaceDetector.cnnmodel" (a 1 x 1 convolution whose free terms are the
// output groups, over the image shrunk to one pixel), and the real frontal
// face cascade on schematic faces drawn with OpenCV.
#include "cnn/CnnTestSupport.h"
#include "FrontalFaceCascade.h"
#include "SchematicFace.h"
#include "support/ErrorChecks.h"
#include "support/ModelFolder.h"
#include "support/TestImages.h"
#include "faces/FaceDetector.h"
#include <gtest/gtest.h>
#include <climits>
#include <string>
#include <vector>

using namespace Image;

namespace {

// The tests save a network before they make the detector meant to use it, and keep this object
// alive while that detector works.
class CFaceModels : public TestSupport::CModelFolder {
public:
    CFaceModels() : TestSupport::CModelFolder("face-models") {}

    // The network's output is `values`, whatever the image.
    void SaveNetwork(const std::vector<float>& values) const
    {
        Cnn::CStorageBuilder builder;
        builder.AddSource("image");
        // The image is shrunk to one pixel, so the convolution has a single position and gives
        // each value once.
        builder.SetFiller("image", CnnTest::ColorFiller(1, 1).Ptr());
        const int outputs = static_cast<int>(values.size());
        // One filter per value, with all weights zero, leaves just the free term: six values make
        // 18 zero weights and 6 free terms, and the output is those six whatever the pixels are.
        builder.AddConv("boxes", "image", {.FilterCount = outputs, .InputChannels = 3},
                        std::vector<float>(values.size() * 3, 0.0f), values);
        builder.AddSink("detections", "boxes");
        Save(builder, FaceDetectorModelName);
    }
};

BObj::CPtr<IFaceDetector> Detector()
{
    return BObj::CreateObject<IFaceDetector>(FaceDetectorClassName);
}

BObj::CPtr<IFaceDetectorParams> Params(int kind, bool singleFace)
{
    const BObj::CPtr<IFaceDetectorParams> params = BObj::CreateObject<IFaceDetectorParams>(FaceDetectorParamsClassName);
    params->SetDetectorKind(kind);
    params->SetSingleFaceMode(singleFace);
    return params;
}

std::vector<BObj::CRect> Faces(const BObj::CArray<BObj::CRect>& found)
{
    return std::vector<BObj::CRect>(found.begin(), found.end());
}

// Rectangles are compared as text, so a failure shows both lists in full and a different order
// counts as a difference. An empty list gives an empty string.
std::string Describe(const std::vector<BObj::CRect>& faces)
{
    std::string text;
    for(const BObj::CRect& r : faces) {
        text += "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
                std::to_string(r.bottom) + ") ";
    }
    return text;
}

struct CDrawnFace {
    int Cx;
    int Cy;
    int Size;
};

// The brightness drawing as an image of the image layer: gray (darkness,
// 255 less the brightness) or colour (three equal bytes of brightness).
BObj::CPtr<IImage> FacesImage(int width, int height, const std::vector<CDrawnFace>& faces, bool colour)
{
    // One drawing serves both kinds of image, so gray and colour show the same faces. The
    // background of 90 becomes 165 in the gray image, which holds darkness.
    cv::Mat brightness(height, width, CV_8UC1, cv::Scalar(90));
    for(const CDrawnFace& face : faces) {
        TestSupport::DrawSchematicFace(brightness, face.Cx, face.Cy, face.Size);
    }
    if(colour) {
        return CnnTest::ColorImage(width, height, [&](int x, int y) {
            const int b = brightness.at<unsigned char>(y, x);
            return CnnTest::TPixel{b, b, b};
        });
    }
    return TestSupport::MakeGrayImage(width, height,
                                      [&](int x, int y) { return 255 - brightness.at<unsigned char>(y, x); });
}

// Right and bottom are exclusive: a rectangle from 10 to 20 contains 10 but not 20.
bool Contains(const BObj::CRect& r, int x, int y)
{
    return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

} // namespace

TEST(FaceDetector, NetworkBoxesBecomeFacesOfTheImageSize)
{
    struct CCase {
        const char* Name;
        int Width;
        int Height;
        // A class of -0.25 would round to 0, yet its group is skipped, so the sign counts before
        // rounding.
        std::vector<float> Values;
        bool SingleFace;
        // Left, top, right, bottom, while a group starts with top. At 1002 x 502 the fraction 0.25
        // gives 250.5 and 125.5, rounded to 251 and 126; 0.75 gives 751.5 and 376.5, rounded to
        // 752 and 377, plus one for the exclusive edge. A product beyond the int range ends at
        // INT_MAX, without that one overflowing it.
        std::vector<BObj::CRect> Expected;
    };
    // Groups: top, left, bottom, right (fractions), class, score.
    const CCase cases[] = {
        {"fractions scale to pixels, right and bottom exclusive",
         1000,
         500,
         {0.1f, 0.2f, 0.3f, 0.4f, 1, 0.9f},
         false,
         {{200, 50, 401, 151}}},
        {"halves round away from zero",
         1002,
         502,
         {0.25f, 0.25f, 0.75f, 0.75f, 0, 0.7f},
         false,
         {{251, 126, 753, 378}}},
        {"a score of exactly 0.5 is dropped",
         100,
         100,
         {0.1f, 0.1f, 0.2f, 0.2f, 0, 0.5f, 0.5f, 0.5f, 0.6f, 0.6f, 0, 0.5001f},
         false,
         {{50, 50, 61, 61}}},
        {"a negative class skips the group",
         100,
         100,
         {0.1f, 0.1f, 0.2f, 0.2f, -0.25f, 0.99f, 0.5f, 0.5f, 0.6f, 0.6f, 0, 0.8f},
         false,
         {{50, 50, 61, 61}}},
        {"the highest score comes first",
         100,
         100,
         {0.1f, 0.1f, 0.2f, 0.2f, 0, 0.6f, 0.5f, 0.5f, 0.6f, 0.6f, 0, 0.95f, 0.3f, 0.3f, 0.4f, 0.4f, 0, 0.7f},
         false,
         {{50, 50, 61, 61}, {30, 30, 41, 41}, {10, 10, 21, 21}}},
        {"single-face mode keeps the highest score",
         100,
         100,
         {0.1f, 0.1f, 0.2f, 0.2f, 0, 0.6f, 0.5f, 0.5f, 0.6f, 0.6f, 0, 0.95f},
         true,
         {{50, 50, 61, 61}}},
        {"nothing scores", 100, 100, {0.1f, 0.1f, 0.2f, 0.2f, 0, 0.1f}, true, {}},
        {"a box reaching far beyond the image ends at the largest int",
         100,
         100,
         {0.1f, 0.2f, 1e12f, 1e12f, 0, 0.9f},
         false,
         {{20, 10, INT_MAX, INT_MAX}}},
    };
    for(const CCase& c : cases) {
        // Each case has its own folder and detector, so no network is carried over from the case
        // before.
        const CFaceModels models;
        models.SaveNetwork(c.Values);
        const BObj::CPtr<IImage> image = CnnTest::ColorImage(c.Width, c.Height, CnnTest::Gradient);
        BObj::CArray<BObj::CRect> faces;
        Detector()->Detect(image.Ptr(), faces, Params(FaceDetectorNetworkKind, c.SingleFace).Ptr());
        EXPECT_EQ(Describe(c.Expected), Describe(Faces(faces))) << c.Name;
    }
}

TEST(FaceDetector, DecodedRecordsTakeTheirFieldsFromTheGroups)
{
    // Groups (top, left, bottom, right, class, score): the class rounds half
    // away from zero, a negative one skips the group.
    BObj::CArray<CFaceDetection> records;
    // Three groups give two records: class 2.5 becomes 3, the group with -0.5 is skipped, and 0.4
    // becomes 0.
    DecodeFaceDetections({0.1f, 0.2f, 0.3f, 0.4f, 2.5f, 0.75f, 0.5f, 0.5f, 0.6f, 0.6f, -0.5f, 0.9f, 0.01f, 0.02f,
                          0.03f, 0.04f, 0.4f, 0.25f},
                         records);
    ASSERT_EQ(records.Size(), 2);
    EXPECT_EQ(records[0].Left, 0.2f);
    EXPECT_EQ(records[0].Top, 0.1f);
    EXPECT_EQ(records[0].Right, 0.4f);
    EXPECT_EQ(records[0].Bottom, 0.3f);
    EXPECT_EQ(records[0].Class, 3);
    EXPECT_EQ(records[0].Score, 0.75f);
    EXPECT_EQ(records[1].Left, 0.02f);
    EXPECT_EQ(records[1].Class, 0);
    // Decoding keeps this low score; the limit of 0.5 shows in what Detect returns, not in the
    // records.
    EXPECT_EQ(records[1].Score, 0.25f);
}

TEST(FaceDetector, DefaultParametersRunTheNetworkAndTheArrayIsRefilled)
{
    const CFaceModels models;
    models.SaveNetwork({0.1f, 0.2f, 0.3f, 0.4f, 1, 0.9f, 0.5f, 0.5f, 0.6f, 0.6f, 2, 0.8f});
    const BObj::CPtr<IImage> image = CnnTest::ColorImage(1000, 500, CnnTest::Gradient);
    BObj::CArray<BObj::CRect> faces;
    // A leftover rectangle that must be gone afterwards, as Detect replaces the contents and does
    // not append.
    faces.Add(BObj::CRect(1, 2, 3, 4));
    // Null parameters mean the network engine with all faces, not the single-face mode.
    Detector()->Detect(image.Ptr(), faces, nullptr);
    EXPECT_EQ(Describe({{200, 50, 401, 151}, {500, 250, 601, 301}}), Describe(Faces(faces)));
    // Any kind but 1 is the network.
    Detector()->Detect(image.Ptr(), faces, Params(7, true).Ptr());
    EXPECT_EQ(Describe({{200, 50, 401, 151}}), Describe(Faces(faces)));
}

TEST(FaceDetector, RefusesMissingModelsMalformedOutputsAndMissingImages)
{
    const CFaceModels models;
    const BObj::CPtr<IImage> image = CnnTest::ColorImage(20, 10, CnnTest::Gradient);
    BObj::CArray<BObj::CRect> faces;
    // Made without its network, which the network detection then misses.
    const BObj::CPtr<IFaceDetector> withoutNetwork = Detector();
    ASSERT_NE(nullptr, withoutNetwork);
    // Caught by hand because the kind of file error and the file name are checked too.
    try {
        withoutNetwork->Detect(image.Ptr(), faces, nullptr);
        ADD_FAILURE() << "no error";
    } catch(const BObj::CFileException& e) {
        EXPECT_EQ(BObj::FE_NotFound, e.Type());
        EXPECT_EQ(BObj::CUnicodeString(FaceDetectorModelName), e.FileName());
    }
    // Seven values are one group of six and one left over, so the output cannot be split into
    // groups.
    models.SaveNetwork({0.1f, 0.2f, 0.3f, 0.4f, 1, 0.9f, 0.5f});
    EXPECT_EQ("FaceDetector",
              TestSupport::InternalErrorSource([&] { Detector()->Detect(image.Ptr(), faces, nullptr); }));
    // A well-formed network is saved first, which leaves the null image as the reason for the
    // error.
    models.SaveNetwork({0.1f, 0.2f, 0.3f, 0.4f, 1, 0.9f});
    EXPECT_EQ("FaceDetector", TestSupport::InternalErrorSource([&] { Detector()->Detect(nullptr, faces, nullptr); }));

    BObj::CArray<CFaceDetection> records;
    // The group passed below is well formed, so the error is due to the record already here:
    // decoding wants an empty array, unlike Detect, which refills its own.
    records.Add(CFaceDetection{});
    EXPECT_EQ("FaceDetector", TestSupport::InternalErrorSource([&] {
                  DecodeFaceDetections({0, 0, 0, 0, 0, 0}, records);
              }));
}

TEST(FaceDetector, TheRealCascadeFindsDrawnFacesLargestFirst)
{
    // No network: the cascade engine does without.
    const CFaceModels models;
    TestSupport::InstallFrontalFaceCascade(models);
    const BObj::CPtr<IFaceDetector> detector = Detector();
    // The smaller face on the left, the larger on the right.
    const std::vector<CDrawnFace> drawn = {{90, 100, 80}, {290, 120, 140}};
    for(const bool colour : {false, true}) {
        SCOPED_TRACE(colour ? "colour" : "gray");
        const BObj::CPtr<IImage> image = FacesImage(400, 240, drawn, colour);
        BObj::CArray<BObj::CRect> faces;
        detector->Detect(image.Ptr(), faces, Params(FaceDetectorCascadeKind, false).Ptr());
        // ASSERT, because faces[0] and faces[1] are read next.
        ASSERT_EQ(2, faces.Size()) << Describe(Faces(faces));
        // The rectangle must cover the centre of the drawn face; its exact edges are up to the
        // cascade.
        EXPECT_TRUE(Contains(faces[0], 290, 120)) << Describe(Faces(faces));
        EXPECT_TRUE(Contains(faces[1], 90, 100)) << Describe(Faces(faces));
        EXPECT_GT(faces[0].Area(), faces[1].Area());
        // Copied, since the next detection refills the array. Single-face mode must return this
        // very rectangle.
        const BObj::CRect largest = faces[0];

        detector->Detect(image.Ptr(), faces, Params(FaceDetectorCascadeKind, true).Ptr());
        EXPECT_EQ(Describe({largest}), Describe(Faces(faces)));
    }
}

TEST(FaceDetector, TheCascadeFindsNothingOnBlankOrTinyImages)
{
    // No network: the cascade engine does without.
    const CFaceModels models;
    TestSupport::InstallFrontalFaceCascade(models);
    const BObj::CPtr<IImage> images[] = {
        FacesImage(320, 240, {}, false),
        // Smaller than the cascade's window.
        FacesImage(12, 12, {}, false),
    };
    for(const BObj::CPtr<IImage>& image : images) {
        BObj::CArray<BObj::CRect> faces;
        // Must be cleared even when nothing is found.
        faces.Add(BObj::CRect(1, 2, 3, 4));
        Detector()->Detect(image.Ptr(), faces, Params(FaceDetectorCascadeKind, false).Ptr());
        EXPECT_TRUE(faces.IsEmpty()) << Describe(Faces(faces));
    }
}

TEST(FaceDetector, AMissingCascadeFileIsAnInternalError)
{
    const CFaceModels models;
    const BObj::CPtr<IImage> image = FacesImage(100, 100, {{50, 50, 60}}, false);
    BObj::CArray<BObj::CRect> faces;
    // The folder holds neither engine's file. A missing network raises a file exception, a missing
    // cascade this internal error. The detector is made inside the lambda, so an error while
    // making it would be caught as well.
    EXPECT_EQ("FaceDetector", TestSupport::InternalErrorSource([&] {
                  Detector()->Detect(image.Ptr(), faces, Params(FaceDetectorCascadeKind, false).Ptr());
              }));
}
