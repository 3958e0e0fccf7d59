/*
 * Checks a collection of detected text objects and its two item classes, mainly through the bytes
 * they store. A small writer builds the expected records by hand; the tests compare them with what
 * the classes store, and load intact, damaged or handmade records back. Several tests start from
 * the same mixed collection of a CRAFT item, a null and a FAST item, so their indexes, byte
 * offsets and expected rectangles depend on its order and values. The last tests cover deletion,
 * index checks, cloning and coordinate conversion in memory.
 */
#include "TextDetectTestSupport.h"
#include "support/ErrorChecks.h"
#include "support/StoredBytes.h"
#include <gtest/gtest.h>
#include <bit>
#include <cstring>
#include <string>

namespace {

using namespace Image;
using namespace TextDetectTest;
using Zentrope::Geometry::CPolygon;
using Zentrope::Geometry::CPolyline;

// Writes archive records by hand, for the expected forms.
class CBytesWriter {
public:
    CBytesWriter& Byte(int value)
    {
        bytes.push_back(static_cast<BObj::BYTE>(value));
        return *this;
    }
    CBytesWriter& Int(int value)
    {
        const TBytes b = TestSupport::IntBytes({value});
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    CBytesWriter& Double(double value)
    {
        const TBytes b = TestSupport::DoubleBytes(value);
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    // A name is stored as one length byte followed by its characters without a terminator, so it
    // must be shorter than 256 characters to be written correctly.
    CBytesWriter& Name(const std::string& name)
    {
        Byte(static_cast<int>(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
        return *this;
    }
    // A point list is a four-byte count followed by x and y of each point, so four corners take 4
    // + 4 * 8 = 36 bytes.
    CBytesWriter& Points(std::initializer_list<BObj::CPoint> points)
    {
        Int(static_cast<int>(points.size()));
        for(const BObj::CPoint& p : points) {
            Int(p.x).Int(p.y);
        }
        return *this;
    }
    CBytesWriter& Append(const TBytes& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    TBytes bytes;
};

// The null sits between the two real items, so a reader that loses step after it fails on the FAST
// item. Both confidences, 0.75 and -0.5, are exact in binary, which lets the tests compare them
// for equality.
BObj::CPtr<IDetectedObjects> MixedCollection()
{
    const BObj::CPtr<IDetectedObjects> objects = CreateDetectedObjects();
    objects->Add(CreateCRAFTTextObject(Box(10, 20, 50, 30), CPolyline{{10, 25}, {30, 24}, {50, 25}}, 0.75).Ptr());
    objects->Add(nullptr);
    objects->Add(CreateFASTTextObject(Box(0, 0, 40, 10), Box(2, 2, 38, 8), -0.5).Ptr());
    return objects;
}

BObj::CPtr<IDetectedObjects> LoadedCollection(const TBytes& bytes)
{
    return BObj::CheckedCast<IDetectedObjects>(LoadedObject(bytes));
}

std::string LoadError(const TBytes& bytes)
{
    return TestSupport::CheckErrorId([&] { LoadedObject(bytes); });
}

TEST(DetectedObjects, StoredFormOfEachClassIsByteForByte)
{
    CBytesWriter expected;
    expected.Name("Image.Analysis.DetectedObjects").Byte(0).Int(3);
    expected.Name("Image.Analysis.CRAFTTextObject").Byte(0);
    // The confidence has a version byte of its own and then an empty flag; the eight bytes of the
    // value follow only when the flag is 0.
    expected.Byte(0).Byte(0).Double(0.75);
    expected.Points({{10, 20}, {50, 20}, {50, 30}, {10, 30}});
    expected.Points({{10, 25}, {30, 24}, {50, 25}});
    // A null item is just a name of length zero, with no version or data after it.
    expected.Byte(0);
    expected.Name("Image.Analysis.FASTTextObject").Byte(0).Double(-0.5);
    expected.Points({{0, 0}, {40, 0}, {40, 10}, {0, 10}});
    expected.Points({{2, 2}, {38, 2}, {38, 8}, {2, 8}});
    EXPECT_EQ(StoredBytes(MixedCollection().Ptr()), expected.bytes);
}

TEST(DetectedObjects, CollectionOfCRAFTFASTAndNullItemsRoundTrips)
{
    const BObj::CPtr<IDetectedObjects> objects = MixedCollection();
    const TBytes stored = StoredBytes(objects.Ptr());
    const BObj::CPtr<IDetectedObjects> loaded = LoadedCollection(stored);
    ASSERT_EQ(loaded->GetSize(), 3);
    EXPECT_EQ(loaded->GetAt(1), nullptr);
    const auto* craft = dynamic_cast<CCRAFTTextObject*>(loaded->GetAt(0));
    const auto* fast = dynamic_cast<CFASTTextObject*>(loaded->GetAt(2));
    ASSERT_NE(craft, nullptr);
    ASSERT_NE(fast, nullptr);
    EXPECT_EQ(craft->GetConfidence(), 0.75);
    EXPECT_EQ(craft->GetCenterPolyline()->GetCount(), 3);
    // The base line is the bottom edge taken in corner order, from the right-bottom corner to the
    // left-bottom one.
    EXPECT_EQ(craft->GetBaseLine(), Zentrope::Geometry::CSegment({50, 30}, {10, 30}));
    EXPECT_EQ(fast->GetConfidence(), -0.5);
    // The centre line of a FAST object ends halfway down the right side of its first box: x = 40,
    // y = (0 + 10) / 2 = 5.
    EXPECT_EQ(fast->GetCenterPolyline()->GetPoint(1), BObj::CPoint(40, 5));
    EXPECT_EQ(StoredBytes(loaded.Ptr()), stored);
    EXPECT_EQ(StoredBytes(LoadedCollection(StoredBytes(CreateDetectedObjects().Ptr())).Ptr()),
        StoredBytes(CreateDetectedObjects().Ptr()));
}

TEST(DetectedObjects, EmptyConfidenceOfACRAFTObjectIsOneVersionAndTheEmptyByte)
{
    CBytesWriter stored;
    stored.Name("Image.Analysis.CRAFTTextObject").Byte(0).Byte(0).Byte(1);
    // With the empty flag set, the corners follow at once. The polyline may have no points, while
    // the quadrangle needs exactly four.
    stored.Points({{0, 0}, {4, 0}, {4, 4}, {0, 4}}).Points({});
    const BObj::CPtr<BObj::IObject> loaded = LoadedObject(stored.bytes);
    const auto* craft = dynamic_cast<CCRAFTTextObject*>(loaded.Ptr());
    ASSERT_NE(craft, nullptr);
    EXPECT_NE(TestSupport::InternalErrorSource([&] { craft->GetConfidence(); }), "");
    EXPECT_EQ(StoredBytes(loaded.Ptr()), stored.bytes);
}

TEST(DetectedObjects, BadArchivesAreRefused)
{
    const TBytes good = StoredBytes(MixedCollection().Ptr());
    // The collection's count follows the length byte, the class name and the version byte.
    const std::size_t countAt = 1 + std::strlen("Image.Analysis.DetectedObjects") + 1;
    const TBytes craftName = CBytesWriter().Name("Image.Analysis.CRAFTTextObject").bytes;
    const std::size_t craftAt = TestSupport::OffsetsOf(good, craftName).at(0) + craftName.size();
    // After the CRAFT name come the object's version, the confidence's version and the empty flag,
    // at offsets 0, 1 and 2. The double fills offsets 3 to 10, so the corner count is at 11 and
    // the polyline count 36 bytes further on.
    const std::size_t emptyByteAt = craftAt + 2;
    const std::size_t quadrangleCountAt = craftAt + 3 + 8;
    const std::size_t polylineCountAt = quadrangleCountAt + 4 + 32;

    struct CCase {
        const char* name;
        std::size_t at;
        int value;
    };
    // The last count is chosen for its size: 0x10000000 points of 8 bytes make 2^31 bytes, one
    // more than a 32-bit int can hold, so a size check that multiplies in int would overflow.
    const CCase cases[] = {
        {"negative collection count", countAt, -1},
        {"collection count beyond the stream", countAt, 1000000},
        {"empty byte 2", emptyByteAt, 2},
        {"negative quadrangle count", quadrangleCountAt, -1},
        {"quadrangle of three corners", quadrangleCountAt, 3},
        {"quadrangle of five corners", quadrangleCountAt, 5},
        {"negative polyline count", polylineCountAt, -1},
        {"polyline count beyond the stream", polylineCountAt, 0x10000000},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        TBytes bad = good;
        // The flag is a single byte; writing four bytes here would also damage the confidence
        // behind it.
        if(c.at == emptyByteAt) {
            bad[c.at] = static_cast<BObj::BYTE>(c.value);
        } else {
            const TBytes value = TestSupport::IntBytes({c.value});
            std::copy(value.begin(), value.end(), bad.begin() + static_cast<std::ptrdiff_t>(c.at));
        }
        const BObj::CCheckError error = TestSupport::CheckErrorOf([&] { LoadedObject(bad); });
        EXPECT_STREQ(error.Error().Identifier(), "ERR_BAD_ARCHIVE");
        EXPECT_EQ(error.Param(1), BObj::CUnicodeString(u"objects.archive"));
    }
    // Every cut from one byte up to one short of the full length must give the archive error,
    // wherever in a record it falls.
    for(std::size_t length = 1; length < good.size(); ++length) {
        const TBytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_EQ(LoadError(truncated), "ERR_BAD_ARCHIVE") << length;
    }
}

TEST(DetectedObjects, ItemOfAnotherClassIsRefused)
{
    // A collection is an object but not a detected object.
    const TBytes inner = StoredBytes(CreateDetectedObjects().Ptr());
    CBytesWriter stored;
    // The count matches and the inner record is complete, so only the class of the item can cause
    // the refusal.
    stored.Name("Image.Analysis.DetectedObjects").Byte(0).Int(1).Append(inner);
    EXPECT_EQ(LoadError(stored.bytes), "ERR_BAD_ARCHIVE");
}

TEST(DetectedObjects, LoadingReplacesTheItemsAndAFailedLoadLeavesItEmpty)
{
    const BObj::CPtr<IDetectedObjects> target = MixedCollection();
    TBytes stored = StoredBytes(MixedCollection().Ptr());
    // This leaves one byte of the last y coordinate, so loading fails in the third item, after the
    // first two could be read. The target must keep neither those nor its old items.
    stored.resize(stored.size() - 3);
    // Skip the class name: the collection loads itself.
    const std::size_t bodyAt = 1 + std::strlen("Image.Analysis.DetectedObjects");
    const TBytes body(stored.begin() + static_cast<std::ptrdiff_t>(bodyAt), stored.end());
    BObj::CMemoryFile file(body.data(), static_cast<int>(body.size()));
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    EXPECT_EQ(TestSupport::CheckErrorId([&] { target->Serialize(archive); }), "ERR_BAD_ARCHIVE");
    EXPECT_EQ(target->GetSize(), 0);
}

TEST(DetectedObjects, AddDeleteAndIndexChecks)
{
    const BObj::CPtr<IDetectedObjects> objects = MixedCollection();
    const BObj::CPtr<IDetectedObject> fast(objects->GetAt(2));
    objects->DeleteAt(0);
    ASSERT_EQ(objects->GetSize(), 2);
    EXPECT_EQ(objects->GetAt(0), nullptr);
    EXPECT_EQ(objects->GetAt(1), fast.Ptr());
    EXPECT_EQ(objects->GetObjectArray().Size(), 2);
    // After the deletion the valid indexes are 0 and 1, so 2 tests the first one past the end. A
    // refused deletion must leave the size as it was.
    for(const int index : {-1, 2, 1000}) {
        EXPECT_NE(TestSupport::InternalErrorSource([&] { objects->GetAt(index); }), "") << index;
        EXPECT_NE(TestSupport::InternalErrorSource([&] { objects->DeleteAt(index); }), "") << index;
    }
    EXPECT_EQ(objects->GetSize(), 2);
    // The array for update is the collection's own: removing the null there moves the FAST item
    // from index 1 to 0.
    objects->GetObjectArrayForUpdate().DeleteAt(0);
    EXPECT_EQ(objects->GetAt(0), fast.Ptr());
}

TEST(DetectedObjects, ConvertingSkipsNullItemsAndCloneSharesNoItem)
{
    const BObj::CPtr<IDetectedObjects> objects = MixedCollection();
    const BObj::CPtr<IDetectedObjects> clone = objects->Clone();
    ASSERT_EQ(clone->GetSize(), 3);
    EXPECT_EQ(clone->GetAt(1), nullptr);
    EXPECT_NE(clone->GetAt(0), objects->GetAt(0));
    EXPECT_NE(clone->GetAt(2), objects->GetAt(2));
    EXPECT_EQ(StoredBytes(clone.Ptr()), StoredBytes(objects.Ptr()));

    objects->ConvertCoordinates(ScalingConverter(100, 2).Ptr(), false);
    // The bounding rectangle ends one past the largest coordinate, and that one is added after
    // scaling: right is 50 * 2 + 1 = 101, not 51 * 2. The clone keeps its old rectangles, which
    // shows that the items were copied.
    EXPECT_EQ(objects->GetAt(0)->GetBoundingRect(), BObj::CRect(20, 40, 101, 61));
    EXPECT_EQ(objects->GetAt(2)->GetBoundingRect(), BObj::CRect(0, 0, 81, 21));
    EXPECT_EQ(clone->GetAt(0)->GetBoundingRect(), BObj::CRect(10, 20, 51, 31));
    EXPECT_EQ(clone->GetAt(2)->GetBoundingRect(), BObj::CRect(0, 0, 41, 11));
}

} // namespace
