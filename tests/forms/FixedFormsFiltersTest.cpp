#include "FormFilterNetworks.h"
#include "support/ErrorChecks.h"
#include "support/StoredBytes.h"
#include "toolset/ModuleServices.h"
#include "image/Morphology.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

using namespace Image;
using CnnTest::TPixel;
using TestSupport::InternalErrorSource;

TPixel pixelAt(IImage& image, int x, int y)
{
    const BObj::CPtr<IRGBImageReader> reader = BObj::CheckedCast<IRGBImageReader>(image.GetReader());
    const BYTE* line = reader->GetLine(y);
    const TPixel pixel{line[3 * x], line[3 * x + 1], line[3 * x + 2]};
    reader->ReleaseLine(y);
    return pixel;
}

BYTE grayAt(IImage& image, int x, int y)
{
    const BObj::CPtr<IGrayImageReader> reader = BObj::CheckedCast<IGrayImageReader>(image.GetReader());
    const BYTE value = reader->GetLine(y)[x];
    reader->ReleaseLine(y);
    return value;
}

TEST(FixedFormsWorkingSizes, Variations)
{
    const CFixedFormsVariationsMetaparams params;
    const std::pair<BObj::CSize, BObj::CSize> cases[] = {{{1000, 100}, {640, 64}}, {{300, 64}, {288, 64}},
        {{100, 100}, {64, 64}}, {{640, 480}, {96, 64}}, {{50, 1000}, {32, 64}}, {{8192, 64}, {8192, 64}},
        {{8208, 64}, {2048, 32}}, {{20000, 100}, {2048, 32}}};
    for(const auto& [size, working] : cases) {
        EXPECT_EQ(FixedForms::VariationsWorkingSize(size.cx, size.cy, params), working) << size.cx << "x" << size.cy;
    }
}

TEST(FixedFormsWorkingSizes, Fields)
{
    const CFixedFormsMetaparams params;
    const std::pair<BObj::CSize, BObj::CSize> cases[] = {{{1000, 100}, {640, 64}}, {{300, 40}, {480, 64}},
        {{50, 1000}, {16, 64}}, {{4992, 64}, {4992, 64}}, {{5000, 64}, {2496, 32}}, {{20000, 100}, {2496, 16}}};
    for(const auto& [size, working] : cases) {
        EXPECT_EQ(FixedForms::CalculateFieldWorkingSize(size.cx, size.cy, 64, params), working)
            << size.cx << "x" << size.cy;
    }
    EXPECT_EQ(FixedForms::FeatureMapSize({384, 96}, 16), BObj::CSize(24, 6));
    EXPECT_EQ(FixedForms::FeatureMapSize({8, 4}, 16), BObj::CSize(1, 1));

    const TestSupport::CModelFolder folder("forms-feature-sizes");
    FormsTest::SaveVariantsNetwork(folder);
    const std::pair<BObj::CArray<BObj::CSize>, BObj::CSize> features[] = {{{{400, 90}, {380, 100}}, {384, 96}},
        {{{400, 30}}, {848, 64}}, {{{2000, 200}}, {1280, 128}}, {{{6, 5}}, {80, 64}}};
    for(const auto& [sizes, working] : features) {
        EXPECT_EQ(FixedForms::CalculateFeaturesWorkingSize(sizes), working);
    }
    EXPECT_NE(InternalErrorSource([] { FixedForms::CalculateFeaturesWorkingSize({}); }), "");
}

TEST(FixedFormsMetaparams, StoredFormsAndRefusedValues)
{
    const auto store = [](BObj::IObject& object) {
        BObj::CMemoryFile file;
        {
            BObj::CArchive archive(file, BObj::CArchive::Storing);
            object.Serialize(archive);
        }
        return TestSupport::TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
    };
    const auto load = [](BObj::IObject& object, const TestSupport::TBytes& bytes) {
        return TestSupport::CheckErrorId([&] {
            BObj::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
            BObj::CArchive archive(file, BObj::CArchive::Loading);
            object.Serialize(archive);
        });
    };
    CFixedFormsVariationsMetaparams variations;
    EXPECT_EQ(store(variations), TestSupport::Joined({TestSupport::TBytes{0}, TestSupport::IntBytes({32, 2048, 256, 4})}));
    CFixedFormsMetaparams fields;
    fields.MinHeight = 10;
    EXPECT_EQ(store(fields), TestSupport::Joined({TestSupport::TBytes{0}, TestSupport::IntBytes({16, 2496, 128})}));
    EXPECT_EQ(load(fields, TestSupport::Joined({TestSupport::TBytes{0}, TestSupport::IntBytes({8, 100, 50})})), "");
    EXPECT_EQ(fields.SizeMultiple, 8);
    EXPECT_EQ(fields.MinHeight, 64);
    EXPECT_EQ(load(variations, TestSupport::Joined({TestSupport::TBytes{0}, TestSupport::IntBytes({0, 1, 1, 4})})),
        BObj::ERR_BAD_ARCHIVE.Identifier());
    EXPECT_EQ(load(fields, TestSupport::Joined({TestSupport::TBytes{0}, TestSupport::IntBytes({16, -1, 128})})),
        BObj::ERR_BAD_ARCHIVE.Identifier());
    EXPECT_EQ(fields.SizeMultiple, 8);
    EXPECT_NE(load(fields, TestSupport::Joined({TestSupport::TBytes{1}, TestSupport::IntBytes({16, 2496, 128})})), "");
}

