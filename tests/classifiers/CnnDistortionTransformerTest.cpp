/*
 * Checks the distortion transformer through its public calls: repeatable sequences, gray output,
 * fixed size without distortion, content cropping, stored forms and error kinds. The helpers build
 * parameters and a test page, run one Transform or a series, and copy each output into a value
 * that can be compared. A transformer carries state from call to call, so the number of earlier
 * calls decides what the next one yields. Tests that compare sequences therefore start from
 * transformers of their own.
 */
#include "TestBackbones.h"
#include "cnn/LearningTestSupport.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "classifiers/CnnDistortionTransformer.h"
#include "features/ImageToGray.h"
#include "image/ImageServices.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace Image;
using BObj::CPtr;
using LearningTest::TBytes;

CPtr<CCnnDistortionTransfromer> newTransformer()
{
    return BObj::CreateObject<CCnnDistortionTransfromer>(CnnDistortionTransformerClassName);
}

// The values go in by way of the stored form: version 0, two doubles, an int. A value that loading
// rejects thus raises its archive error from this helper, which the StoredForms test relies on.
CPtr<CCnnDistortionTransfromerParams> params(double amplitude, double area, int steps)
{
    const TBytes bytes = LearningTest::Written([&](BObj::CArchive& archive) {
        archive.SerializeVersion(0);
        archive << amplitude << area << steps;
    });
    CPtr<CCnnDistortionTransfromerParams> loaded =
        BObj::CreateObject<CCnnDistortionTransfromerParams>(CnnDistortionTransformerParamsClassName);
    LearningTest::ReadBytes(bytes, [&](BObj::CArchive& archive) { loaded->Serialize(archive); });
    return loaded;
}

CPtr<CCnnDistortionTransfromerParams> defaultParams()
{
    return BObj::CreateObject<CCnnDistortionTransfromerParams>(CnnDistortionTransformerParamsClassName);
}

// A page with a dark word-like block and a frame of lighter marks.
CPtr<IImage> page()
{
    return TestSupport::MakeGrayImage(
        240, 160,
        [](int x, int y) {
            if(x >= 60 && x < 150 && y >= 50 && y < 90) {
                return 230;
            }
            // The marks follow a slanted pattern: at x = 14, y = 35 the sum is 2 + 7 = 9, giving
            // 90, while at y = 30 it is 8, giving 0.
            return (x / 7 + y / 5) % 9 == 0 ? 90 : 0;
        },
        300);
}

// Holds a copy of the pixels, so it can be compared after the image is gone. The size takes part
// in the comparison: equal bytes in another shape are not equal.
struct CResult {
    int Width = 0;
    int Height = 0;
    std::vector<BObj::BYTE> Pixels;
    bool operator==(const CResult&) const = default;
};

// The gray check runs on every call, so callers that ignore the returned value still test
// something.
CResult distorted(CCnnDistortionTransfromer& transformer, IImage* image, BObj::IObject* p)
{
    CPtr<IImage> result;
    transformer.Transform(result, image, p, nullptr);
    EXPECT_EQ(result->GetKind(), IK_Gray);
    CResult r{result->GetInfo()->GetWidth(), result->GetInfo()->GetHeight(), {}};
    ReadGrayPixels(result.Ptr(), r.Pixels);
    return r;
}

// Source and parameters are built alike each time, so two sequences can differ only through the
// transformer's state, which moves on by count calls.
std::vector<CResult> sequence(CCnnDistortionTransfromer& transformer, int count)
{
    const CPtr<IImage> source = page();
    const CPtr<CCnnDistortionTransfromerParams> p = defaultParams();
    std::vector<CResult> results;
    for(int i = 0; i < count; ++i) {
        results.push_back(distorted(transformer, source.Ptr(), p.Ptr()));
    }
    return results;
}

