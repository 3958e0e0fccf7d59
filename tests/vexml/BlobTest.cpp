/*
 * Checks that a blob, a typed array with seven dimensions kept by a math engine, reports correct
 * sizes and keeps its values through copying, splitting, merging, reshaping and archiving. The
 * descriptor tests work on dimensions alone, while the blob tests create their data on the default
 * CPU engine and compare it after each operation. Calls that must be refused run in a lambda,
 * whose wrapper reports the error as text to compare. The archive test goes furthest: it stores a
 * blob and a null pointer, loads both back, and then feeds shortened and damaged copies of the
 * same bytes to the loader.
 */
#include "TestSupport.h"
#include "vexml/DnnBlob.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"

using namespace VexML;
using namespace VexMLTest;

namespace {

CBlobDesc SevenDims()
{
    CBlobDesc desc(CT_Float);
    // One size per dimension in the order of the enumeration, so the list must have BD_Count
    // entries.
    const int sizes[] = {2, 3, 1, 4, 5, 1, 6};
    for(int d = 0; d < BD_Count; ++d) {
        desc.SetDimSize(d, sizes[d]);
    }
    return desc;
}

} // namespace

TEST(BlobDescTest, SizesFollowTheSevenDimensions)
{
    const CBlobDesc desc = SevenDims();
    // The first three dimensions count objects, 2 * 3 * 1 = 6, and the other four make up one
    // object, 4 * 5 * 1 * 6 = 120. The geometrical size leaves out the last of them, 4 * 5 * 1 =
    // 20, and the whole blob has 6 * 120 = 720 elements.
    EXPECT_EQ(6, desc.ObjectCount());
    EXPECT_EQ(120, desc.ObjectSize());
    EXPECT_EQ(20, desc.GeometricalSize());
    EXPECT_EQ(720, desc.BlobSize());
    CBlobDesc ints = desc;
    ints.SetDataType(CT_Int);
    EXPECT_TRUE(desc.HasEqualDimensions(ints));
    // Equality also compares the data type, which HasEqualDimensions ignores.
    EXPECT_FALSE(desc == ints);
    ints.SetDimSize(BD_Depth, 2);
    EXPECT_FALSE(desc.HasEqualDimensions(ints));
    EXPECT_NE("", InternalErrorSource([&] { ints.SetDimSize(BD_Height, 0); }));
}

TEST(DnnBlobTest, TypedAccessIsChecked)
{
    IMathEngine& engine = GetDefaultCpuMathEngine();
    // Three objects of 2 x 2 pixels with one channel, so 12 ints with 4 to an object.
    const BObj::CPtr<CDnnBlob> ints = CDnnBlob::Create2DImageBlob(engine, CT_Int, 1, 3, 2, 2, 1);
    // The element type of the access must match the type the blob was created with.
    EXPECT_EQ("VexML::CDnnBlob::GetData", InternalErrorSource([&] { ints->GetData<float>(); }));
    EXPECT_EQ("", InternalErrorSource([&] { ints->GetObjectData<int>(2); }));
    // Valid object indexes are 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ("VexML::CDnnBlob::GetObjectData", InternalErrorSource([&] { ints->GetObjectData<int>(3); }));
    EXPECT_EQ("VexML::CDnnBlob::GetObjectData", InternalErrorSource([&] { ints->GetObjectData<int>(-1); }));

    const int values[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ints->CopyFrom(values);
    int object[4] = {};
    // Object 2 starts at element 2 * 4 = 8, so the four values read are 9 to 12.
    engine.DataExchangeTyped(object, ints->GetObjectData<int>(2), 4);
    EXPECT_EQ(9, object[0]);
    EXPECT_EQ(12, object[3]);
}

TEST(DnnBlobTest, CopyIsIndependent)
{
    IMathEngine& engine = GetDefaultCpuMathEngine();
    const BObj::CPtr<CDnnBlob> blob = BlobOf(engine, ImageDesc(1, 1, 2, 1), {1.5f, -2.0f});
    const BObj::CPtr<CDnnBlob> copy = blob->GetCopy();
    // Changing the copy after it was made shows whether the two blobs share memory.
    copy->Fill(7.0f);
    EXPECT_EQ((std::vector<float>{1.5f, -2.0f}), ValuesOf(*blob));
    EXPECT_EQ((std::vector<float>{7.0f, 7.0f}), ValuesOf(*copy));
}

TEST(DnnBlobTest, SplitAndMergeByChannels)
{
    IMathEngine& engine = GetDefaultCpuMathEngine();
    // Two pixels of three channels: (0, 1, 2), (3, 4, 5).
    const BObj::CPtr<CDnnBlob> whole = BlobOf(engine, ImageDesc(1, 1, 2, 3), {0, 1, 2, 3, 4, 5});
    BObj::CArray<BObj::CPtr<CDnnBlob>> parts;
    parts.Add(CDnnBlob::Create2DImageBlob(engine, CT_Float, 1, 1, 1, 2, 1));
    parts.Add(CDnnBlob::Create2DImageBlob(engine, CT_Float, 1, 1, 1, 2, 2));
    // The parts receive channels in array order, pixel by pixel: from (0, 1, 2) the first part
    // gets 0 and the second gets 1 and 2. Their channel counts, 1 and 2, must add up to the 3 of
    // the whole.
    CDnnBlob::SplitByChannels(engine, whole, parts);
    EXPECT_EQ((std::vector<float>{0, 3}), ValuesOf(*parts[0]));
    EXPECT_EQ((std::vector<float>{1, 2, 4, 5}), ValuesOf(*parts[1]));

    BObj::CArray<BObj::CPtr<CDnnBlob>> reversed;
    reversed.Add(parts[1]);
    reversed.Add(parts[0]);
    const BObj::CPtr<CDnnBlob> merged = CDnnBlob::Create2DImageBlob(engine, CT_Float, 1, 1, 1, 2, 3);
    CDnnBlob::MergeByChannels(engine, reversed, merged);
    // With the parts swapped, each pixel lists the two-channel part first: (0, 1, 2) becomes (1,
    // 2, 0).
    EXPECT_EQ((std::vector<float>{1, 2, 0, 4, 5, 3}), ValuesOf(*merged));

    // Channel counts that do not add up are refused.
    reversed.DeleteLast();
    EXPECT_NE("", InternalErrorSource([&] { CDnnBlob::MergeByChannels(engine, reversed, merged); }));
}

TEST(DnnBlobTest, ReinterpretKeepsData)
{
    IMathEngine& engine = GetDefaultCpuMathEngine();
    const BObj::CPtr<CDnnBlob> blob = BlobOf(engine, ImageDesc(1, 2, 3, 1), {1, 2, 3, 4, 5, 6});
    CBlobDesc list(CT_Float);
    // 3 objects of height 2 cover the same 6 elements as the 2 x 3 image, so only the view of the
    // data changes.
    list.SetDimSize(BD_ListSize, 3);
    list.SetDimSize(BD_Height, 2);
    blob->ReinterpretDimensions(list);
    EXPECT_EQ(3, blob->GetObjectCount());
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 5, 6}), ValuesOf(*blob));
    // 3 * 3 = 9 elements no longer match the 6 stored ones.
    list.SetDimSize(BD_Height, 3);
    EXPECT_NE("", InternalErrorSource([&] { blob->ReinterpretDimensions(list); }));
}