// A 128 x 64 target: red 200 where the field's content is (a 40 x 20 block),
// red 100 elsewhere; the variation's red is 150 everywhere.
TPixel targetPixel(int x, int y)
{
    const bool content = x >= 30 && x < 70 && y >= 20 && y < 40;
    return {40, 60, content ? 200 : 100};
}

TEST(FixedFormsVariationsFiltering, KeepsTheTargetWhereTheNetworkSaysAndWhitensTheRest)
{
    const TestSupport::CModelFolder folder("forms-variations");
    FormsTest::SaveVariationsNetwork(folder);
    const BObj::CArray<BObj::CPtr<IImage>> images{CnnTest::ColorImage(128, 64, targetPixel),
        CnnTest::ColorImage(128, 64, [](int, int) { return TPixel{40, 60, 150}; }),
        CnnTest::ColorImage(128, 64, [](int, int) { return TPixel{0, 0, 0}; }),
        CnnTest::ColorImage(128, 64, [](int, int) { return TPixel{9, 9, 9}; })};
    const auto filter = BObj::CreateObject<IFixedFormsVariationsFiltering>(FixedFormsVariationsFilteringClassName);
    const BObj::CPtr<IImage> result = filter->Filter(images);
    ASSERT_EQ(FixedForms::SizeOf(result.Ptr()), BObj::CSize(128, 64));
    for(int y = 0; y < 64; ++y) {
        for(int x = 0; x < 128; ++x) {
            const TPixel expected = targetPixel(x, y)[2] == 200 ? targetPixel(x, y) : TPixel{255, 255, 255};
            ASSERT_EQ(pixelAt(*result, x, y), expected) << x << " " << y;
        }
    }
}

TEST(FixedFormsVariationsFiltering, RefusedRequests)
{
    const TestSupport::CModelFolder folder("forms-variations-refused");
    const auto filter = BObj::CreateObject<IFixedFormsVariationsFiltering>(FixedFormsVariationsFilteringClassName);
    const auto image = [](int width) { return CnnTest::ColorImage(width, 64, targetPixel); };
    const BObj::CArray<BObj::CPtr<IImage>> four{image(128), image(128), image(128), image(128)};
    try {
        filter->Filter(four);
        ADD_FAILURE() << "no model, yet a result";
    } catch(const BObj::CFileException& e) {
        EXPECT_EQ(e.FileName(), BObj::CUnicodeString(FixedFormsVariationsModelName));
    }
    FormsTest::SaveVariationsNetwork(folder, 3);
    EXPECT_NE(InternalErrorSource([&] { filter->Filter(four); }), "");
    FormsTest::SaveVariationsNetwork(folder);
    EXPECT_NE(InternalErrorSource([&] { filter->Filter({image(128), image(128), image(128), image(128), image(128)}); }),
        "");
    EXPECT_NE(InternalErrorSource([&] { filter->Filter({image(128), image(127), image(128), image(128)}); }), "");
    EXPECT_NE(InternalErrorSource([&] { filter->Filter({image(128), nullptr, image(128), image(128)}); }), "");
    EXPECT_NE(InternalErrorSource([&] { filter->Filter({}); }), "");
    FormsTest::SaveVariationsNetwork(folder, 5);
    EXPECT_EQ(FixedForms::SizeOf(filter->Filter({image(128), image(128), image(128), image(128), image(128)}).Ptr()),
        BObj::CSize(128, 64));
}