TEST(CnnDistortionTransformer, RepeatsItsSequenceFromTheSeedAndFromItsStoredState)
{
    const CPtr<CCnnDistortionTransfromer> first = newTransformer();
    const CPtr<CCnnDistortionTransfromer> second = newTransformer();
    const std::vector<CResult> expected = sequence(*first, 8);
    // Two fresh transformers start from the same state.
    EXPECT_EQ(sequence(*second, 8), expected);
    // The calls differ among themselves.
    int distinct = 0;
    // Seven results are compared with the first, and at least five must differ; a chance repeat is
    // tolerated.
    for(std::size_t i = 1; i < expected.size(); ++i) {
        distinct += expected[i] == expected[0] ? 0 : 1;
    }
    EXPECT_GT(distinct, 4);

    // A transformer stored after three calls continues where it stopped.
    const CPtr<CCnnDistortionTransfromer> stopped = newTransformer();
    // Only the advance of the state matters here; the three results are dropped.
    sequence(*stopped, 3);
    const TBytes state = LearningTest::StoredObject(stopped.Ptr());
    const CPtr<CCnnDistortionTransfromer> resumed =
        BObj::CheckedCast<CCnnDistortionTransfromer>(LearningTest::LoadedObject(state));
    const std::vector<CResult> rest = sequence(*resumed, 5);
    EXPECT_EQ(rest, std::vector<CResult>(expected.begin() + 3, expected.end()));
    // Storing must not disturb the stored object: it goes on exactly like its restored copy.
    EXPECT_EQ(sequence(*stopped, 5), rest);
}

TEST(CnnDistortionTransformer, OutputIsGrayForEveryKindOfSource)
{
    BObj::CPtr<IImageServices> services = BObj::CreateObject<IImageServices>(u"Image.ImageServices");
    CPtr<IImage> color;
    services->CreateColorImage(color, 200, 120, 300, 300);
    const CPtr<IImage> sources[] = {
        TestSupport::MakeBlackWhiteImage({"..........", "..####....", "..####....", ".........."}),
        page(),
        color,
    };
    const CPtr<CCnnDistortionTransfromer> transformer = newTransformer();
    const CPtr<CCnnDistortionTransfromerParams> p = defaultParams();
    for(const CPtr<IImage>& source : sources) {
        // Several calls per source, because each may distort differently.
        for(int i = 0; i < 6; ++i) {
            distorted(*transformer, source.Ptr(), p.Ptr());
        }
    }
    // The transformer remembers its last call. The color image comes last in the array, hence 200
    // by 120.
    EXPECT_EQ(transformer->GetParams(), p);
    EXPECT_EQ(transformer->GetSourceSize(), BObj::CSize(200, 120));
}

TEST(CnnDistortionTransformer, WithoutDistortionStepsOnlyTheToneChanges)
{
    // No rotation and a crop that keeps the whole area: the result has the
    // source's size whatever the draws (the content crop is placed back on a
    // page of the source size), and with amplitude 0 a blank page stays blank.
    const CPtr<CCnnDistortionTransfromer> transformer = newTransformer();
    const CPtr<CCnnDistortionTransfromerParams> p = params(0.0, 1.0, 0);
    const CPtr<IImage> blank = TestSupport::MakeGrayImage(
        90, 60, [](int, int) { return 0; }, 300);
    for(int i = 0; i < 10; ++i) {
        const CResult r = distorted(*transformer, blank.Ptr(), p.Ptr());
        EXPECT_EQ(r.Width, 90);
        EXPECT_EQ(r.Height, 60);
        EXPECT_EQ(r.Pixels, std::vector<BObj::BYTE>(90 * 60, 0));
    }
}

TEST(CnnDistortionTransformer, ContentCrop)
{
    // Edges found at reduced scale are divided by 0.128: 10 gives 78.1 and 5 gives 39.1, rounded
    // down to 78 and 39; 100 gives 781.25 and 50 gives 390.6, rounded up to 782 and 391.
    EXPECT_EQ(ContentRectangle(10, 5, 100, 50, 64.0 / 500, BObj::CSize(1000, 500)), BObj::CRect(78, 39, 782, 391));
    // Kept inside the image.
    EXPECT_EQ(ContentRectangle(0, 0, 64, 64, 0.5, BObj::CSize(100, 100)), BObj::CRect(0, 0, 99, 99));

    const CPtr<IImage> blank = TestSupport::MakeGrayImage(
        300, 200, [](int, int) { return 0; }, 300);
    // Without content there is nothing to crop to, and the source image itself is expected back.
    EXPECT_EQ(CropToContent(blank.Ptr()), blank);

    // The dark block covers 200 by 80 pixels; the crop may miss either length by up to 10.
    const CPtr<IImage> block = TestSupport::MakeGrayImage(
        400, 300, [](int x, int y) { return x >= 100 && x < 300 && y >= 120 && y < 200 ? 255 : 0; }, 300);
    const CPtr<IImage> cropped = CropToContent(block.Ptr());
    EXPECT_NEAR(cropped->GetInfo()->GetWidth(), 200, 10);
    EXPECT_NEAR(cropped->GetInfo()->GetHeight(), 80, 10);
}

