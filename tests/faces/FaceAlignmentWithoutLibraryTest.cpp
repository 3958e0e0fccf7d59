// Face alignment where no face-landmark library lies beside the module (this
// test program's folder has none; tests/faces/facelandmarks runs it with one).
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "faces/FaceAlignment.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>

using namespace Image;

TEST(FaceAlignmentWithoutLibrary, EveryAlignmentReportsTheMissingLibrary)
{
    const BObj::CPtr<IFaceAlignment> alignment = BObj::CreateObject<IFaceAlignment>(FaceAlignmentClassName);
    ASSERT_NE(nullptr, alignment);
    const BObj::CPtr<IImage> image = TestSupport::MakeGrayImage(40, 30, [](int x, int) { return x; });
    BObj::CArray<CFPoint> landmarks;
    // No broken library is kept: the second call looks for the file again.
    for(int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ("ERR_IMAGE_ANALYSIS_STASM_NOT_FOUND",
                  TestSupport::CheckErrorId([&] { alignment->Align(image.Ptr(), landmarks); }));
    }
}