TEST(DnnBlobTest, ArchiveRoundTripAndBadData)
{
    IMathEngine& engine = GetDefaultCpuMathEngine();
    const CBlobDesc desc = SevenDims();
    const BObj::CPtr<CDnnBlob> blob = BlobOf(engine, desc, RandomValues(desc.BlobSize(), 3));
    BObj::CMemoryFile file;
    {
        // The scope ends the storing archive before the file's length is read.
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        BObj::CPtr<CDnnBlob> held = blob;
        SerializeBlob(engine, archive, held);
        BObj::CPtr<CDnnBlob> none;
        // A null pointer can be stored too and takes its own place in the file, so it must be
        // loaded in the same order.
        SerializeBlob(engine, archive, none);
    }
    const int length = static_cast<int>(file.GetLength());
    {
        BObj::CMemoryFile reader(file.GetBuffer(), length);
        BObj::CArchive archive(reader, BObj::CArchive::Loading);
        BObj::CPtr<CDnnBlob> loaded;
        SerializeBlob(engine, archive, loaded);
        ASSERT_NE(nullptr, loaded);
        EXPECT_TRUE(loaded->GetDesc() == desc);
        EXPECT_EQ(ValuesOf(*blob), ValuesOf(*loaded));
        // Starts out pointing to a blob, so the test shows that loading a stored null clears the
        // pointer.
        BObj::CPtr<CDnnBlob> none = loaded;
        SerializeBlob(engine, archive, none);
        EXPECT_EQ(nullptr, none);
    }
    // Every truncation of the first blob is bad data, never a read past the end.
    for(int cut = 0; cut < length - 1; cut += 7) {
        BObj::CMemoryFile reader(file.GetBuffer(), cut);
        BObj::CArchive archive(reader, BObj::CArchive::Loading);
        BObj::CPtr<CDnnBlob> loaded;
        EXPECT_EQ("ERR_BAD_ARCHIVE", CheckErrorId([&] { SerializeBlob(engine, archive, loaded); })) << cut;
    }
    // A dimension of 0 and an unknown data type are bad data too.
    const std::vector<BObj::BYTE> stored(file.GetBuffer(), file.GetBuffer() + length);
    for(const int offset : {2, 6}) {
        // Each pass starts from an undamaged copy and clears four bytes, 2 to 5 and then 6 to 9,
        // so the two kinds of damage are tested apart.
        std::vector<BObj::BYTE> bad = stored;
        bad[offset] = 0;
        bad[offset + 1] = bad[offset + 2] = bad[offset + 3] = 0;
        BObj::CMemoryFile reader(bad.data(), length);
        BObj::CArchive archive(reader, BObj::CArchive::Loading);
        BObj::CPtr<CDnnBlob> loaded;
        EXPECT_EQ("ERR_BAD_ARCHIVE", CheckErrorId([&] { SerializeBlob(engine, archive, loaded); })) << offset;
    }
}
