// The parameter objects of the extractors over the helper library.
#include "ArchiveBytes.h"
#include "features/DetectorParams.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>

namespace {

using BObj::CPtr;
using TestSupport::Joined;
using FeaturesTests::LoadBytes;
using FeaturesTests::LoadError;
using FeaturesTests::StoredBytes;
using TestSupport::IntBytes;
using TestSupport::InternalErrorSource;
using TestSupport::TBytes;

// The name selects the class at run time and T is the interface the caller wants, so the compiler
// can't tell when the two don't belong together. Each call in these tests has to pair them
// correctly.
template<class T>
CPtr<T> Create(const char16_t* name)
{
    return BObj::CreateObject<T>(name);
}

// These values are the baseline for the other tests here: a refused setter is expected to leave
// them in place, and the round trips store values that differ from them.
TEST(DetectorParams, DefaultsOfFreshObjects)
{
    const auto akaze = Create<Image::IAKAZEDetectorParams>(u"Image.Analysis.AKAZEDetectorParams");
    EXPECT_EQ(0.001, akaze->GetThreshold());
    EXPECT_EQ(1, akaze->GetDescriptorKind());

    const auto brisk = Create<Image::IBriskDetectorParams>(u"Image.Analysis.BRISKDetectorParams");
    // For BRISK, -1 means no maximum: the extractor then returns every point it detects and does
    // no thinning. The ORB and SIFT objects below start with a real maximum instead.
    EXPECT_EQ(-1, brisk->GetMaxPointsCount());
    EXPECT_EQ(-1, brisk->GetMaxDetectedPointsCount());
    EXPECT_EQ(30, brisk->GetThreshold());
    EXPECT_EQ(4, brisk->GetOctavesCount());
    EXPECT_TRUE(brisk->GetUseFilteredPoints());
    EXPECT_FALSE(brisk->GetOversampling());

    const auto orb = Create<Image::IORBDetectorParams>(u"Image.Analysis.ORBDetectorParams");
    EXPECT_EQ(1000, orb->GetMaxPointsCount());
    // Exact comparison of doubles works here because the value is only stored and returned, never
    // computed with.
    EXPECT_EQ(1.2, orb->GetScaleFactor());
    EXPECT_EQ(8, orb->GetLevelsCount());
    EXPECT_EQ(31, orb->GetEdgeThreshold());
    EXPECT_EQ(0, orb->GetScoreType());

    const auto orbExtractor = Create<Image::IORBExtractorParams>(u"Image.Analysis.ORBExtractorParams");
    EXPECT_EQ(2, orbExtractor->GetWtaK());
    EXPECT_EQ(31, orbExtractor->GetPatchSize());

    const auto sift = Create<Image::ISIFTDetectorParams>(u"Image.Analysis.SIFTDetectorParams");
    EXPECT_EQ(2000, sift->GetMaxPointsCount());
    EXPECT_EQ(3, sift->GetOctaveLayersCount());
    EXPECT_EQ(0.04, sift->GetContrastThreshold());
    EXPECT_EQ(10.0, sift->GetEdgeThreshold());
    EXPECT_EQ(1.6, sift->GetSigma());
}

// Runs a table of setter calls on four shared objects. The rows depend on their order, because an
// accepted value stays in the object and is what a later refused row must find unchanged.
TEST(DetectorParams, SetterChecks)
{
    const auto orb = Create<Image::IORBDetectorParams>(u"Image.Analysis.ORBDetectorParams");
    const auto orbExtractor = Create<Image::IORBExtractorParams>(u"Image.Analysis.ORBExtractorParams");
    const auto sift = Create<Image::ISIFTDetectorParams>(u"Image.Analysis.SIFTDetectorParams");
    const auto brisk = Create<Image::IBriskDetectorParams>(u"Image.Analysis.BRISKDetectorParams");
    // NaN compares false with everything, so a check written as "refuse when value <= 0" would let
    // it through. The scale factor row with NaN covers that.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each setter with a value, whether it takes it, and the getter that shows it kept.
    const struct {
        const char* What;
        // The lambdas capture the objects and nan by reference, so these locals have to outlive
        // the table.
        std::function<void()> Set;
        bool Accepted;
        // Integer getters are widened to double, which is exact for int, so one column type serves
        // all the rows.
        std::function<double()> Get;
        // The value after the call: the new one if accepted, otherwise the one from before. For
        // example, contrast 0 is accepted, so the refused -0.1 after it expects 0 and not the
        // default 0.04.
        double Expected;
    } cases[] = {
        {"ORB max points 0", [&] { orb->SetMaxPointsCount(0); }, false, [&] { return orb->GetMaxPointsCount(); }, 1000},
        {"ORB max points 1", [&] { orb->SetMaxPointsCount(1); }, true, [&] { return orb->GetMaxPointsCount(); }, 1},
        {"ORB scale 0", [&] { orb->SetScaleFactor(0); }, false, [&] { return orb->GetScaleFactor(); }, 1.2},
        {"ORB scale NaN", [&] { orb->SetScaleFactor(nan); }, false, [&] { return orb->GetScaleFactor(); }, 1.2},
        {"ORB scale 2", [&] { orb->SetScaleFactor(2); }, true, [&] { return orb->GetScaleFactor(); }, 2},
        {"ORB levels 0", [&] { orb->SetLevelsCount(0); }, false, [&] { return orb->GetLevelsCount(); }, 8},
        {"ORB edge -1", [&] { orb->SetEdgeThreshold(-1); }, false, [&] { return orb->GetEdgeThreshold(); }, 31},
        {"ORB score -7", [&] { orb->SetScoreType(-7); }, true, [&] { return orb->GetScoreType(); }, -7},
        {"WTA-K 1", [&] { orbExtractor->SetWtaK(1); }, false, [&] { return orbExtractor->GetWtaK(); }, 2},
        {"WTA-K 5", [&] { orbExtractor->SetWtaK(5); }, false, [&] { return orbExtractor->GetWtaK(); }, 2},
        {"WTA-K 4", [&] { orbExtractor->SetWtaK(4); }, true, [&] { return orbExtractor->GetWtaK(); }, 4},
        {"WTA-K 3", [&] { orbExtractor->SetWtaK(3); }, true, [&] { return orbExtractor->GetWtaK(); }, 3},
        {"WTA-K 2", [&] { orbExtractor->SetWtaK(2); }, true, [&] { return orbExtractor->GetWtaK(); }, 2},
        {"patch 0", [&] { orbExtractor->SetPatchSize(0); }, false, [&] { return orbExtractor->GetPatchSize(); }, 31},
        {"SIFT max points 0", [&] { sift->SetMaxPointsCount(0); }, false, [&] { return sift->GetMaxPointsCount(); },
         2000},
        {"SIFT layers 0", [&] { sift->SetOctaveLayersCount(0); }, false, [&] { return sift->GetOctaveLayersCount(); },
         3},
        {"SIFT contrast 0", [&] { sift->SetContrastThreshold(0); }, true, [&] { return sift->GetContrastThreshold(); },
         0},
        {"SIFT contrast -0.1", [&] { sift->SetContrastThreshold(-0.1); }, false,
         [&] { return sift->GetContrastThreshold(); }, 0},
        {"SIFT edge -1", [&] { sift->SetEdgeThreshold(-1); }, false, [&] { return sift->GetEdgeThreshold(); }, 10},
        {"SIFT sigma 0", [&] { sift->SetSigma(0); }, false, [&] { return sift->GetSigma(); }, 1.6},
        {"SIFT sigma 0.5", [&] { sift->SetSigma(0.5); }, true, [&] { return sift->GetSigma(); }, 0.5},
        {"BRISK threshold 0", [&] { brisk->SetThreshold(0); }, true, [&] { return brisk->GetThreshold(); }, 0},
        {"BRISK octaves 0", [&] { brisk->SetOctavesCount(0); }, true, [&] { return brisk->GetOctavesCount(); }, 0},
    };
    for(const auto& c : cases) {
        // An empty source means that the setter raised no internal error. This line also performs
        // the call, so it has to come before the getter is read. The BRISK rows accept 0 for
        // threshold and octaves; the extractor refuses those values only when it detects.
        EXPECT_EQ(c.Accepted, InternalErrorSource(c.Set) == "") << c.What;
        EXPECT_EQ(c.Expected, c.Get()) << c.What;
    }
}

// Every value stored here differs from its default, so a load that skipped a field would leave the
// default behind and fail the comparison.
TEST(DetectorParams, StoredFormsRoundTrip)
{
    const auto akaze = Create<Image::IAKAZEDetectorParams>(u"Image.Analysis.AKAZEDetectorParams");
    akaze->SetThreshold(0.0025);
    akaze->SetDescriptorKind(0);
    const TBytes akazeBytes = StoredBytes([&](BObj::CArchive& a) { akaze->Serialize(a); });
    // Version 1 in one byte, the double, the descriptor kind in one small-int byte.
    EXPECT_EQ(1u + 8 + 1, akazeBytes.size());
    // Loading goes into a second, fresh object, since the first one already holds the expected
    // values.
    const auto akazeBack = Create<Image::IAKAZEDetectorParams>(u"Image.Analysis.AKAZEDetectorParams");
    LoadBytes(akazeBytes, [&](BObj::CArchive& a) { akazeBack->Serialize(a); });
    EXPECT_EQ(0.0025, akazeBack->GetThreshold());
    EXPECT_EQ(0, akazeBack->GetDescriptorKind());

    const auto orb = Create<Image::IORBDetectorParams>(u"Image.Analysis.ORBDetectorParams");
    orb->SetMaxPointsCount(500);
    orb->SetScaleFactor(1.5);
    orb->SetLevelsCount(3);
    orb->SetEdgeThreshold(19);
    orb->SetScoreType(1);
    const auto orbBack = Create<Image::IORBDetectorParams>(u"Image.Analysis.ORBDetectorParams");
    LoadBytes(StoredBytes([&](BObj::CArchive& a) { orb->Serialize(a); }),
              [&](BObj::CArchive& a) { orbBack->Serialize(a); });
    EXPECT_EQ(500, orbBack->GetMaxPointsCount());
    EXPECT_EQ(1.5, orbBack->GetScaleFactor());
    EXPECT_EQ(3, orbBack->GetLevelsCount());
    EXPECT_EQ(19, orbBack->GetEdgeThreshold());
    EXPECT_EQ(1, orbBack->GetScoreType());

    const auto orbExtractor = Create<Image::IORBExtractorParams>(u"Image.Analysis.ORBExtractorParams");
    orbExtractor->SetWtaK(3);
    orbExtractor->SetPatchSize(15);
    const TBytes extractorBytes = StoredBytes([&](BObj::CArchive& a) { orbExtractor->Serialize(a); });
    // Compares the exact bytes, which also fixes the field order: the version byte, then 3 for
    // WTA-K, then 15 for the patch size.
    EXPECT_EQ(Joined({{1}, IntBytes({3, 15})}), extractorBytes);

    const auto sift = Create<Image::ISIFTDetectorParams>(u"Image.Analysis.SIFTDetectorParams");
    sift->SetMaxPointsCount(100);
    sift->SetOctaveLayersCount(5);
    sift->SetContrastThreshold(0.5);
    // Zero is a valid edge threshold for SIFT, as its setter refuses only negative values, so it
    // must survive loading too.
    sift->SetEdgeThreshold(0);
    sift->SetSigma(2.5);
    const auto siftBack = Create<Image::ISIFTDetectorParams>(u"Image.Analysis.SIFTDetectorParams");
    LoadBytes(StoredBytes([&](BObj::CArchive& a) { sift->Serialize(a); }),
              [&](BObj::CArchive& a) { siftBack->Serialize(a); });
    EXPECT_EQ(100, siftBack->GetMaxPointsCount());
    EXPECT_EQ(5, siftBack->GetOctaveLayersCount());
    EXPECT_EQ(0.5, siftBack->GetContrastThreshold());
    EXPECT_EQ(0, siftBack->GetEdgeThreshold());
    EXPECT_EQ(2.5, siftBack->GetSigma());
}

TEST(DetectorParams, StoredValuesOutsideTheSetterChecksAreBadArchive)
{
    const auto orbExtractor = Create<Image::IORBExtractorParams>(u"Image.Analysis.ORBExtractorParams");
    // All loads below go into the same object, so each one starts from what the last successful
    // load left.
    const auto load = [&](BObj::CArchive& a) { orbExtractor->Serialize(a); };
    EXPECT_EQ("", LoadError(Joined({{0}, IntBytes({3, 9})}), load)); // version 0 reads the same
    EXPECT_EQ("", LoadError(Joined({{1}, IntBytes({4, 9})}), load));
    // WTA-K 5 is just above the accepted range of 2 to 4, while the patch size is fine.
    EXPECT_EQ("ERR_BAD_ARCHIVE", LoadError(Joined({{1}, IntBytes({5, 9})}), load));
    // Here the first field is valid and only the second is bad, so WTA-K must not be taken over
    // before the patch size has been checked.
    EXPECT_EQ("ERR_BAD_ARCHIVE", LoadError(Joined({{1}, IntBytes({3, 0})}), load));
    // Both values are valid, so only the unknown version 2 can cause the refusal.
    EXPECT_EQ("ERR_BAD_ARCHIVE", LoadError(Joined({{2}, IntBytes({3, 9})}), load));
    // A failed load keeps what was there.
    EXPECT_EQ(4, orbExtractor->GetWtaK());
    EXPECT_EQ(9, orbExtractor->GetPatchSize());

    const auto orb = Create<Image::IORBDetectorParams>(u"Image.Analysis.ORBDetectorParams");
    TBytes levelsZero = StoredBytes([&](BObj::CArchive& a) { orb->Serialize(a); });
    // The offset skips the version byte, the four-byte maximum count and the eight-byte scale
    // factor, which gives index 13. That is the low byte of the level count, so clearing it turns
    // the whole integer into 0.
    levelsZero[1 + 4 + 8] = 0; // levels 8 -> 0
    EXPECT_EQ("ERR_BAD_ARCHIVE", LoadError(levelsZero, [&](BObj::CArchive& a) { orb->Serialize(a); }));
    EXPECT_EQ(8, orb->GetLevelsCount());
}

// The two directions fail differently: storing raises an internal error, while loading reports a
// bad archive.
TEST(DetectorParams, BriskParamsHaveNoStoredForm)
{
    const auto brisk = Create<Image::IBriskDetectorParams>(u"Image.Analysis.BRISKDetectorParams");
    // The error is caught inside the store callback, so StoredBytes itself finishes normally and
    // its result is ignored.
    StoredBytes([&](BObj::CArchive& a) { EXPECT_NE("", InternalErrorSource([&] { brisk->Serialize(a); })); });
    EXPECT_EQ("ERR_BAD_ARCHIVE", LoadError(IntBytes({1}), [&](BObj::CArchive& a) { brisk->Serialize(a); }));
}

} // namespace
