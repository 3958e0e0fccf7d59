/*
 * Checks how a logo pattern survives storing and loading, which damaged archives it refuses, and
 * which misuse raises an internal error. One helper runs a writing callback and collects its
 * bytes, and another loads such bytes into a pattern. The round trip uses the pattern's own
 * Serialize, while the damage cases write the same fields by hand, so that one value can be wrong
 * and the rest well formed. The hand-written order must therefore follow what the loader reads.
 */
#include "logos/LogoPattern.h"
#include "SyntheticLogos.h"
#include "support/ArchiveBytes.h"
#include "features/PointDescriptor.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "toolset/ModuleServices.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

using namespace Image;
using TestSupport::BinaryDescriptor;
using TestSupport::CheckErrorId;
using TestSupport::InternalErrorSource;

namespace {

// Fields other than position and descriptor get fixed values that differ from one another, so a
// field lost or swapped in storage shows up. The fractions are exact in binary, which lets the
// round trip compare with plain equality.
CFeaturePointWithDescriptor point(double x, double y, BYTE fill)
{
    CFeaturePoint p;
    p.Position = CFloatPoint{x, y};
    p.Size = 12.5;
    p.Angle = 1.25;
    p.Octave = 3;
    p.Response = 0.75;
    p.ClassId = 9;
    return {p, BinaryDescriptor(fill)};
}

BObj::CPtr<IImage> smallImage()
{
    // Gives every pixel its own value, so shifted or transposed rows are noticed: (1, 2) is 42,
    // and the largest, (4, 3), is 163 and still fits a byte.
    return TestSupport::MakeGrayImage(5, 4, [](int x, int y) { return x * 40 + y; });
}

BObj::CPtr<CLogoPattern> fullPattern()
{
    const BObj::CPtr<CLogoPattern> pattern(new CLogoPattern);
    pattern->SetFeatureType(0);
    pattern->SetName(u"Acme");
    pattern->SetFeaturePoints({point(1.5, 2.25, 0x5A), point(3, 1, 0xC3)});
    pattern->SetImage(smallImage().Ptr());
    return pattern;
}

std::vector<BYTE> stored(const std::function<void(BObj::CArchive&)>& write)
{
    return TestSupport::StoredBytesOf(write);
}

void load(const std::vector<BYTE>& bytes, ILogoPattern& pattern)
{
    TestSupport::LoadFromBytes(bytes, pattern, u"logo.pattern");
}

// Gathers the gray values row by row, taking only the image's width from each line, so any padding
// behind a row stays out of the comparison.
std::vector<BYTE> pixels(IImage* image)
{
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    std::vector<BYTE> all;
    const BObj::CPtr<IGrayImageReader> reader = BObj::CheckedCast<IGrayImageReader>(image->GetReader());
    for(int y = 0; y < info->GetHeight(); ++y) {
        const BYTE* line = reader->GetLine(y);
        all.insert(all.end(), line, line + info->GetWidth());
        // The line pointer came from the reader, so the row is copied before it is handed back.
        reader->ReleaseLine(y);
    }
    return all;
}

TEST(LogoPattern, KeepsEveryFieldThroughItsStoredForm)
{
    const BObj::CPtr<CLogoPattern> original = fullPattern();
    const BObj::CPtr<ILogoPattern> loaded = BObj::CreateObject<ILogoPattern>(u"Image.Analysis.LogoPattern");
    load(stored([&](BObj::CArchive& archive) { original->Serialize(archive); }), *loaded);
    EXPECT_EQ(loaded->GetFeatureType(), 0);
    EXPECT_EQ(loaded->GetName(), BObj::CUnicodeString(u"Acme"));
    // Stops the test here on a wrong count, because the loop below indexes both arrays.
    ASSERT_EQ(loaded->GetFeaturePoints().Size(), 2);
    for(int i = 0; i < 2; ++i) {
        const CFeaturePointWithDescriptor& a = original->GetFeaturePoints()[i];
        const CFeaturePointWithDescriptor& b = loaded->GetFeaturePoints()[i];
        EXPECT_EQ(b.Point.Position.x, a.Point.Position.x);
        EXPECT_EQ(b.Point.Position.y, a.Point.Position.y);
        EXPECT_EQ(b.Point.Size, a.Point.Size);
        EXPECT_EQ(b.Point.Angle, a.Point.Angle);
        EXPECT_EQ(b.Point.Octave, a.Point.Octave);
        EXPECT_EQ(b.Point.Response, a.Point.Response);
        EXPECT_EQ(b.Point.ClassId, a.Point.ClassId);
        // Different pointers show that loading made a descriptor of its own; the zero distance
        // below then shows that its bits agree.
        EXPECT_NE(b.Descriptor.Ptr(), a.Descriptor.Ptr());
        EXPECT_EQ(CalcHammingDistance(*a.Descriptor, *b.Descriptor), 0);
    }
    EXPECT_EQ(pixels(loaded->GetImage().Ptr()), pixels(original->GetImage().Ptr()));
}

// A SIFT point as the extraction gives it: a unit descriptor of 128 values.
CFeaturePointWithDescriptor siftPoint(double x, double y, float first = 0.6f, float second = 0.8f)
{
    CFeaturePointWithDescriptor p = point(x, y, 0);
    std::vector<float> values(128, 0.0f);
    // With the defaults the length is 1, as 0.36 + 0.64 = 1. The damage cases pass other values to
    // break this.
    values[0] = first;
    values[5] = second;
    const BObj::CPtr<CPointDescriptor> descriptor(new CPointDescriptor);
    descriptor->SetFloat(values.data(), 128);
    // Replaces the binary descriptor that point() attached.
    p.Descriptor = descriptor.Ptr();
    return p;
}

// Puts point i at (i, i), so point 0 lies on the picture's corner. It is a named function so that
// it can serve as a default function pointer.
CFeaturePointWithDescriptor siftPointAt(int i)
{
    return siftPoint(i, i);
}

// Writes the stored form field by field, so that each case can break one.
struct CStoredPattern {
    // The cases fill these members by position and leave out trailing ones, which then keep their
    // defaults: a SIFT pattern with one valid point. Reordering the members would silently change
    // what the cases mean.
    int Version = 0;
    int Count = 1;
    // Kept apart from Count, so the archive can announce more points than follow: Count 2 with 1
    // written leaves the loader reading the name as a point.
    int PointsWritten = 1;
    const char16_t* Name = u"Acme";
    int Type = 1;
    // A plain function pointer, so lambdas given here cannot capture anything.
    CFeaturePointWithDescriptor (*Point)(int) = siftPointAt;
};

std::vector<BYTE> written(const CStoredPattern& form)
{
    return stored([&](BObj::CArchive& archive) {
        archive.SerializeVersion(form.Version);
        archive.WriteSmallValue(form.Type);
        archive << form.Count;
        for(int i = 0; i < form.PointsWritten; ++i) {
            StoreFeaturePointWithDescriptor(archive, form.Point(i));
        }
        archive << BObj::CUnicodeString(form.Name);
        BObj::CPtr<IImageServices> services;
        CreateImageServices(services);
        services->StoreImageToArchive(archive, *smallImage(), true);
    });
}

TEST(LogoPattern, RefusesDamagedStoredForms)
{
    struct CCase {
        const char* Fault;
        CStoredPattern Form;
    };
    const CCase cases[] = {
        {"no point", {0, 0, 0, u"Acme"}},
        {"negative count", {0, -1, 0, u"Acme"}},
        {"count beyond the bytes", {0, 2147483647, 1, u"Acme"}},
        {"more points than written", {0, 2, 1, u"Acme"}},
        {"empty name", {0, 1, 1, u""}},
        {"newer version", {1, 1, 1, u"Acme"}},
        // What the finder cannot register: the picture is 5 x 4.
        {"feature type 2", {0, 1, 1, u"Acme", 2}},
        {"a BRISK point in a SIFT pattern", {0, 1, 1, u"Acme", 1, [](int) { return point(1, 1, 0x11); }}},
        {"a SIFT point in a BRISK pattern", {0, 1, 1, u"Acme", 0, siftPointAt}},
        {"a BRISK descriptor of 256 bits", {0, 1, 1, u"Acme", 0, [](int) {
             CFeaturePointWithDescriptor p = point(1, 1, 0);
             const BObj::CPtr<CPointDescriptor> d(new CPointDescriptor);
             const std::vector<BYTE> bytes(32, 0x33);
             // 32 bytes of 8 bits make 256, so the descriptor is consistent in itself and only its
             // length is wrong for feature type 0.
             d->SetBinary(bytes.data(), 32, 256);
             p.Descriptor = d.Ptr();
             return p;
         }}},
        {"a SIFT value of -1.7e38", {0, 1, 1, u"Acme", 1, [](int) { return siftPoint(1, 1, -1.7e38f); }}},
        {"a SIFT value of 1.5", {0, 1, 1, u"Acme", 1, [](int) { return siftPoint(1, 1, 0.6f, 1.5f); }}},
        {"a point right of the picture", {0, 1, 1, u"Acme", 1, [](int) { return siftPoint(5.5, 1); }}},
        {"a point above the picture", {0, 1, 1, u"Acme", 1, [](int) { return siftPoint(1, -0.5); }}},
        {"257 points at one position", {0, 257, 257, u"Acme", 1, [](int) { return siftPoint(2, 2); }}},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Fault);
        // A refused load leaves the pattern as it was: a BRISK pattern of two
        // points named Acme, where no damaged form holds both.
        CLogoPattern pattern;
        const BObj::CPtr<CLogoPattern> before = fullPattern();
        // Fills the pattern with known content first; an empty one could not show whether a
        // refused load had overwritten anything.
        load(stored([&](BObj::CArchive& archive) { before->Serialize(archive); }), pattern);
        EXPECT_EQ(CheckErrorId([&] { load(written(c.Form), pattern); }), "ERR_BAD_ARCHIVE");
        EXPECT_EQ(pattern.GetName(), BObj::CUnicodeString(u"Acme"));
        EXPECT_EQ(pattern.GetFeaturePoints().Size(), 2);
        EXPECT_EQ(pattern.GetFeatureType(), 0);
    }
    // The well-formed variant of the same writer loads, and so do points on
    // the picture's border and 256 points at one position (the finder packs
    // up to 256 there).
    CLogoPattern good;
    // The default form must load, or the refusals above could come from a mistake in the writer
    // instead of the damage.
    load(written({}), good);
    EXPECT_EQ(good.GetFeatureType(), 1);
    EXPECT_EQ(good.GetFeaturePoints().Size(), 1);
    CLogoPattern border;
    // The point (5, 4) equals the picture's width and height, so the upper limits are inclusive,
    // whereas x = 5.5 is refused above.
    load(written({0, 1, 1, u"Acme", 1, [](int) { return siftPoint(5, 4, 1.0f, 0.0f); }}), border);
    EXPECT_EQ(border.GetFeaturePoints().Size(), 1);
    CLogoPattern crowded;
    load(written({0, 256, 256, u"Acme", 1, [](int) { return siftPoint(2, 2); }}), crowded);
    EXPECT_EQ(crowded.GetFeaturePoints().Size(), 256);

