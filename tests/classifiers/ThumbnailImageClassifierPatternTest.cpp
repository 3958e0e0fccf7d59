#include "classifiers/ThumbnailImageClassifierPattern.h"
#include "support/ArchiveBytes.h"
#include "ThumbnailTestPages.h"
#include "features/ImageToGray.h"
#include "support/ErrorChecks.h"
#include "support/StoredBytes.h"
#include "support/TestImages.h"
#include "toolset/ModuleServices.h"
#include "image/ImageServices.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"
#include <gtest/gtest.h>
#include <functional>

using namespace Image;
using namespace ThumbnailTests;
using TestSupport::IntBytes;
using TestSupport::Joined;
using TestSupport::TBytes;

namespace {

TBytes stored(const std::function<void(BObj::CArchive&)>& write)
{
    return TestSupport::StoredBytesOf(write);
}

void load(const TBytes& bytes, BObj::IObject& object)
{
    TestSupport::LoadFromBytes(bytes, object, u"classes.pattern");
}

std::vector<BYTE> pixelsOf(IImage* image)
{
    std::vector<BYTE> pixels;
    ReadGrayPixels(image, pixels);
    return pixels;
}

// One entry per layout with `per class` thumbnails of its samples.
BObj::CPtr<CThumbnailImageClassifierPattern> patternOf(const std::vector<std::pair<int, TLayout>>& classes,
                                                       int perClass)
{
    const BObj::CPtr<CThumbnailImageClassifierPattern> pattern(
        new CThumbnailImageClassifierPattern(CThumbnailParams{}));
    const CThumbnailImageProcessor processor({});
    for(const auto& [classId, layout] : classes) {
        auto* entry = new CThumbnailClassEntry;
        pattern->GetClasses().Add(entry);
        entry->ClassId = classId;
        for(int sample = 0; sample < perClass; ++sample) {
            entry->Thumbnails.Add(processor.BuildThumbnail(LayoutPage(layout, sample).Ptr()));
        }
    }
    return pattern;
}

TEST(ThumbnailImageClassifierPattern, StoredFormKeepsClassesAndThumbnails)
{
    const BObj::CPtr<CThumbnailImageClassifierPattern> original =
        patternOf({{8, L_Letter}, {-3, L_Table}, {5, L_Invoice}}, 2);
    original->GetClasses()[1]->Thumbnails.DeleteLast();
    const auto loaded = BObj::CreateObject<IThumbnailImageClassifierPattern>(u"Image.ThumbnailImageClassifierPattern");
    load(stored([&](BObj::CArchive& a) { original->Serialize(a); }), *loaded);
    const auto& pattern = dynamic_cast<CThumbnailImageClassifierPattern&>(*loaded);
    EXPECT_EQ(pattern.GetThumbnailParams(), original->GetThumbnailParams());
    ASSERT_EQ(pattern.GetClasses().Size(), 3);
    for(int i = 0; i < 3; ++i) {
        const CThumbnailClassEntry& a = *original->GetClasses()[i];
        const CThumbnailClassEntry& b = *pattern.GetClasses()[i];
        EXPECT_EQ(b.ClassId, a.ClassId);
        ASSERT_EQ(b.Thumbnails.Size(), a.Thumbnails.Size());
        for(int t = 0; t < a.Thumbnails.Size(); ++t) {
            EXPECT_EQ(pixelsOf(b.Thumbnails[t]->GetImage().Ptr()), pixelsOf(a.Thumbnails[t]->GetImage().Ptr()));
            EXPECT_TRUE(b.Thumbnails[t]->GetMask()->IsEqual(*a.Thumbnails[t]->GetMask()));
        }
    }
}

TEST(ThumbnailImageClassifierPattern, EmptyPatternHasTheShortestForm)
{
    CThumbnailImageClassifierPattern pattern(CThumbnailParams{1, 60, 70, 9});
    const TBytes bytes = stored([&](BObj::CArchive& a) { pattern.Serialize(a); });
    EXPECT_EQ(bytes, Joined({{1, 1}, IntBytes({60, 70, 9, 0, 0})}));
    CThumbnailImageClassifierPattern loaded;
    load(bytes, loaded);
    EXPECT_EQ(loaded.GetThumbnailParams(), pattern.GetThumbnailParams());
    EXPECT_TRUE(loaded.GetClasses().IsEmpty());
}

// An entry without thumbnails: version, class, count 0.
TBytes emptyEntry(int classId)
{
    return Joined({{1}, IntBytes({classId, 0})});
}

TEST(ThumbnailImageClassifierPattern, DamagedStoredFormsAreBadArchives)
{
    const TBytes header = Joined({{1, 0}, IntBytes({90, 90, 8})});
    struct CCase {
        const char* Fault;
        TBytes Bytes;
    };
    const CCase cases[] = {
        {"size mode 2", Joined({{1, 2}, IntBytes({90, 90, 8, 0, 0})})},
        {"width 9", Joined({{1, 0}, IntBytes({9, 90, 8, 0, 0})})},
        {"resolution 2", Joined({{1, 0}, IntBytes({90, 90, 2, 0, 0})})},
        {"negative slot count", Joined({header, IntBytes({-1, -1})})},
        {"a skipped slot", Joined({header, IntBytes({2, 0}), emptyEntry(4), IntBytes({2})})},
        {"a slot index beyond the count", Joined({header, IntBytes({1, 0}), emptyEntry(4), IntBytes({5})})},
        {"a huge slot index", Joined({header, IntBytes({0x7FFFFFFF, 0x7FFFFFFE})})},
        {"an index going back", Joined({header, IntBytes({2, 0}), emptyEntry(4), IntBytes({0})})},
        {"end mark unlike the count", Joined({header, IntBytes({3, 0}), emptyEntry(4), IntBytes({1})})},
        {"negative thumbnail count", Joined({header, IntBytes({1, 0}), {1}, IntBytes({4, -1, 1})})},
        {"more thumbnails than stored", Joined({header, IntBytes({1, 0}), {1}, IntBytes({4, 1000000, 1})})},
        {"cut before the end mark", Joined({header, IntBytes({1, 0}), emptyEntry(4)})},
        // The classifier reports no class -1.
        {"class -1", Joined({header, IntBytes({1, 0}), emptyEntry(-1), IntBytes({1})})},
        // A fit-to-box thumbnail of 2902 x 2902 pixels holds more than
        // 2^31 / 255 = 8 421 504; 2901 x 2901 = 8 415 801 does not.
        {"a box of 2902 x 2902", Joined({{1, 0}, IntBytes({2902, 2902, 8, 0, 0})})},
        // The resolution mode enlarges a page of 300 dpi by resolution / 300.
        {"resolution 601 in the resolution mode", Joined({{1, 1}, IntBytes({90, 90, 601, 0, 0})})},
    };
    const CThumbnailParams held{1, 60, 70, 9};
    for(const CCase& c : cases) {
        // A refused load leaves what the pattern held.
        CThumbnailImageClassifierPattern pattern(held);
        pattern.GetClasses().Add(new CThumbnailClassEntry{99, {}});
        const BObj::CCheckError error = TestSupport::CheckErrorOf([&] { load(c.Bytes, pattern); });
        EXPECT_EQ(error.Error().Identifier(), BObj::ERR_BAD_ARCHIVE.Identifier()) << c.Fault;
        EXPECT_EQ(error.Param(1), BObj::CUnicodeString(u"classes.pattern")) << c.Fault;
        EXPECT_EQ(pattern.GetThumbnailParams(), held) << c.Fault;
        ASSERT_EQ(pattern.GetClasses().Size(), 1) << c.Fault;
        EXPECT_EQ(pattern.GetClasses()[0]->ClassId, 99) << c.Fault;
    }
    // The well-formed list of the same pieces loads, in the stored order.
    CThumbnailImageClassifierPattern pattern;
    load(Joined({header, IntBytes({2, 0}), emptyEntry(4), IntBytes({1}), emptyEntry(-7), IntBytes({2})}), pattern);
    ASSERT_EQ(pattern.GetClasses().Size(), 2);
    EXPECT_EQ(pattern.GetClasses()[0]->ClassId, 4);
    EXPECT_EQ(pattern.GetClasses()[1]->ClassId, -7);
}

TEST(ThumbnailImageClassifierPattern, AThumbnailImageThatIsNotGrayIsABadArchive)
{
    const BObj::CPtr<IImage> page = LayoutPage(L_Letter, 0);
    const BObj::CPtr<CThumbnailImage> thumbnail = CThumbnailImageProcessor({}).BuildThumbnail(page.Ptr());
    // A thumbnail's form around the image given.
    const auto form = [&](IImage* image) {
        return stored([&](BObj::CArchive& a) {
            a.SerializeVersion(1);
            BObj::CPtr<IImageServices> services;
            CreateImageServices(services);
            services->StoreImageToArchive(a, *image, true);
            services->StoreRegionToArchive(a, *thumbnail->GetMask());
        });
    };
    CThumbnailImage loaded;
    const BObj::CCheckError error = TestSupport::CheckErrorOf([&] { load(form(page.Ptr()), loaded); });
    EXPECT_EQ(error.Error().Identifier(), BObj::ERR_BAD_ARCHIVE.Identifier());
    EXPECT_EQ(loaded.GetImage(), nullptr);
    EXPECT_EQ(loaded.GetMask(), nullptr);
    load(form(thumbnail->GetImage().Ptr()), loaded);
    EXPECT_EQ(pixelsOf(loaded.GetImage().Ptr()), pixelsOf(thumbnail->GetImage().Ptr()));
    EXPECT_TRUE(loaded.GetMask()->IsEqual(*thumbnail->GetMask()));
}

TEST(ThumbnailImageClassifierPattern, BoxesWithinTheThumbnailLimitLoad)
{
    for(const CThumbnailParams& params : {CThumbnailParams{0, 2901, 2901, 8}, CThumbnailParams{1, 2902, 2902, 8},
                                          CThumbnailParams{1, 90, 90, 600}, CThumbnailParams{0, 90, 90, 100000}}) {
        CThumbnailImageClassifierPattern pattern(params);
        CThumbnailImageClassifierPattern loaded;
        load(stored([&](BObj::CArchive& a) { pattern.Serialize(a); }), loaded);
        EXPECT_EQ(loaded.GetThumbnailParams(), params);
    }
}

TEST(ThumbnailImageClassifierPattern, ThumbnailsLargerThanTheBoxAreRefused)
{
    // The default box is 90 x 90: a letter page's thumbnail is 64 x 90. In a
    // box of 90 x 89 it does not fit; in the resolution mode the box plays no
    // part.
    const BObj::CPtr<CThumbnailImageClassifierPattern> made = patternOf({{4, L_Letter}}, 1);
    const BObj::CPtr<IImageInfo> info = made->GetClasses()[0]->Thumbnails[0]->GetImage()->GetInfo();
    ASSERT_EQ(BObj::CSize(info->GetWidth(), info->GetHeight()), BObj::CSize(64, 90));
    const auto withParams = [&](const CThumbnailParams& params) {
        CThumbnailImageClassifierPattern pattern(params);
        auto* entry = new CThumbnailClassEntry{4, {}};
        entry->Thumbnails.Add(made->GetClasses()[0]->Thumbnails[0]);
        pattern.GetClasses().Add(entry);
        return stored([&](BObj::CArchive& a) { pattern.Serialize(a); });
    };
    CThumbnailImageClassifierPattern loaded;
    EXPECT_EQ(TestSupport::CheckErrorId([&] { load(withParams({0, 90, 89, 8}), loaded); }),
              BObj::ERR_BAD_ARCHIVE.Identifier());
    EXPECT_EQ(TestSupport::CheckErrorId([&] { load(withParams({0, 63, 90, 8}), loaded); }),
              BObj::ERR_BAD_ARCHIVE.Identifier());
    EXPECT_TRUE(loaded.GetClasses().IsEmpty());
    load(withParams({0, 64, 90, 8}), loaded);
    EXPECT_EQ(loaded.GetClasses().Size(), 1);
    CThumbnailImageClassifierPattern byResolution;
    load(withParams({1, 10, 10, 8}), byResolution);
    EXPECT_EQ(byResolution.GetClasses().Size(), 1);
}

TEST(ThumbnailImageClassifierPattern, AMaskOutsideItsImageOrAnImageBeyondTheLimitIsRefused)
{
    BObj::CPtr<IImageServices> services;
    CreateImageServices(services);
    const auto form = [&](IImage& image, IRegion& mask) {
        return stored([&](BObj::CArchive& a) {
            a.SerializeVersion(1);
            services->StoreImageToArchive(a, image, true);
            services->StoreRegionToArchive(a, mask);
        });
    };
    const auto region = [](const BObj::CRect& rect) {
        const auto r = BObj::CreateObject<IRegion>(u"Image.Region");
        r->SetRect(rect);
        return r;
    };
    const BObj::CPtr<IImage> small = TestSupport::MakeGrayImage(30, 20, [](int x, int y) { return (x * 7 + y) % 256; });
    struct CCase {
        BObj::CRect Mask;
        bool Loads;
    };
    const CCase cases[] = {
        {BObj::CRect(0, 0, 30, 20), true},
        {BObj::CRect(5, 5, 10, 10), true},
        {BObj::CRect(0, 0, 31, 20), false},
        {BObj::CRect(0, 19, 30, 21), false},
        {BObj::CRect(-1, 0, 5, 5), false},
        {BObj::CRect(100, 100, 200, 200), false},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Mask.left << ", " << c.Mask.top << ", " << c.Mask.right << ", "
                                        << c.Mask.bottom);
        CThumbnailImage loaded;
        EXPECT_EQ(TestSupport::CheckErrorId([&] { load(form(*small, *region(c.Mask)), loaded); }),
                  c.Loads ? "" : BObj::ERR_BAD_ARCHIVE.Identifier());
    }
    // 4200 x 2005 = 8 421 000 pixels are within 2^31 / 255, 4200 x 2006 are not.
    for(const int height : {2005, 2006}) {
        const BObj::CPtr<IImage> large = TestSupport::MakeGrayImage(4200, height, [](int x, int) { return x % 256; });
        CThumbnailImage loaded;
        EXPECT_EQ(TestSupport::CheckErrorId([&] { load(form(*large, *region(BObj::CRect(0, 0, 10, 10))), loaded); }),
                  height == 2005 ? "" : BObj::ERR_BAD_ARCHIVE.Identifier());
    }
}

TEST(ThumbnailImageClassifierPattern, StoringAnInvalidRecordOrAnEmptySlotFails)
{
    CThumbnailImageClassifierPattern narrow(CThumbnailParams{0, 9, 90, 8});
    EXPECT_EQ(TestSupport::CheckErrorId([&] { stored([&](BObj::CArchive& a) { narrow.Serialize(a); }); }),
              BObj::ERR_BAD_ARCHIVE.Identifier());
    const BObj::CPtr<CThumbnailImageClassifierPattern> holed = patternOf({{1, L_Letter}}, 1);
    holed->GetClasses()[0]->Thumbnails.Add(BObj::CPtr<CThumbnailImage>());
    EXPECT_FALSE(
        TestSupport::InternalErrorSource([&] { stored([&](BObj::CArchive& a) { holed->Serialize(a); }); }).empty());
    // An empty class slot would store a form the loader refuses.
    const BObj::CPtr<CThumbnailImageClassifierPattern> gap = patternOf({{1, L_Letter}}, 1);
    gap->GetClasses().Add(nullptr);
    EXPECT_FALSE(
        TestSupport::InternalErrorSource([&] { stored([&](BObj::CArchive& a) { gap->Serialize(a); }); }).empty());
}

} // namespace
