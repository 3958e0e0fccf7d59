// The SegLinks detector's parameters and its network's metaparameters:
// defaults, stored forms of every version, and stored data that is refused.
#include "TextDetectTestSupport.h"
#include "support/ErrorChecks.h"
#include "support/StoredBytes.h"
#include "textdetect/SegLinksDetectorParams.h"
#include <gtest/gtest.h>
#include <cstring>

using namespace Image;
using TestSupport::TBytes;

namespace {

using TestSupport::DoubleBytes;
using TestSupport::Joined;

// Checks that both parameter objects create with their defaults, write exactly the expected bytes
// and read them back, and that refused bytes leave an object as it was. Expected archives are
// built by hand in ParamsForm and MetaparamsForm, so a changed field order shows even where
// storing and loading would still agree with each other. OwnStoredBytes and Load call Serialize
// directly and see only the object's own bytes, version first, while TextDetectTest::StoredBytes
// and LoadedObject carry an object through a pointer. The refusal tests fill an object with known
// values, call Load on bad bytes and compare the values afterwards.
template<class T>
TBytes OwnStoredBytes(T& object)
{
    BObj::CMemoryFile file;
    {
        // The archive lives in its own scope and is closed before the file's buffer and length are
        // read, so that everything it wrote is in the file by then.
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        object.Serialize(archive);
        archive.Close();
    }
    return TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

template<class T>
void Load(T& object, const TBytes& bytes)
{
    // The bytes are the object's own form with the version byte first. An error raised by
    // Serialize leaves this function, which is how the refusal tests catch its identifier.
    BObj::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    file.SetFileName(u"seglinks.archive");
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    object.Serialize(archive);
}

// Parameters that differ from the defaults in every value.
void SetOthers(ISegLinksDetectorParams& params)
{
    // Quarters are exact in binary, so ExpectOthers can compare the doubles with EXPECT_EQ. The
    // two thresholds differ from each other, which makes an exchange of them visible.
    params.SetSegmentThreshold(0.25);
    params.SetLinkThreshold(0.75);
    params.SetModelKind(7);
    params.SetSizeMode(2);
    params.SetLinesPostprocessing(3);
    params.SetSkipLineImages(true);
}

void ExpectOthers(const ISegLinksDetectorParams& params)
{
    EXPECT_EQ(0.25, params.GetSegmentThreshold());
    EXPECT_EQ(0.75, params.GetLinkThreshold());
    EXPECT_EQ(7, params.GetModelKind());
    EXPECT_EQ(2, params.GetSizeMode());
    EXPECT_EQ(3, params.GetLinesPostprocessing());
    EXPECT_TRUE(params.GetSkipLineImages());
}

// The current form: version 2, then the 29 bytes of the six values.
TBytes ParamsForm(double segment, double link, BObj::BYTE skip, int kind, int sizeMode, int postprocessing)
{
    // 1 + 8 + 8 + 1 + 3 * 4 = 30 bytes. The flag stands before the three integers because version
    // 1 ends with it: version 2 only appends to that layout.
    return Joined({{2},
                   DoubleBytes(segment),
                   DoubleBytes(link),
                   {skip},
                   TestSupport::IntBytes({kind, sizeMode, postprocessing})});
}

} // namespace

TEST(SegLinksParamsTest, CreatedByNameWithDefaults)
{
    const BObj::CPtr<ISegLinksDetectorParams> params =
        BObj::CreateObject<ISegLinksDetectorParams>(u"Image.Analysis.SegLinksDetectorParams");
    ASSERT_NE(nullptr, params);
    EXPECT_EQ(0.5, params->GetSegmentThreshold());
    EXPECT_EQ(0.5, params->GetLinkThreshold());
    EXPECT_EQ(1, params->GetModelKind());
    EXPECT_EQ(1, params->GetSizeMode());
    EXPECT_EQ(0, params->GetLinesPostprocessing());
    EXPECT_FALSE(params->GetSkipLineImages());

    const BObj::CPtr<CSeglinksMetaparams> metaparams =
        BObj::CreateObject<CSeglinksMetaparams>(u"Image.Analysis.FindText.SeglinksMetaparams");
    ASSERT_NE(nullptr, metaparams);
    // A new object describes no network: the lists are empty, and only the input size has a usable
    // default.
    EXPECT_TRUE(metaparams->Strides.IsEmpty());
    EXPECT_TRUE(metaparams->OutputNames.IsEmpty());
    EXPECT_TRUE(metaparams->InputNames.IsEmpty());
    EXPECT_EQ(512, metaparams->InputSize);
}

TEST(SegLinksParamsTest, SettersKeepAnyValueUnchanged)
{
    CSegLinksDetectorParams params;
    SetOthers(params);
    ExpectOthers(params);
    // Values outside the detector's tables are kept: the detector refuses them when it uses them.
    params.SetModelKind(-3);
    params.SetSizeMode(11);
    params.SetLinesPostprocessing(99);
    params.SetSegmentThreshold(-1.5);
    EXPECT_EQ(-3, params.GetModelKind());
    EXPECT_EQ(11, params.GetSizeMode());
    EXPECT_EQ(99, params.GetLinesPostprocessing());
    EXPECT_EQ(-1.5, params.GetSegmentThreshold());
}

TEST(SegLinksParamsTest, StoredAsVersionTwoAndLoadedBackWholly)
{
    BObj::CPtr<CSegLinksDetectorParams> params(new CSegLinksDetectorParams);
    SetOthers(*params);
    // Comparing the bytes pins the layout itself: if two fields changed places in both storing and
    // loading, a round trip alone would still succeed.
    const TBytes stored = OwnStoredBytes(*params);
    ASSERT_EQ(30u, stored.size());
    EXPECT_EQ(ParamsForm(0.25, 0.75, 1, 7, 2, 3), stored);

    // Every setting comes back, the model kind, size mode and lines post-processing included.
    const BObj::CPtr<ISegLinksDetectorParams> again = BObj::CheckedCast<ISegLinksDetectorParams>(
        TextDetectTest::LoadedObject(TextDetectTest::StoredBytes(params.Ptr())));
    ASSERT_NE(nullptr, again);
    ExpectOthers(*again);
}

TEST(SegLinksParamsTest, OlderVersionsLoadWithDefaultsForWhatTheyLack)
{
    // Version 1: two doubles and the flag byte, 17 bytes after the version.
    CSegLinksDetectorParams fromVersion1;
    // The object starts with kind 7, size mode 2 and post-processing 3, so the expected 1, 1 and 0
    // can only come from the load resetting what version 1 does not store.
    SetOthers(fromVersion1);
    Load(fromVersion1, Joined({{1}, DoubleBytes(0.125), DoubleBytes(0.375), {1}}));
    EXPECT_EQ(0.125, fromVersion1.GetSegmentThreshold());
    EXPECT_EQ(0.375, fromVersion1.GetLinkThreshold());
    EXPECT_TRUE(fromVersion1.GetSkipLineImages());
    EXPECT_EQ(1, fromVersion1.GetModelKind());
    EXPECT_EQ(1, fromVersion1.GetSizeMode());
    EXPECT_EQ(0, fromVersion1.GetLinesPostprocessing());

    // Version 0: the two doubles only; the flag becomes false even when it was set.
    CSegLinksDetectorParams fromVersion0;
    // The flag is true before the load, so the false expected below shows that loading version 0
    // writes it.
    SetOthers(fromVersion0);
    Load(fromVersion0, Joined({{0}, DoubleBytes(0.625), DoubleBytes(0.875)}));
    EXPECT_EQ(0.625, fromVersion0.GetSegmentThreshold());
    EXPECT_EQ(0.875, fromVersion0.GetLinkThreshold());
    EXPECT_FALSE(fromVersion0.GetSkipLineImages());
    EXPECT_EQ(1, fromVersion0.GetModelKind());
}

TEST(SegLinksParamsTest, BadParametersArchivesAreRefusedAndChangeNothing)
{
    const TBytes good = ParamsForm(0.25, 0.75, 0, 5, 0, 1);
    std::vector<TBytes> refused;
    // Every proper prefix, from 0 to 29 bytes, is refused. The one of 18 bytes is as long as a
    // whole version 1 archive, but its first byte says 2, so the integers are still required.
    for(std::size_t size = 0; size < good.size(); ++size) {
        refused.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    }
    refused.push_back(ParamsForm(0.25, 0.75, 2, 5, 0, 1)); // a flag byte other than 0 and 1
    refused.push_back(Joined({{1}, DoubleBytes(0.25), DoubleBytes(0.75), {2}}));
    // The body stays a valid version 2 body, so the version number alone causes the refusal.
    TBytes newer = good;
    newer[0] = 3;
    refused.push_back(newer);
    for(const TBytes& bytes : refused) {
        CSegLinksDetectorParams params;
        // The values set here differ from the stored form in the flag, the model kind, the size
        // mode and the post-processing, so storing one of these before the refusal would show in
        // ExpectOthers.
        SetOthers(params);
        // The length printed on failure identifies a truncated archive, since each prefix has its
        // own length.
        EXPECT_EQ("ERR_BAD_ARCHIVE", TestSupport::CheckErrorId([&] { Load(params, bytes); })) << bytes.size();
        ExpectOthers(params);
    }
}

namespace {

// Version 0: strides, output names, input names, input size.
TBytes MetaparamsForm(const std::vector<int>& strides, const std::vector<std::string>& outputs,
                      const std::vector<std::string>& inputs, int inputSize)
{
    // Each list is preceded by its count, taken from the vector passed in. Strides and output
    // names are counted separately, which lets a caller build an archive where the two disagree.
    TBytes bytes = Joined({{0},
                           TestSupport::IntBytes({static_cast<int>(strides.size())}),
                           TestSupport::IntBytes(strides),
                           TestSupport::IntBytes({static_cast<int>(outputs.size())})});
    for(const std::string& name : outputs) {
        bytes = Joined({bytes, TestSupport::UnicodeBytes(name)});
    }
    bytes = Joined({bytes, TestSupport::IntBytes({static_cast<int>(inputs.size())})});
    for(const std::string& name : inputs) {
        bytes = Joined({bytes, TestSupport::UnicodeBytes(name)});
    }
    return Joined({bytes, TestSupport::IntBytes({inputSize})});
}

void SetModel(CSeglinksMetaparams& metaparams)
{
    // Four strides need four output names, as loading refuses unequal counts. The input size 640
    // differs from the default 512, so a reset to the defaults would be noticed.
    metaparams.Strides = {4, 8, 16, 32};
    metaparams.OutputNames = {u"o4", u"o8", u"o16", u"o32"};
    metaparams.InputNames = {u"image"};
    metaparams.InputSize = 640;
}

} // namespace

TEST(SegLinksParamsTest, MetaparamsStoredInFieldOrderAndLoadedBack)
{
    BObj::CPtr<CSeglinksMetaparams> metaparams(new CSeglinksMetaparams);
    SetModel(*metaparams);
    EXPECT_EQ(MetaparamsForm({4, 8, 16, 32}, {"o4", "o8", "o16", "o32"}, {"image"}, 640), OwnStoredBytes(*metaparams));

    // Six strides outgrow the five kept inside the object.
    CSeglinksMetaparams loaded;
    // An empty input name list is valid, so the empty lists in the refused archives of the next
    // test are not what gets those refused.
    Load(loaded, MetaparamsForm({2, 4, 8, 16, 32, 64}, {"a", "b", "c", "d", "e", "f"}, {}, 256));
    ASSERT_EQ(6, loaded.Strides.Size());
    EXPECT_EQ(64, loaded.Strides.Last());
    EXPECT_EQ(u"f", loaded.OutputNames[5]);
    EXPECT_TRUE(loaded.InputNames.IsEmpty());
    EXPECT_EQ(256, loaded.InputSize);

    const BObj::CPtr<CSeglinksMetaparams> again = BObj::CheckedCast<CSeglinksMetaparams>(
        TextDetectTest::LoadedObject(TextDetectTest::StoredBytes(metaparams.Ptr())));
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(metaparams->Strides, again->Strides);
    EXPECT_EQ(metaparams->OutputNames, again->OutputNames);
    EXPECT_EQ(metaparams->InputNames, again->InputNames);
    EXPECT_EQ(640, again->InputSize);
}

TEST(SegLinksParamsTest, BadMetaparamsArchivesAreRefusedAndChangeNothing)
{
    const TBytes good = MetaparamsForm({8, 16}, {"a", "b"}, {"in"}, 512);
    // Each of the first seven entries is complete and breaks one rule. The stride 9000 shows that
    // strides have an upper limit as well; 64 is still accepted in the test above.
    std::vector<TBytes> refused = {
        MetaparamsForm({0, 16}, {"a", "b"}, {}, 512),  // a stride 0: cell centres and size rounding divide by it
        MetaparamsForm({8, -16}, {"a", "b"}, {}, 512), // a negative stride
        MetaparamsForm({8, 9000}, {"a", "b"}, {}, 512),
        MetaparamsForm({8, 16}, {"a", "b"}, {}, 0), // input size 0: the working scale divides by it
        MetaparamsForm({8, 16}, {"a", "b"}, {}, -512),
        MetaparamsForm({8, 16}, {"a"}, {}, 512),                  // an output without a name
        MetaparamsForm({8}, {"a", "b"}, {}, 512),                 // a name without a stride
        Joined({{0}, TestSupport::IntBytes({-1, 8, 0, 0, 512})}), // a negative count
        Joined({{0}, TestSupport::IntBytes({1000000, 8})}),       // more strides than the stream holds
    };
    for(std::size_t size = 0; size < good.size(); ++size) {
        refused.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    }
    // The current version of the metaparameters is 0, so 1 is already too new.
    TBytes newer = good;
    newer[0] = 1;
    refused.push_back(newer);
    for(const TBytes& bytes : refused) {
        CSeglinksMetaparams metaparams;
        // Four strides and four names stand in the object beforehand, while the complete archives
        // above hold at most two of each, so a list replaced before the refusal changes its size.
        SetModel(metaparams);
        EXPECT_EQ("ERR_BAD_ARCHIVE", TestSupport::CheckErrorId([&] { Load(metaparams, bytes); })) << bytes.size();
        EXPECT_EQ(4, metaparams.Strides.Size());
        EXPECT_EQ(4, metaparams.OutputNames.Size());
        EXPECT_EQ(1, metaparams.InputNames.Size());
        EXPECT_EQ(640, metaparams.InputSize);
    }
}