    const std::vector<BYTE> whole = written({});
    // Cuts the archive in its first bytes, halfway and just before its last byte; even one missing
    // byte must be reported as a bad archive.
    for(const size_t length : {size_t{1}, size_t{8}, whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(length);
        CLogoPattern cut;
        EXPECT_EQ(CheckErrorId([&] { load({whole.begin(), whole.begin() + static_cast<long>(length)}, cut); }),
                  "ERR_BAD_ARCHIVE");
    }
}

TEST(LogoPattern, SettersAndStoringCheckTheirPreconditions)
{
    const BObj::CPtr<CLogoPattern> pattern = fullPattern();
    EXPECT_NE(InternalErrorSource([&] { pattern->SetFeaturePoints({}); }), "");
    // Held across the failing call, so the next check can tell that the refused null left the
    // earlier image in place.
    const BObj::CPtr<IImage> image = pattern->GetImage();
    EXPECT_NE(InternalErrorSource([&] { pattern->SetImage(nullptr); }), "");
    EXPECT_EQ(pattern->GetImage().Ptr(), image.Ptr());
    EXPECT_NE(InternalErrorSource([&] { pattern->SetName(u""); }), "");

    // The pattern's own array onto itself keeps it.
    const BObj::CPtr<CLogoPattern> same = fullPattern();
    // A setter that emptied its array before copying would lose the points if the argument is that
    // same array. The second point's x of 3 shows that the contents survive, not just the count.
    same->SetFeaturePoints(same->GetFeaturePoints());
    ASSERT_EQ(same->GetFeaturePoints().Size(), 2);
    EXPECT_EQ(same->GetFeaturePoints()[1].Point.Position.x, 3);

    const BObj::CPtr<ILogoPattern> empty = BObj::CreateObject<ILogoPattern>(u"Image.Analysis.LogoPattern");
    EXPECT_TRUE(empty->GetFeaturePoints().IsEmpty());
    EXPECT_EQ(empty->GetImage(), nullptr);
    // Storing without points or image has to fail at once, since a form without points is refused
    // on loading.
    EXPECT_NE(InternalErrorSource([&] { stored([&](BObj::CArchive& archive) { empty->Serialize(archive); }); }), "");
}

} // namespace