TEST(FixedFormsFieldFiltering, ByTemplateKeepsThePixelsTheTemplateLacks)
{
    const TestSupport::CModelFolder folder("forms-template");
    FormsTest::SaveTemplateNetwork(folder);
    const auto filter = BObj::CreateObject<IFixedFormsFieldFiltering>(FixedFormsFieldFilteringClassName);
    // The template is smaller and of another aspect ratio: it is stretched
    // to the target's working size.
    const BObj::CPtr<IImage> target = CnnTest::ColorImage(128, 64, targetPixel);
    const BObj::CPtr<IImage> templateImage = CnnTest::ColorImage(50, 40, [](int, int) { return TPixel{1, 2, 150}; });
    const BObj::CPtr<IImage> result = filter->FilterByTemplate(target.Ptr(), templateImage.Ptr());
    ASSERT_EQ(FixedForms::SizeOf(result.Ptr()), BObj::CSize(128, 64));
    for(int y = 0; y < 64; ++y) {
        for(int x = 0; x < 128; ++x) {
            const TPixel expected = targetPixel(x, y)[2] == 200 ? targetPixel(x, y) : TPixel{255, 255, 255};
            ASSERT_EQ(pixelAt(*result, x, y), expected) << x << " " << y;
        }
    }
    EXPECT_NE(InternalErrorSource([&] { filter->FilterByTemplate(nullptr, templateImage.Ptr()); }), "");
    EXPECT_NE(InternalErrorSource([&] { filter->FilterByTemplate(target.Ptr(), nullptr); }), "");
}

// 64 x 64 field images: red `base` with a brighter 8 x 8 square at
// (16, 32), a quarter of the feature cell it lies in.
BObj::CPtr<IImage> fieldImage(int base)
{
    return CnnTest::ColorImage(64, 64, [base](int x, int y) {
        const bool mark = x >= 16 && x < 24 && y >= 32 && y < 40;
        return TPixel{0, 0, mark ? base + 64 : base};
    });
}

TEST(FixedFormsFieldFiltering, FieldFeaturesAreTheMeanOfTheNetworksOutputs)
{
    const TestSupport::CModelFolder folder("forms-features");
    FormsTest::SaveFeatureNetwork(folder);
    FormsTest::SaveVariantsNetwork(folder);
    const auto filter = BObj::CreateObject<IFixedFormsFieldFiltering>(FixedFormsFieldFilteringClassName);
    const BObj::CPtr<IFixedFormsFieldFeature> first = filter->CalculateFieldFeatures({fieldImage(64)});
    const BObj::CPtr<IFixedFormsFieldFeature> second = filter->CalculateFieldFeatures({fieldImage(128)});
    const BObj::CPtr<IFixedFormsFieldFeature> both = filter->CalculateFieldFeatures({fieldImage(64), fieldImage(128)});
    EXPECT_EQ(both->GetWorkingSize(), BObj::CSize(64, 64));
    const VexML::CFloatVector a = first->GetFeatureVector();
    const VexML::CFloatVector b = second->GetFeatureVector();
    const VexML::CFloatVector mean = both->GetFeatureVector();
    ASSERT_EQ(mean.Size(), 4 * 4 * 256);
    for(int i = 0; i < mean.Size(); ++i) {
        EXPECT_FLOAT_EQ(mean[i], (a[i] + b[i]) / 2) << i;
    }
    // Channel 0 of a plain cell is the cell's normalised red.
    EXPECT_FLOAT_EQ(a[0], (64.0f - 128) / 64);
    EXPECT_EQ(a[1], 0.0f);
    EXPECT_NE(InternalErrorSource([&] { filter->CalculateFieldFeatures({fieldImage(64), nullptr}); }), "");
    EXPECT_NE(InternalErrorSource([&] { filter->CalculateFieldFeatures({}); }), "");
}