TEST(CnnDistortionTransformer, StoredForms)
{
    EXPECT_EQ(LearningTest::Written([](BObj::CArchive& archive) { defaultParams()->Serialize(archive); }),
              LearningTest::Written([](BObj::CArchive& archive) {
                  archive.SerializeVersion(0);
                  // The literal types count as well as the values: two doubles and an int, the
                  // same layout that params writes.
                  archive << 0.2 << 0.8 << 4;
              }));
    const CPtr<CCnnDistortionTransfromerParams> loaded = params(0.5, 0.6, 8);
    EXPECT_EQ(loaded->GetBrightnessAmplitude(), 0.5);
    EXPECT_EQ(loaded->GetMinCropArea(), 0.6);
    EXPECT_EQ(loaded->GetRotationSteps(), 8);

    struct CBad {
        double Amplitude;
        double Area;
        int Steps;
    };
    // Each row spoils one value of the defaults. The limits themselves can be valid: amplitude 0,
    // area 1 and zero steps load in the test above.
    const CBad bad[] = {{-0.1, 0.8, 4}, {1.5, 0.8, 4}, {0.2, 0.0, 4}, {0.2, 1.2, 4}, {0.2, 0.8, -1}};
    for(const CBad& b : bad) {
        EXPECT_EQ(TestSupport::CheckErrorId([&] { params(b.Amplitude, b.Area, b.Steps); }), "ERR_BAD_ARCHIVE");
    }

    const TBytes state = LearningTest::StoredObject(newTransformer().Ptr());
    // Class name, then the 1026 words.
    ASSERT_GT(state.size(), 1026u * 4);
    // The words fill the last 1026 * 4 = 4104 bytes. The assertion before this keeps the unsigned
    // subtraction from wrapping around.
    const std::size_t words = state.size() - 1026 * 4;
    TBytes zeroState = state;
    std::fill(zeroState.begin() + static_cast<long>(words), zeroState.end(), 0);
    TBytes tail = state;
    // Setting the very last byte to 1 is enough to make the state unacceptable.
    tail.back() = 1;
    for(const TBytes& damaged : {zeroState, tail}) {
        EXPECT_EQ(TestSupport::CheckErrorId([&] { LearningTest::LoadedObject(damaged); }), "ERR_BAD_ARCHIVE");
    }
    // One missing byte at the end must be noticed too.
    EXPECT_EQ(TestSupport::CheckErrorId([&] { LearningTest::LoadedObject(state, static_cast<int>(state.size()) - 1); }),
              "ERR_BAD_ARCHIVE");
}

TEST(CnnDistortionTransformer, MissingOrForeignArgumentsAreInternalErrors)
{
    const CPtr<CCnnDistortionTransfromer> transformer = newTransformer();
    const CPtr<IImage> source = page();
    // A real object of another class, so that the type check is reached and not just the null
    // check.
    const CPtr<BObj::IObject> foreign = BObj::CreateObject<BObj::IObject>(u"Image.RotationParams");
    CPtr<IImage> result;
    EXPECT_NE(TestSupport::InternalErrorSource(
                  [&] { transformer->Transform(result, nullptr, defaultParams().Ptr(), nullptr); }),
              "");
    EXPECT_NE(TestSupport::InternalErrorSource([&] { transformer->Transform(result, source.Ptr(), nullptr, nullptr); }),
              "");
    EXPECT_NE(
        TestSupport::InternalErrorSource([&] { transformer->Transform(result, source.Ptr(), foreign.Ptr(), nullptr); }),
        "");
}

} // namespace
