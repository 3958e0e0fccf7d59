/*
 * Checks the two parameter objects of the thumbnail classifier: their defaults, their setters and
 * their stored bytes. A stored form starts with a version byte, followed by single bytes for modes
 * and flags and by integers for sizes and limits. Version 1 added one field at the end of each
 * object, so version 0 data must still load. The setters and the loader report bad values
 * differently: a training setter raises an internal error, while a damaged stored form raises
 * ERR_BAD_ARCHIVE.
 */
#include "classifiers/ThumbnailParams.h"
#include "support/ArchiveBytes.h"
#include "support/ErrorChecks.h"
#include "support/StoredBytes.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"
#include <gtest/gtest.h>
#include <functional>

using namespace Image;
using TestSupport::CheckErrorId;
using TestSupport::InternalErrorSource;
using TestSupport::TBytes;

namespace {

TBytes stored(const std::function<void(BObj::CArchive&)>& write)
{
    return TestSupport::StoredBytesOf(write);
}

// The name given here comes back as the first parameter of a bad-archive error, which the test of
// damaged forms compares.
void load(const TBytes& bytes, BObj::IObject& object)
{
    TestSupport::LoadFromBytes(bytes, object, u"params.bin");
}

TEST(ThumbnailParams, FreshObjectsHoldTheDefaults)
{
    // Objects are made by registered name, so this also fails if the name or the interface behind
    // it changes.
    const auto classification =
        BObj::CreateObject<IThumbnailImageClassificationParams>(u"Image.ThumbnailImageClassificationParams");
    EXPECT_EQ(classification->GetAlignmentMode(), TAM_Reduced);
    EXPECT_FALSE(classification->GetUseRotations());
    const auto training =
        BObj::CreateObject<IThumbnailImageClassifierTrainingParams>(u"Image.ThumbnailImageClassifierTrainingParams");
    EXPECT_EQ(training->GetThumbnailParams(), (CThumbnailParams{0, 90, 90, 8}));
    EXPECT_EQ(training->GetMaxThumbnailsPerClass(), -1);
}

TEST(ThumbnailParams, TrainingSettersCheckTheirValues)
{
    struct CCase {
        CThumbnailParams Record;
        bool Valid;
    };
    // The first row sits on the lower limits, 10 for width and height and 3 for resolution; the
    // last three rows each go one below a single limit.
    for(const CCase& c : {CCase{{0, 10, 10, 3}, true}, CCase{{1, 500, 20, 300}, true}, CCase{{0, 9, 90, 8}, false},
                          CCase{{0, 90, 9, 8}, false}, CCase{{0, 90, 90, 2}, false}}) {
        CThumbnailImageClassifierTrainingParams params;
        // A valid record that differs from every case is set first, so the check after the refusal
        // can tell which of the two the object holds.
        params.SetThumbnailParams({1, 40, 30, 6});
        const std::string error = InternalErrorSource([&] { params.SetThumbnailParams(c.Record); });
        EXPECT_EQ(error.empty(), c.Valid) << c.Record.Width << " " << c.Record.Height << " " << c.Record.Resolution;
        // A refused record is stored all the same, in place of the earlier one.
        EXPECT_EQ(params.GetThumbnailParams(), c.Record);
    }
    for(const int limit : {-1, 1, 7}) {
        CThumbnailImageClassifierTrainingParams params;
        params.SetMaxThumbnailsPerClass(limit);
        EXPECT_EQ(params.GetMaxThumbnailsPerClass(), limit);
    }
    for(const int limit : {0, -2}) {
        CThumbnailImageClassifierTrainingParams params;
        // Unlike SetThumbnailParams, this setter checks before it stores, so the earlier 3
        // survives a refused limit.
        params.SetMaxThumbnailsPerClass(3);
        EXPECT_FALSE(InternalErrorSource([&] { params.SetMaxThumbnailsPerClass(limit); }).empty()) << limit;
        EXPECT_EQ(params.GetMaxThumbnailsPerClass(), 3);
    }
}

TEST(ThumbnailParams, StoredFormsGiveBackTheValues)
{
    CThumbnailImageClassificationParams classification;
    classification.SetAlignmentMode(TAM_FullSize);
    classification.SetUseRotations(true);
    const TBytes classificationBytes = stored([&](BObj::CArchive& a) { classification.Serialize(a); });
    // The bytes are version 1, alignment mode 2 for TAM_FullSize, and 1 for rotations switched on.
    EXPECT_EQ(classificationBytes, (TBytes{1, 2, 1}));
    CThumbnailImageClassificationParams loadedClassification;
    load(classificationBytes, loadedClassification);
    EXPECT_EQ(loadedClassification.GetAlignmentMode(), TAM_FullSize);
    EXPECT_TRUE(loadedClassification.GetUseRotations());

    CThumbnailImageClassifierTrainingParams training;
    training.SetThumbnailParams({1, 120, 80, 12});
    training.SetMaxThumbnailsPerClass(5);
    const TBytes trainingBytes = stored([&](BObj::CArchive& a) { training.Serialize(a); });
    // Version and size mode take one byte each; width, height, resolution and the limit follow as
    // integers in that order.
    EXPECT_EQ(trainingBytes, TestSupport::Joined({{1, 1}, TestSupport::IntBytes({120, 80, 12, 5})}));
    CThumbnailImageClassifierTrainingParams loadedTraining;
    load(trainingBytes, loadedTraining);
    EXPECT_EQ(loadedTraining.GetThumbnailParams(), (CThumbnailParams{1, 120, 80, 12}));
    EXPECT_EQ(loadedTraining.GetMaxThumbnailsPerClass(), 5);
}

TEST(ThumbnailParams, VersionZeroLoadsTheLaterFieldsAsDefaults)
{
    CThumbnailImageClassificationParams classification;
    // The field is set away from its default first: loading version 0 must reset it to false, not
    // leave the old value in place.
    classification.SetUseRotations(true);
    load({0, 2}, classification);
    EXPECT_EQ(classification.GetAlignmentMode(), TAM_FullSize);
    EXPECT_FALSE(classification.GetUseRotations());

    CThumbnailImageClassifierTrainingParams training;
    training.SetMaxThumbnailsPerClass(4);
    // The version 0 form ends after the resolution, so the limit has to return to -1 although it
    // was 4.
    load(TestSupport::Joined({{0, 1}, TestSupport::IntBytes({50, 60, 5})}), training);
    EXPECT_EQ(training.GetThumbnailParams(), (CThumbnailParams{1, 50, 60, 5}));
    EXPECT_EQ(training.GetMaxThumbnailsPerClass(), -1);
}

TEST(ThumbnailParams, DamagedStoredFormsAreBadArchives)
{
    using TestSupport::IntBytes;
    using TestSupport::Joined;
    struct CCase {
        const char* Fault;
        bool Training;
        TBytes Bytes;
    };
    // Each row breaks one thing and keeps the rest valid, so a failure points to one check. Byte
    // 0xFF is -1 when read as signed. The cut form has no use-rotations byte, which version 1
    // requires though version 0 does not.
    const CCase cases[] = {
        {"alignment mode 3", false, {1, 3, 0}},
        {"alignment mode -1", false, {1, 0xFF, 0}},
        {"use-rotations byte 2", false, {1, 1, 2}},
        {"newer version", false, {2, 1, 0}},
        {"cut after the mode", false, {1, 1}},
        {"size mode 2", true, Joined({{1, 2}, IntBytes({90, 90, 8, -1})})},
        {"resolution 2", true, Joined({{1, 0}, IntBytes({90, 90, 2, -1})})},
        {"width 9", true, Joined({{1, 0}, IntBytes({9, 90, 8, -1})})},
        {"limit 0", true, Joined({{1, 0}, IntBytes({90, 90, 8, 0})})},
        {"limit -5", true, Joined({{1, 0}, IntBytes({90, 90, 8, -5})})},
    };
    for(const CCase& c : cases) {
        CThumbnailImageClassificationParams classification;
        CThumbnailImageClassifierTrainingParams training;
        // The two classes are different types, so one side is cast to the base to give the
        // conditional a common type; the other then converts by itself.
        BObj::IObject& object = c.Training ? static_cast<BObj::IObject&>(training) : classification;
        const BObj::CCheckError error = TestSupport::CheckErrorOf([&] { load(c.Bytes, object); });
        EXPECT_EQ(error.Error().Identifier(), BObj::ERR_BAD_ARCHIVE.Identifier()) << c.Fault;
        EXPECT_EQ(error.Param(1), BObj::CUnicodeString(u"params.bin")) << c.Fault;
    }
}

TEST(ThumbnailParams, StoringAnOutOfRangeAlignmentModeIsABadArchive)
{
    // SetAlignmentMode takes any of these values without an error, as it is called outside the
    // checked lambda. The range is enforced when the object is stored, so a mode that could not be
    // loaded again is not written as a valid form.
    for(const int mode : {3, -1}) {
        CThumbnailImageClassificationParams params;
        params.SetAlignmentMode(mode);
        EXPECT_EQ(CheckErrorId([&] { stored([&](BObj::CArchive& a) { params.Serialize(a); }); }),
                  BObj::ERR_BAD_ARCHIVE.Identifier())
            << mode;
    }
}

} // namespace
