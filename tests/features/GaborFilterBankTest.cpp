/*
 * Checks the filter banks made by the builder from a frequency range or from octaves, and the
 * stored form of a bank. Banks are read through a helper that copies the filters out and compares
 * their number with the bank's own count. In both designs the filters lie scale by scale, with the
 * orientations of one scale next to each other, and the tests index them on that basis. Designs
 * that cannot give a proper bank must end in an internal error, and a failed load must leave the
 * bank as it was.
 */
#include "features/GaborFilterBank.h"
#include "ArchiveBytes.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>

namespace {

using BObj::CArray;
using BObj::CPtr;
using Image::CBaseGaborFilterBank;
using Image::CGaborFilter;
using Image::IGaborFilterBankBuilder;
using TestSupport::InternalErrorSource;

CPtr<IGaborFilterBankBuilder> builder()
{
    return BObj::CreateObject<IGaborFilterBankBuilder>(u"Image.Analysis.GaborFilterBankBuilder");
}

CArray<CGaborFilter> filtersOf(const Image::IGaborFilterBank& bank)
{
    CArray<CGaborFilter> filters;
    bank.GetFilters(filters);
    EXPECT_EQ(filters.Size(), bank.GetFiltersCount());
    return filters;
}

TEST(GaborFilterBank, FrequencyRangeGivesTouchingScalesFromTheLowestFrequency)
{
    // The range 0.05 to 0.4 spans a factor of 8, so four scales stand a factor of 2 apart.
    // FirstScale falls from 2 / 0.05 = 40 to 2 / 0.4 = 5 as the frequency rises.
    const CArray<CGaborFilter> filters = filtersOf(*builder()->BuildByFrequencyRange(0.05, 0.4, 4, 4));
    ASSERT_EQ(filters.Size(), 16);
    const double first[] = {40, 20, 10, 5};
    const double second[] = {22.486875015513306, 11.243437507756653, 5.621718753878326, 2.810859376939163};
    for(int s = 0; s < 4; ++s) {
        for(int i = 0; i < 4; ++i) {
            // The scale is the outer index and the orientation the inner one. Filter 6, for
            // example, has s = 1 and i = 2, so its FirstScale is 20 and its Orientation is pi / 2.
            const CGaborFilter& f = filters[s * 4 + i];
            EXPECT_NEAR(f.FirstScale, first[s], 1e-12) << s << " " << i;
            EXPECT_NEAR(f.SecondScale, second[s], 1e-12) << s << " " << i;
            EXPECT_NEAR(f.Orientation, i * std::numbers::pi / 4, 1e-15);
            EXPECT_NEAR(f.Shape, 1.17157287525381, 1e-13);
        }
    }
}

TEST(GaborFilterBank, OctavesCoverThePowersOfTwoAroundTheRange)
{
    // 0.05 lies between 1/32 and 1/16, and 0.4 between 1/4 and 1/2. The bank takes the outer
    // powers as well, so the exponents run from -5 to -1, and five scales with 8 orientations give
    // 40 filters.
    const CArray<CGaborFilter> filters = filtersOf(*builder()->BuildByOctaves(1.0, 0.05, 0.4, 8, 0.5));
    ASSERT_EQ(filters.Size(), 40);
    const double c = 0.5621718753878328;
    for(int s = 0; s < 5; ++s) {
        const double scale = std::exp2(s - 5); // 1/32 .. 1/2
        for(int i = 0; i < 8; ++i) {
            const CGaborFilter& f = filters[s * 8 + i];
            // The two scales are inverse to each other: for scale 1/32, FirstScale is 0.56217... *
            // 32 = 17.9895, the value checked once more after the loop.
            EXPECT_NEAR(f.FirstScale, c / scale, 1e-12);
            EXPECT_DOUBLE_EQ(f.SecondScale, scale);
            EXPECT_NEAR(f.Orientation, i * std::numbers::pi / 8, 1e-15);
            EXPECT_DOUBLE_EQ(f.Shape, 0.5);
        }
    }
    EXPECT_NEAR(filters[0].FirstScale, 17.989500012410648, 1e-12);
    // Zero orientations give an empty bank here, while BuildByFrequencyRange treats them as an
    // error in the next test.
    EXPECT_EQ(builder()->BuildByOctaves(1.0, 0.05, 0.4, 0, 0.5)->GetFiltersCount(), 0);
}

TEST(GaborFilterBank, BadDesignsAreInternalErrors)
{
    const CPtr<IGaborFilterBankBuilder> b = builder();
    // Each case spoils a design that is otherwise like the good ones above. A zero or negative x1
    // has no finite power of two below it to start from. NaN needs a check of its own kind,
    // because an ordered comparison with it is false and a plain range test may let it through.
    const struct {
        const char* what;
        std::function<void()> build;
    } cases[] = {
        {"one scale", [&] { b->BuildByFrequencyRange(0.05, 0.4, 4, 1); }},
        {"no orientation", [&] { b->BuildByFrequencyRange(0.05, 0.4, 0, 4); }},
        {"fMax = fMin", [&] { b->BuildByFrequencyRange(0.4, 0.4, 4, 4); }},
        {"fMax < fMin", [&] { b->BuildByFrequencyRange(0.4, 0.05, 4, 4); }},
        {"fMin 0", [&] { b->BuildByFrequencyRange(0.0, 0.4, 4, 4); }},
        {"fMax infinite", [&] { b->BuildByFrequencyRange(0.05, INFINITY, 4, 4); }},
        {"one power of two", [&] { b->BuildByOctaves(1.0, 0.25, 0.25, 8, 0.5); }},
        {"x1 at zero", [&] { b->BuildByOctaves(1.0, 0.0, 0.4, 8, 0.5); }},
        {"x1 negative", [&] { b->BuildByOctaves(1.0, -1.0, 0.4, 8, 0.5); }},
        {"NaN bandwidth", [&] { b->BuildByOctaves(NAN, 0.05, 0.4, 8, 0.5); }},
    };
    for(const auto& c : cases) {
        EXPECT_NE(InternalErrorSource(c.build), "") << c.what;
    }
}

TEST(GaborFilterBank, StoredBankReadsBackAndBadCountsChangeNothing)
{
    CBaseGaborFilterBank bank(CArray<CGaborFilter>{{1, 2, 3, 4}, {5, 6, 7, 8}});
    const FeaturesTests::TBytes bytes = FeaturesTests::StoredBytes([&](BObj::CArchive& a) { bank.Serialize(a); });
    // The number of filters comes first. In each record Shape is written before FirstScale,
    // SecondScale and Orientation, although it is the last value in the initialiser: {1, 2, 3, 4}
    // is stored as 4, 1, 2, 3.
    const FeaturesTests::TBytes expected = TestSupport::Joined(
        {TestSupport::IntBytes({2}), TestSupport::DoubleBytes(4), TestSupport::DoubleBytes(1),
         TestSupport::DoubleBytes(2), TestSupport::DoubleBytes(3), TestSupport::DoubleBytes(8),
         TestSupport::DoubleBytes(5), TestSupport::DoubleBytes(6), TestSupport::DoubleBytes(7)});
    EXPECT_EQ(bytes, expected);

    CBaseGaborFilterBank loaded;
    FeaturesTests::LoadBytes(bytes, [&](BObj::CArchive& a) { loaded.Serialize(a); });
    const CArray<CGaborFilter> filters = filtersOf(loaded);
    ASSERT_EQ(filters.Size(), 2);
    EXPECT_EQ(filters[1].FirstScale, 5);
    EXPECT_EQ(filters[1].SecondScale, 6);
    EXPECT_EQ(filters[1].Orientation, 7);
    EXPECT_EQ(filters[1].Shape, 8);

    const FeaturesTests::TBytes bad[] = {
        TestSupport::IntBytes({-1}),
        TestSupport::IntBytes({3}), // promises more records than follow
        FeaturesTests::TBytes(bytes.begin(), bytes.end() - 1),
    };
    for(const FeaturesTests::TBytes& b : bad) {
        EXPECT_EQ(FeaturesTests::LoadError(b, [&](BObj::CArchive& a) { loaded.Serialize(a); }), "ERR_BAD_ARCHIVE");
        // The same bank is used for each bad input, so it must still have its two filters after
        // every failure. A load that resized the bank before reading the records would fail here.
        EXPECT_EQ(loaded.GetFiltersCount(), 2);
    }
}

} // namespace
