/*
 * Checks the extractor that turns an image into the features of a convolutional backbone, either
 * from the whole stretched image or from fourteen crops. Tests save small backbones into a model
 * folder first, since creating an extractor loads its backbone by type or name. The expected
 * values rest on a simple relation: for the fast backbone each feature is the mean darkness of one
 * cell in a 3 by 3 grid, numbered row by row. The later tests cover rotations, the current and
 * older archive forms, damaged archives and calls made in the wrong state.
 */
#include "TestBackbones.h"
#include "cnn/LearningTestSupport.h"
#include "support/ErrorChecks.h"
#include "support/ModelFolder.h"
#include "classifiers/CnnFeaturesExtractor.h"
#include "image/Image.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <algorithm>

namespace {

using namespace Image;
using BObj::CPtr;
using ClassifiersTest::Extractor;
using ClassifiersTest::GrayImage;
using LearningTest::TBytes;

// On a tie the lowest index wins, because only a strictly greater value replaces the best. The
// caller supplies the count, which must cover all cells of interest.
int argmax(const VexML::CSparseFloatVector& features, int count)
{
    int best = 0;
    for(int i = 1; i < count; ++i) {
        if(features.GetValue(i) > features.GetValue(best)) {
            best = i;
        }
    }
    return best;
}

TEST(CnnFeaturesExtractor, SizesAndFeatureCountsOfTheBackbones)
{
    const TestSupport::CModelFolder folder("cnn-features-sizes");
    struct CCase {
        TCnnBackbone Backbone;
        int Enlarged;
        int Features; // cells x cells x channels
    };
    // With three cells each way, 9 features mean 3 x 3 x 1 and 27 mean 3 x 3 x 3.
    const CCase cases[] = {
        {CB_FastConvNet, 303, 9},
        {CB_ResNet50Compressed, 300, 27},
        {CB_ResNet18, 342, 9},
        {CB_MobileNetV3Docs, 299, 27},
    };
    for(const CCase& c : cases) {
        // The backbone must be saved before the extractor is made, as Extractor loads it.
        ClassifiersTest::SaveBackbone(folder, c.Backbone);
        const CPtr<CCnnFeaturesExtractor> extractor = Extractor(c.Backbone);
        SCOPED_TRACE(extractor->GetBackboneName().CreateString().Ptr());
        EXPECT_EQ(extractor->GetEnlargedSize(), BObj::CSize(c.Enlarged, c.Enlarged));
        EXPECT_EQ(extractor->GetFeaturesCount(), c.Features);
        extractor->SetCropMode(CnnFourteenCropsMode);
        // The count follows the crop mode at once, without a new initialization: 27 features
        // become 14 * 27 = 378.
        EXPECT_EQ(extractor->GetFeaturesCount(), 14 * c.Features);
        TCnnFeatures features;
        extractor->CalculateFeatures(GrayImage(120, 90, [](int x, int) { return x < 60 ? 255 : 0; }).Ptr(), features);
        EXPECT_EQ(features.Size(), 14 * c.Features);
        extractor->SetCropMode(CnnWholeImageMode);
        EXPECT_EQ(extractor->GetFeaturesCount(), c.Features);
        // The array still holds the fourteen-crop result, so this also shows that the call
        // replaces old contents and does not append.
        extractor->CalculateFeatures(GrayImage(120, 90, [](int x, int) { return x < 60 ? 255 : 0; }).Ptr(), features);
        EXPECT_EQ(features.Size(), c.Features);
    }
}

TEST(CnnFeaturesExtractor, WholeImageFeaturesAreTheCellMeansOfTheStretchedImage)
{
    const TestSupport::CModelFolder folder("cnn-features-values");
    ClassifiersTest::SaveBackbone(folder, CB_FastConvNet);
    const CPtr<CCnnFeaturesExtractor> extractor = Extractor(CB_FastConvNet);
    // Ink in the left third of a wide page: the left column of cells is dark.
    const CPtr<IImage> page = GrayImage(600, 200, [](int x, int) { return x < 200 ? 255 : 0; });
    const VexML::CSparseFloatVector features = extractor->CalculateSparseFeatures(page.Ptr());
    // All nine values count as elements, even the six that are near zero.
    EXPECT_EQ(features.NumberOfElements(), 9);
    for(int i = 0; i < 9; ++i) {
        // i % 3 is the column of a cell, so cells 0, 3 and 6 are the dark ones.
        EXPECT_NEAR(features.GetValue(i), i % 3 == 0 ? 1.0f : 0.0f, 0.02f) << i;
    }
}

TEST(CnnFeaturesExtractor, FourteenCropsOfTheWidePage)
{
    // The shorter side is brought to 303 and the other keeps the proportion: 600 * 303 / 300 =
    // 606.
    EXPECT_EQ(FourteenCropsImageSize(BObj::CSize(600, 300), BObj::CSize(303, 303)), BObj::CSize(606, 303));
    EXPECT_EQ(FourteenCropsImageSize(BObj::CSize(300, 600), BObj::CSize(303, 303)), BObj::CSize(303, 606));
    BObj::CArray<BObj::CPoint> positions;
    FourteenCropsPositions(BObj::CSize(606, 303), BObj::CSize(227, 227), positions);
    // The free room is 606 - 227 = 379 across and 303 - 227 = 76 down. The order is four corners,
    // the centre at half of each (189.5 rounds to 190), then the middle of the left and right
    // edges.
    const BObj::CPoint expected[] = {{0, 0}, {379, 0}, {0, 76}, {379, 76}, {190, 38}, {0, 38}, {379, 38}};
    ASSERT_EQ(positions.Size(), 7);
    for(int i = 0; i < 7; ++i) {
        EXPECT_EQ(positions[i], expected[i]) << i;
    }

    // The crops the network runs: in each, the top-left pixel's darkness
    // tells where it was cut (the darkness grows with x, or with y), and every
    // second crop is cut from the mirrored page.
    const TestSupport::CModelFolder folder("cnn-features-crops");
    ClassifiersTest::SaveBackbone(folder, CB_FastConvNet);
    const CPtr<CCnnFeaturesExtractor> extractor = Extractor(CB_FastConvNet);
    extractor->SetCropMode(CnnFourteenCropsMode);
    struct CGradient {
        int (*Value)(int x, int y);
        bool AlongX;
    };
    // Dividing by the last coordinate, 599 or 299, spreads the darkness over the full range 0 to
    // 255.
    const CGradient gradients[] = {
        {[](int x, int) { return x * 255 / 599; }, true},
        {[](int, int y) { return y * 255 / 299; }, false},
    };
    for(const CGradient& gradient : gradients) {
        BObj::CArray<CPtr<IImage>> crops;
        extractor->PrepareImages(GrayImage(600, 300, gradient.Value).Ptr(), crops);
        ASSERT_EQ(crops.Size(), 14);
        for(int i = 0; i < 14; ++i) {
            ASSERT_EQ(crops[i]->GetInfo()->GetWidth(), 227);
            ASSERT_EQ(crops[i]->GetInfo()->GetHeight(), 227);
            // Crops come in pairs per position: even ones from the page as it is, odd ones from
            // its mirror image.
            const BObj::CPoint p = expected[i / 2];
            const bool mirrored = i % 2 == 1;
            // In the mirrored page, column x shows what was in column 605 - x. At position 379,
            // crop 2 expects 379 / 605 * 255, about 160, and crop 3 expects 226 / 605 * 255, about
            // 95. Mirroring leaves the vertical gradient alone.
            double position = gradient.AlongX ? (mirrored ? 605 - p.x : p.x) / 605.0 : p.y / 302.0;
            const auto reader = BObj::CheckedCast<IGrayImageReader>(crops[i]->GetReader());
            const int darkness = reader->GetLine(0)[0];
            // The value has been copied out above, so the line can be given back before the
            // comparison.
            reader->ReleaseLine(0);
            EXPECT_NEAR(darkness, position * 255, 3.0) << "crop " << i;
        }
    }
}

TEST(CnnFeaturesExtractor, RotatedFeaturesComeInTheOrderOfTheAngles)
{
    const TestSupport::CModelFolder folder("cnn-features-rotations");
    ClassifiersTest::SaveBackbone(folder, CB_FastConvNet);
    const CPtr<CCnnFeaturesExtractor> extractor = Extractor(CB_FastConvNet);
    // Ink in the top-left cell only; turned counterclockwise it goes to the
    // bottom-left (cell 6), the bottom-right (8) and the top-right (2).
    const CPtr<IImage> page = GrayImage(300, 300, [](int x, int y) { return x < 100 && y < 100 ? 255 : 0; });
    BObj::CArray<VexML::CSparseFloatVector> rotated;
    // Gives the three turned pages only; the upright page is not among the results.
    CCnnFeaturesExtractor::CalculateRotatedFeatures(page.Ptr(), *extractor, rotated);
    ASSERT_EQ(rotated.Size(), 3);
    EXPECT_EQ(argmax(rotated[0], 9), 6);
    EXPECT_EQ(argmax(rotated[1], 9), 8);
    EXPECT_EQ(argmax(rotated[2], 9), 2);

    CCnnFeaturesExtractorWrapper calculator(extractor);
    BObj::CArray<BObj::CArray<double>> all;
    calculator.CalculateFeaturesWithRotations(page.Ptr(), all);
    // Unlike the static method, the wrapper puts the upright page first, so its rows are one ahead
    // of those above.
    ASSERT_EQ(all.Size(), 4);
    for(int k = 0; k < 4; ++k) {
        ASSERT_EQ(all[k].Size(), 9);
        const int expected[] = {0, 6, 8, 2};
        EXPECT_EQ(std::max_element(all[k].begin(), all[k].end()) - all[k].begin(), expected[k]) << k;
    }
    BObj::CArray<double> plain;
    calculator.CalculateFeatures(page.Ptr(), plain);
    // The plain call must agree exactly with the first row, with no tolerance.
    EXPECT_EQ(plain, all[0]);
}

TBytes storedExtractor(const CPtr<CCnnFeaturesExtractor>& extractor)
{
    return LearningTest::StoredObject(extractor.Ptr());
}

CPtr<CCnnFeaturesExtractor> loadedExtractor(const TBytes& bytes)
{
    return BObj::CheckedCast<CCnnFeaturesExtractor>(LearningTest::LoadedObject(bytes));
}

// The version 1 form: name, the four sizes, the crop mode.
TBytes versionOneForm(const char16_t* name, int cropMode)
{
    // The sizes 1 to 4 are deliberately unlike those of any backbone used here: a loader that
    // trusted them would fail the size checks in the round-trip test.
    return LearningTest::Written([&](BObj::CArchive& archive) {
        archive << BObj::CString("Image.Analysis.CnnFeaturesExtractorClass");
        archive.SerializeVersion(1);
        archive << BObj::CUnicodeString(name) << 1 << 2 << 3 << 4;
        archive.WriteSmallValue(cropMode);
    });
}

TEST(CnnFeaturesExtractor, ArchiveRoundTripAndTheOlderForm)
{
    const TestSupport::CModelFolder folder("cnn-features-archive");
    ClassifiersTest::SaveBackbone(folder, CB_FastConvNet);
    const CPtr<CCnnFeaturesExtractor> extractor = Extractor(CB_FastConvNet);
    extractor->SetCropMode(CnnFourteenCropsMode);
    const CPtr<IImage> page = GrayImage(400, 250, [](int x, int y) { return (x * 3 + y) % 256; });
    TCnnFeatures expected;
    extractor->CalculateFeatures(page.Ptr(), expected);

    // The crop mode was changed before storing, so the round trip proves that it is stored along
    // with the backbone's name.
    const TBytes bytes = storedExtractor(extractor);
    const CPtr<CCnnFeaturesExtractor> loaded = loadedExtractor(bytes);
    EXPECT_EQ(loaded->GetBackboneName(), BObj::CUnicodeString(u"Fast ConvNet"));
    EXPECT_EQ(loaded->GetCropMode(), CnnFourteenCropsMode);
    EXPECT_EQ(loaded->GetFeaturesCount(), 14 * 9);
    TCnnFeatures features;
    loaded->CalculateFeatures(page.Ptr(), features);
    EXPECT_EQ(features, expected);
    // Storing again writes the same bytes.
    EXPECT_EQ(storedExtractor(loaded), bytes);

    // The sizes come from the named backbone and not from the archive: 227 and 303 are expected
    // although 1 to 4 were written. The stored crop mode 1 reads as the whole-image mode.
    const CPtr<CCnnFeaturesExtractor> old = loadedExtractor(versionOneForm(u"Fast ConvNet", 1));
    EXPECT_EQ(old->GetInputSize(), BObj::CSize(227, 227));
    EXPECT_EQ(old->GetEnlargedSize(), BObj::CSize(303, 303));
    EXPECT_EQ(old->GetCropMode(), CnnWholeImageMode);
    // An object read from the older form is written in the current one, byte for byte like a newly
    // made extractor.
    EXPECT_EQ(storedExtractor(old), storedExtractor(Extractor(CB_FastConvNet)));
}

TEST(CnnFeaturesExtractor, DamagedArchivesAreBadArchives)
{
    const TestSupport::CModelFolder folder("cnn-features-damaged");
    ClassifiersTest::SaveBackbone(folder, CB_FastConvNet);
    const TBytes bytes = storedExtractor(Extractor(CB_FastConvNet));
    // Tries every proper prefix, from no bytes at all to all but the last one; the full length is
    // left out because it loads.
    for(int length = 0; length < static_cast<int>(bytes.size()); ++length) {
        EXPECT_EQ(TestSupport::CheckErrorId([&] { LearningTest::LoadedObject(bytes, length); }), "ERR_BAD_ARCHIVE")
            << length;
    }
    // An unknown backbone name, then crop modes on either side of the valid 1.
    const TBytes damaged[] = {
        versionOneForm(u"Slow ConvNet", 1),
        versionOneForm(u"Fast ConvNet", 2),
        versionOneForm(u"Fast ConvNet", -1),
    };
    for(const TBytes& form : damaged) {
        EXPECT_EQ(TestSupport::CheckErrorId([&] { LearningTest::LoadedObject(form); }), "ERR_BAD_ARCHIVE");
    }
}

TEST(CnnFeaturesExtractor, MisuseIsAnInternalError)
{
    const TestSupport::CModelFolder folder("cnn-features-misuse");
    ClassifiersTest::SaveBackbone(folder, CB_FastConvNet);
    // Straight from the factory the object has no backbone yet, so asking for the count, setting
    // the mode and storing must all fail until it is initialized.
    const CPtr<CCnnFeaturesExtractor> fresh = BObj::CreateObject<CCnnFeaturesExtractor>(CnnFeaturesExtractorClassName);
    EXPECT_NE(TestSupport::InternalErrorSource([&] { fresh->GetFeaturesCount(); }), "");
    EXPECT_NE(TestSupport::InternalErrorSource([&] { fresh->SetCropMode(0); }), "");
    EXPECT_NE(TestSupport::InternalErrorSource([&] { storedExtractor(fresh); }), "");
    // The name differs from the real one only in the case of one letter, so matching is
    // case-sensitive.
    EXPECT_NE(TestSupport::InternalErrorSource([&] { fresh->InitializeByName(u"Fast Convnet"); }), "");

    const CPtr<CCnnFeaturesExtractor> extractor = Extractor(CB_FastConvNet);
    // Initialization works once; even repeating it with the same backbone is an error.
    EXPECT_NE(TestSupport::InternalErrorSource([&] { extractor->InitializeByType(CB_FastConvNet); }), "");
    TCnnFeatures features;
    EXPECT_NE(TestSupport::InternalErrorSource([&] { extractor->CalculateFeatures(nullptr, features); }), "");
    // An unknown mode is accepted here and is only reported when features are calculated.
    extractor->SetCropMode(5);
    const CPtr<IImage> page = GrayImage(50, 50, [](int, int) { return 0; });
    EXPECT_NE(TestSupport::InternalErrorSource([&] { extractor->CalculateFeatures(page.Ptr(), features); }), "");
    EXPECT_NE(TestSupport::InternalErrorSource([] { CCnnFeaturesExtractorWrapper wrapper(nullptr); }), "");

    // A network with two sinks is refused while the extractor is being created, before any image
    // is seen.
    ClassifiersTest::SaveTwoSinksBackbone(folder, CB_ResNet18);
    EXPECT_NE(TestSupport::InternalErrorSource([] { Extractor(CB_ResNet18); }), "");
    try {
        // No model was saved for this backbone. A missing file must surface as a file error of the
        // not-found type, not as an internal error, so it is caught by its own class.
        Extractor(CB_MobileNetV3ImageNet);
        ADD_FAILURE() << "no error";
    } catch(const BObj::CFileException& e) {
        EXPECT_EQ(e.Type(), BObj::FE_NotFound);
    }
}

} // namespace