TEST(FixedFormsFieldFiltering, ByVariantsGivesTheMaskOfTheImage)
{
    const TestSupport::CModelFolder folder("forms-variants");
    FormsTest::SaveFeatureNetwork(folder);
    FormsTest::SaveVariantsNetwork(folder);
    const auto filter = BObj::CreateObject<IFixedFormsFieldFiltering>(FixedFormsFieldFilteringClassName);
    const BObj::CPtr<IFixedFormsFieldFeature> features = filter->CalculateFieldFeatures({fieldImage(64)});
    // A larger image of the field: fitted to the stored working size, its
    // mask stretched back to its own size.
    const BObj::CPtr<IImage> image = fieldImage(64);
    const BObj::CPtr<IImage> mask = filter->FilterByVariants(image.Ptr(), features.Ptr());
    ASSERT_EQ(mask->GetKind(), IK_Gray);
    ASSERT_EQ(FixedForms::SizeOf(mask.Ptr()), BObj::CSize(64, 64));
    // Output 0.5 + 0.25 (red - the cell's mean red), normalised: 0.5 on
    // plain cells; in the square's cell (mean 16 above the base) 0.6875 on
    // the square and 0.4375 beside it. A higher output is darker.
    EXPECT_EQ(grayAt(*mask, 5, 5), 127);
    EXPECT_EQ(grayAt(*mask, 20, 36), 175);
    EXPECT_EQ(grayAt(*mask, 28, 44), 111);
    // Features of another working size do not fit the network.
    const BObj::CPtr<IFixedFormsFieldFeature> wide =
        filter->CalculateFieldFeatures({CnnTest::ColorImage(200, 64, [](int, int) { return TPixel{0, 0, 9}; })});
    ASSERT_NE(wide->GetWorkingSize(), BObj::CSize(64, 64));
    const BObj::CPtr<IFixedFormsFieldFeature> mismatched(
        new CFixedFormsFieldFeatures(wide->GetFeatureVector(), BObj::CSize(64, 64)));
    EXPECT_NE(InternalErrorSource([&] { filter->FilterByVariants(image.Ptr(), mismatched.Ptr()); }), "");
    EXPECT_NE(InternalErrorSource([&] { filter->FilterByVariants(nullptr, features.Ptr()); }), "");
    EXPECT_NE(InternalErrorSource([&] { filter->FilterByVariants(image.Ptr(), nullptr); }), "");
}

TEST(FixedFormsFieldFiltering, FieldFeaturesRoundTrip)
{
    const auto filter = BObj::CreateObject<IFixedFormsFieldFiltering>(FixedFormsFieldFilteringClassName);
    VexML::CFloatVector vector(3);
    vector.SetAt(0, 1.5f);
    vector.SetAt(2, -0.25f);
    const BObj::CPtr<IFixedFormsFieldFeature> features(new CFixedFormsFieldFeatures(vector, BObj::CSize(48, 32)));
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        filter->SaveFieldFeatures(archive, features.Ptr());
        EXPECT_NE(InternalErrorSource([&] { filter->LoadFieldFeatures(archive); }), "");
        EXPECT_NE(InternalErrorSource([&] { filter->SaveFieldFeatures(archive, nullptr); }), "");
    }
    const TestSupport::TBytes bytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
    EXPECT_EQ(bytes, TestSupport::Joined({TestSupport::TBytes{0}, TestSupport::IntBytes({3}),
                         TestSupport::FloatBytes(1.5f), TestSupport::FloatBytes(0), TestSupport::FloatBytes(-0.25f),
                         TestSupport::IntBytes({48, 32})}));
    const auto load = [&filter](const TestSupport::TBytes& stored) {
        BObj::CMemoryFile in(stored.data(), static_cast<int>(stored.size()));
        BObj::CArchive archive(in, BObj::CArchive::Loading);
        return filter->LoadFieldFeatures(archive);
    };
    const BObj::CPtr<IFixedFormsFieldFeature> loaded = load(bytes);
    EXPECT_EQ(loaded->GetWorkingSize(), BObj::CSize(48, 32));
    EXPECT_EQ(loaded->GetFeatureVector()[2], -0.25f);
    {
        BObj::CMemoryFile in(bytes.data(), static_cast<int>(bytes.size()));
        BObj::CArchive archive(in, BObj::CArchive::Loading);
        EXPECT_NE(InternalErrorSource([&] { filter->SaveFieldFeatures(archive, features.Ptr()); }), "");
    }
    const TestSupport::TBytes damaged[] = {
        TestSupport::Joined({TestSupport::TBytes{0}, TestSupport::IntBytes({1 << 28})}),
        TestSupport::Joined({TestSupport::TBytes{0}, TestSupport::IntBytes({-1, 1, 1})}),
        TestSupport::Joined({TestSupport::TBytes{0}, TestSupport::IntBytes({0, 0, 32})}),
        TestSupport::Joined({TestSupport::TBytes{0}, TestSupport::IntBytes({1}),
            TestSupport::FloatBytes(std::nanf("")), TestSupport::IntBytes({4, 4})})};
    for(const TestSupport::TBytes& stored : damaged) {
        EXPECT_EQ(TestSupport::CheckErrorId([&] { load(stored); }), BObj::ERR_BAD_ARCHIVE.Identifier());
    }
}

} // namespace
