// The TARF hash keys: keys of three visual words, the geometry in the
// auxiliary data and its matcher, IDF and stop keys, the word caches, and
// the stored form; vocabularies of random words of the sizes the detector
// kinds make, read through the patterns managers from a temporary folder.
#include "retrieval/TARFDescriptorsHashKeys.h"
#include "RandomDescriptors.h"
#include "TARFVocabulary.h"
#include "support/ErrorChecks.h"
#include "brioobj/MemoryFile.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace {

using BObj::CPtr;
using Image::CAuxDataTarfMatcher;
using Image::CDescriptorsClustersPattern;
using Image::CTarfAuxFields;
using Image::CTARFDescriptorsHashKeys;
using Image::IPointDescriptor;
using RetrievalTests::CPatternsFolder;
using TestSupport::CheckErrorId;
using TestSupport::InternalErrorSource;

using TWords = std::vector<CPtr<IPointDescriptor>>;

TWords RandomWords(bool binary, int size, int count, unsigned seed)
{
    // One generator with a fixed seed feeds the whole loop: the words differ from each other but
    // are the same on every run. The size is counted in bits for binary words and in values for
    // float ones.
    RetrievalTests::TRandom random(seed);
    TWords words;
    for(int i = 0; i < count; ++i) {
        words.push_back(binary ? RetrievalTests::RandomBinary(size, random)
                               : RetrievalTests::RandomFloats(size, random));
    }
    return words;
}

// Word i weighs idfBase + i (ascending, as patterns keep them).
CPtr<CDescriptorsClustersPattern> PatternOf(const TWords& words, const char16_t* version, int stopListSize = 0,
                                            double idfBase = 0)
{
    // Clusters keep the order of the words, so a word's position is its number in the keys. As
    // weights rise with the position, a stop list of n covers words 0..n - 1, the ones with the
    // lowest weights.
    BObj::CArray<Image::CDescriptorsCluster> clusters;
    for(std::size_t i = 0; i < words.size(); ++i) {
        clusters.Add(Image::CDescriptorsCluster{idfBase + static_cast<double>(i), words[i]});
    }
    const CPtr<CDescriptorsClustersPattern> pattern(new CDescriptorsClustersPattern);
    pattern->SetClusters(clusters);
    pattern->SetVersion(version);
    pattern->SetStopListSize(stopListSize);
    return pattern;
}

// Kind 0 takes SIFT central words and BRISK neighbour words.
const TWords& SiftWords()
{
    // Built once and shared by all tests, so a feature and a vocabulary made from these words hold
    // the very same descriptors and the nearest word is known exactly. There are 12 words here, so
    // 12 is the first invalid central word.
    static const TWords words = RandomWords(false, 128, 12, 1);
    return words;
}
const TWords& BriskWords()
{
    // Ten words, so 10 is the first invalid neighbour word.
    static const TWords words = RandomWords(true, 512, 10, 2);
    return words;
}

CFeaturePointWithDescriptor PointAt(double x, double y, double angle, CPtr<IPointDescriptor> descriptor)
{
    CFeaturePointWithDescriptor point;
    point.Point.Position = {static_cast<float>(x), static_cast<float>(y)};
    point.Point.Angle = angle;
    point.Point.Size = 4;
    point.Descriptor = descriptor;
    return point;
}

// A feature whose points carry the words' own descriptors, indexed by word.
CTARFFeature FeatureOfWords(int central, int first, int second)
{
    // The neighbours lie 30 to the right of the centre and 40 along y from it, with a support
    // radius of 10. Using the word number as the point index is harmless while equal indexes carry
    // equal descriptors; tests that change a descriptor must think about the index too, because
    // words are cached by it.
    CTARFFeature f;
    f.CentralPoint = PointAt(100, 100, 0, SiftWords()[static_cast<std::size_t>(central)]);
    f.CentralPointIndex = central;
    f.SupportRadius = 10;
    f.FirstNeighbour = PointAt(130, 100, 0, BriskWords()[static_cast<std::size_t>(first)]);
    f.FirstNeighbourIndex = first;
    f.SecondNeighbour = PointAt(100, 140, 0, BriskWords()[static_cast<std::size_t>(second)]);
    f.SecondNeighbourIndex = second;
    return f;
}

uint64_t KeyOf(int central, int first, int second)
{
    // Ten bits per word, the central word on top: KeyOf(11, 3, 9) is 11 * 1048576 + 3 * 1024 + 9 =
    // 11537417. The layout is written out here independently, so a change of bit order in the
    // tested class shows up as a failure.
    return (static_cast<uint64_t>(central) << 20) | (static_cast<uint64_t>(first) << 10) |
           static_cast<uint64_t>(second);
}

// Gives each test its own folder with a valid pair of vocabularies for kind 0. Tests that need
// other ones write them first and then call initialized(), since the vocabularies are read during
// Initialize; an object made earlier keeps what it has read.
class TARFDescriptorsHashKeys : public testing::Test {
protected:
    CPatternsFolder patterns;

    void SetUp() override { writeKindZero(u"sift.test.1", u"brisk.test.1", 0, 0); }

    void writeKindZero(const char16_t* centralVersion, const char16_t* neighbourVersion, int centralStop,
                       int neighbourStop)
    {
        // Forget comes before the rewrite because the file names stay the same: the next
        // Initialize has to pick up the new contents, not patterns read earlier.
        patterns.Forget();
        // The weights start at 100 for central words and at 10 for neighbour words, so an IDF
        // taken from the wrong vocabulary gives a visibly different mean.
        patterns.Write("clusters.sift.256.1.icp", *PatternOf(SiftWords(), centralVersion, centralStop, 100));
        patterns.Write("clusters.brisk.128.1.icp", *PatternOf(BriskWords(), neighbourVersion, neighbourStop, 10));
    }

    static CPtr<CTARFDescriptorsHashKeys> initialized(int kind = 0)
    {
        // A new object each time, so its word caches start empty. Errors from Initialize pass
        // through, and the tests of refused vocabularies catch them here.
        const CPtr<CTARFDescriptorsHashKeys> keys(new CTARFDescriptorsHashKeys);
        keys->Initialize(kind);
        return keys;
    }
};

// The stored form with the given version, kind and patterns.
std::vector<BObj::BYTE> StoredForm(int version, int kind,
                                   const std::vector<CPtr<CDescriptorsClustersPattern>>& neighbours,
                                   const std::vector<CPtr<CDescriptorsClustersPattern>>& central)
{
    // Writes the form by hand, not through the tested class, so that it can also hold versions,
    // kinds and patterns the class would refuse to store. Neighbour patterns come before central
    // ones, both in the counts and in the data.
    BObj::CMemoryFile out;
    {
        // The inner scope ends the archive before the buffer is read, so everything it still holds
        // has reached the memory file.
        BObj::CArchive archive(out, BObj::CArchive::Storing);
        archive.SerializeVersion(version);
        // Forms before version 3 have no kind field, so for them the kind argument is ignored.
        if(version >= 3) {
            archive.WriteSmallValue(kind);
        }
        archive << static_cast<int>(neighbours.size()) << static_cast<int>(central.size());
        for(const auto& p : neighbours) {
            p->Serialize(archive);
        }
        for(const auto& p : central) {
            p->Serialize(archive);
        }
    }
    return std::vector<BObj::BYTE>(out.GetBuffer(), out.GetBuffer() + out.GetLength());
}

// The head of the stored form with pattern counts, but no patterns.
std::vector<BObj::BYTE> CountsOnly(int neighboursCount, int centralCount)
{
    // Lets a test promise patterns that do not follow, so the loader must judge the counts by
    // themselves or against what is left of the stream.
    BObj::CMemoryFile out;
    {
        BObj::CArchive archive(out, BObj::CArchive::Storing);
        archive.SerializeVersion(3);
        archive.WriteSmallValue(0);
        archive << neighboursCount << centralCount;
    }
    return std::vector<BObj::BYTE>(out.GetBuffer(), out.GetBuffer() + out.GetLength());
}

// A word of 512 bits kept in 80 bytes, as a stored descriptor may hold it.
CPtr<IPointDescriptor> PaddedWord(BObj::BYTE fill)
{
    // 512 bits fill 64 bytes, so 16 bytes of the word are surplus. The word is made by writing its
    // stored form and reading it back.
    BObj::CMemoryFile form;
    {
        BObj::CArchive archive(form, BObj::CArchive::Storing);
        archive.SerializeVersion(0);
        archive << true << 512 << 80;
        const std::vector<BObj::BYTE> bytes(80, fill);
        archive.Write(bytes.data(), 80);
    }
    // Writing left the position at the end; without going back, loading would find no data.
    form.SeekToBegin();
    BObj::CArchive archive(form, BObj::CArchive::Loading);
    const CPtr<Image::CPointDescriptor> word(new Image::CPointDescriptor);
    word->Serialize(archive);
    return word;
}

std::vector<BObj::BYTE> Stored(CTARFDescriptorsHashKeys& keys)
{
    // Storing an object that was never initialised is an internal error, so callers need a
    // prepared one.
    BObj::CMemoryFile out;
    {
        BObj::CArchive archive(out, BObj::CArchive::Storing);
        keys.Serialize(archive);
    }
    return std::vector<BObj::BYTE>(out.GetBuffer(), out.GetBuffer() + out.GetLength());
}

void LoadInto(CTARFDescriptorsHashKeys& keys, const std::vector<BObj::BYTE>& bytes)
{
    // Loads into an existing object, so a test can see what a failed load leaves behind; Loaded
    // below starts from an empty one.
    BObj::CMemoryFile in(bytes.data(), static_cast<int>(bytes.size()));
    in.SetFileName(u"tarfHashKeys.dat");
    BObj::CArchive archive(in, BObj::CArchive::Loading);
    keys.Serialize(archive);
}

CPtr<CTARFDescriptorsHashKeys> Loaded(const std::vector<BObj::BYTE>& bytes)
{
    const CPtr<CTARFDescriptorsHashKeys> keys(new CTARFDescriptorsHashKeys);
    LoadInto(*keys, bytes);
    return keys;
}

TEST(TARFAuxData, FieldsArePackedTenBitsEachFromTheTopAndRoundedHalfAwayFromZero)
{
    const CTarfAuxFields fields{1023, 1, 2, 3, 512, 0};
    const int64_t packed = Image::PackTarfAuxData(fields);
    // Field 0 takes bits 50..59 and the last field bits 0..9, which makes 60 bits in all. The last
    // field is 0 here and adds no term.
    EXPECT_EQ(packed, (int64_t{1023} << 50) | (int64_t{1} << 40) | (int64_t{2} << 30) | (int64_t{3} << 20) |
                          (int64_t{512} << 10));
    EXPECT_EQ(Image::UnpackTarfAuxData(packed), fields);
    // 1024 needs eleven bits and would spill into the neighbouring field, so packing refuses it
    // instead of cutting it off.
    EXPECT_NE("", InternalErrorSource([] { Image::PackTarfAuxData({0, 0, 0, 0, 0, 1024}); }));

    EXPECT_EQ(Image::TarfAuxField(0.5, 1023), 1); // 0.5 rounds up
    EXPECT_EQ(Image::TarfAuxField(1.49, 1023), 1);
    // A field is value / maximum * 1023. Here 11 / 10 would give about 1125, more than ten bits
    // hold, so it stops at 1023; negative values stop at 0.
    EXPECT_EQ(Image::TarfAuxField(11.0, 10), 1023); // clamped
    EXPECT_EQ(Image::TarfAuxField(-1.0, 10), 0);
}

TEST(TARFAuxData, AreMatchingComparesAnglesAroundTheCircleAndRatiosStraight)
{
    struct CCase {
        CTarfAuxFields A;
        CTarfAuxFields B;
        bool Matching;
    };
    const CTarfAuxFields base{0, 0, 0, 0, 0, 0};
    const auto with = [](int field, int value) {
        CTarfAuxFields f{0, 0, 0, 0, 0, 0};
        f[static_cast<std::size_t>(field)] = value;
        return f;
    };
    // Fields 0, 4 and 5 are angles: their distance is the smaller of d and 1023 - d and may be up
    // to 56. So 967 matches 0 (1023 - 967 = 56) while 966 does not (57). Fields 1, 2 and 3 are
    // ratios with a plain difference of up to 10, so 500 matches 510 but not 489.
    const CCase cases[] = {
        {base, base, true},
        {base, with(0, 1022), true}, // one step apart around the circle
        {base, with(0, 56), true},
        {base, with(0, 57), false},
        {base, with(0, 967), true}, // 56 steps the other way
        {base, with(0, 966), false},
        {base, with(4, 1000), true},
        {base, with(5, 512), false},
        {base, with(1, 10), true},
        {base, with(1, 11), false},
        {base, with(1, 1022), false}, // ratios are not circular
        {base, with(2, 11), false},
        {with(3, 500), with(3, 510), true},
        {with(3, 500), with(3, 489), false},
    };
    CAuxDataTarfMatcher matcher;
    for(const CCase& c : cases) {
        const int64_t a = Image::PackTarfAuxData(c.A);
        const int64_t b = Image::PackTarfAuxData(c.B);
        EXPECT_EQ(matcher.AreMatching(a, b), c.Matching) << c.B[0] << " " << c.B[1] << " " << c.B[3];
        // The order of the two arguments must not matter.
        EXPECT_EQ(matcher.AreMatching(b, a), c.Matching);
    }
}

TEST_F(TARFDescriptorsHashKeys, AuxDataDescribesTheGeometryAndKeepsItUnderRotationAndScale)
{
    const CPtr<CTARFDescriptorsHashKeys> keys = initialized();
    // u = (30, 0) and v = (0, 40): a quarter turn from u to v; |u| / |v| =
    // 0.75; |Q1 Q2| / r = 50 / 10; the midpoint is 25 / 10 away; Q1 points
    // along u (a full turn) and Q2 a quarter turn past v.
    CTARFFeature f = FeatureOfWords(0, 0, 1);
    f.SecondNeighbour.Point.Angle = std::numbers::pi;
    // A quarter turn is 1023 / 4 = 255.75, rounded to 256. The three length ratios use a range of
    // 10: 0.75 gives 76.7 and so 77, 5 gives 511.5 and so 512, 2.5 gives 255.75 and so 256.
    const CTarfAuxFields expected{256, 77, 512, 256, 1023, 256};
    EXPECT_EQ(Image::UnpackTarfAuxData(keys->CalculateAuxData(f)), expected);

    // The same triple turned by 30 degrees and scaled by 0.8 around (50, 70).
    const double turn = std::numbers::pi / 6;
    // Moves a point as a rotated and scaled image would: the position turns around (50, 70) and
    // shrinks, and the point's own angle turns by the same amount. Leaving the angle alone would
    // change the two fields that compare it with u and v.
    const auto moved = [&](CFeaturePointWithDescriptor& p) {
        const double x = p.Point.Position.x - 50;
        const double y = p.Point.Position.y - 70;
        p.Point.Position = {static_cast<float>(50 + 0.8 * (x * std::cos(turn) - y * std::sin(turn))),
                            static_cast<float>(70 + 0.8 * (x * std::sin(turn) + y * std::cos(turn)))};
        p.Point.Angle += turn;
    };
    moved(f.CentralPoint);
    moved(f.FirstNeighbour);
    moved(f.SecondNeighbour);
    // Two fields are lengths divided by the support radius, so it has to shrink with the
    // positions; otherwise they would drop to 0.8 of their values.
    f.SupportRadius *= 0.8;
    const CTarfAuxFields turned = Image::UnpackTarfAuxData(keys->CalculateAuxData(f));
    for(std::size_t i = 0; i < expected.size(); ++i) {
        // Positions are stored as floats, so a field may land one step away. The difference is
        // taken around the circle because the fifth field sits at its end, where a tiny error
        // turns 1023 into 0.
        const int difference = std::abs(turned[i] - expected[i]);
        EXPECT_LE(std::min(difference, 1023 - difference), 1) << i;
    }

    // v turned the other way: three quarter turns from u.
    f = FeatureOfWords(0, 0, 1);
    f.SecondNeighbour.Point.Position.y = 60;
    // 0.75 * 1023 = 767.25. Only the direction of the turn from u to v tells this triple from the
    // first one, so mirrored triples get different data.
    EXPECT_EQ(Image::UnpackTarfAuxData(keys->CalculateAuxData(f))[0], 767);
}

TEST_F(TARFDescriptorsHashKeys, OnePatternOfEachKindGivesOneKeyOfTheThreeWords)
{
    const CPtr<CTARFDescriptorsHashKeys> keys = initialized();
    ASSERT_TRUE(keys->IsInitialized());
    const CPtr<Image::IInvertedLshMatchIndexParams> params = keys->GetIndexParams();
    // One table, as there is one neighbour pattern for each of the two neighbours and one central
    // pattern. The three words fill 30 of the 32 key bits, and the auxiliary data is six fields of
    // 10 bits.
    EXPECT_EQ(params->GetTablesCount(), 1);
    EXPECT_EQ(params->GetKeyBits(), 32);
    EXPECT_EQ(params->GetAuxDataBits(), 60);
    EXPECT_FALSE(keys->GetAuxDataMatcher().IsNull());

    Image::CLshHashKeys hashKeys;
    keys->CalculateHashKeys(FeatureOfWords(11, 3, 9), hashKeys);
    ASSERT_EQ(hashKeys.Keys.Size(), 1);
    EXPECT_EQ(hashKeys.Keys[0], KeyOf(11, 3, 9));
    EXPECT_EQ(hashKeys.Params, params);
    // A descriptor near a word takes that word.
    RetrievalTests::TRandom random(5);
    CTARFFeature near = FeatureOfWords(0, 0, 0);
    near.CentralPoint.Descriptor = RetrievalTests::Moved(*SiftWords()[7], 0.05, random);
    // Indexes not used by the first feature force a new search for the nearest word; a cached
    // index would return the old word whatever the descriptor. The central point and the first
    // neighbour can both be 100 because central words and neighbour words are cached apart.
    near.CentralPointIndex = 100;
    near.FirstNeighbour.Descriptor = RetrievalTests::Flipped(*BriskWords()[4], 20, random);
    near.FirstNeighbourIndex = 100;
    near.SecondNeighbourIndex = 101;
    keys->CalculateHashKeys(near, hashKeys);
    EXPECT_EQ(hashKeys.Keys[0], KeyOf(7, 4, 0));
}

TEST_F(TARFDescriptorsHashKeys, WordsAreCachedByPointIndexUntilTheCachesAreCleared)
{
    const CPtr<CTARFDescriptorsHashKeys> keys = initialized();
    Image::CLshHashKeys hashKeys;
    // Fills the caches: central point 1 has word 1, neighbour points 2 and 3 have words 2 and 3.
    keys->CalculateHashKeys(FeatureOfWords(1, 2, 3), hashKeys);
    // Other descriptors under the same indexes: the cached words stay.
    CTARFFeature other = FeatureOfWords(5, 6, 7);
    other.CentralPointIndex = 1;
    other.FirstNeighbourIndex = 3; // the second neighbour of the first feature
    other.SecondNeighbourIndex = 2;
    keys->CalculateHashKeys(other, hashKeys);
    // The descriptors alone would give words 5, 6 and 7. The cached ones win, and both neighbour
    // positions read one common cache, so indexes 3 and 2 give words 3 and 2.
    EXPECT_EQ(hashKeys.Keys[0], KeyOf(1, 3, 2));
    // Initialising again keeps the caches.
    keys->Initialize(0);
    keys->CalculateHashKeys(other, hashKeys);
    EXPECT_EQ(hashKeys.Keys[0], KeyOf(1, 3, 2));
    // A caller must do this whenever point indexes come to mean other points, for example with the
    // next image; otherwise keys are silently built from the old words.
    keys->ClearCaches();
    keys->CalculateHashKeys(other, hashKeys);
    EXPECT_EQ(hashKeys.Keys[0], KeyOf(5, 6, 7));
}

TEST_F(TARFDescriptorsHashKeys, AKeyIsAStopKeyWhenTwoOfItsWordsAreStopWords)
{
    // Central words 0..2 and neighbour words 0..3 are stop words.
    writeKindZero(u"sift.test.1", u"brisk.test.1", 3, 4);
    // Must follow the rewrite above, since the stop list sizes are read with the patterns.
    const CPtr<CTARFDescriptorsHashKeys> keys = initialized();
    struct CCase {
        int Central, First, Second;
        bool Stop;
    };
    // The first row has three stop words and the rest of the first line two, in each pairing of
    // positions. The next three rows have a single stop word each, and {3, 4, 4} has none: these
    // are the first words past the two lists.
    const CCase cases[] = {
        {0, 0, 0, true},  {2, 3, 9, true},  {2, 9, 3, true},  {9, 1, 2, true},
        {2, 9, 9, false}, {9, 3, 9, false}, {9, 9, 0, false}, {3, 4, 4, false},
    };
    // IsStopKey and GetIdf work on the selected table, so one has to be chosen first;
    // IsStopKeyInTable takes the table as an argument instead.
    keys->SelectTable(0);
    for(const CCase& c : cases) {
        const uint64_t key = KeyOf(c.Central, c.First, c.Second);
        EXPECT_EQ(keys->IsStopKey(key), c.Stop) << c.Central << " " << c.First << " " << c.Second;
        EXPECT_EQ(keys->IsStopKeyInTable(0, key), c.Stop);
    }
    // Word i weighs base + i: central base 100, neighbours 10.
    EXPECT_FLOAT_EQ(keys->GetIdf(KeyOf(2, 3, 9)), static_cast<float>((102.0 + 13.0 + 19.0) / 3));
    // A word number past the end of its vocabulary is an internal error: there are 12 central
    // words and 10 neighbour words.
    EXPECT_NE("", InternalErrorSource([&] { keys->IsStopKey(KeyOf(12, 0, 0)); }));
    EXPECT_NE("", InternalErrorSource([&] { keys->GetIdf(KeyOf(0, 10, 0)); }));
    EXPECT_NE("", InternalErrorSource([&] { keys->SelectTable(1); }));
    EXPECT_NE("", InternalErrorSource([&] { keys->SelectTable(-1); }));
}

TEST_F(TARFDescriptorsHashKeys, TablesCombineEveryNeighbourPatternPairWithEveryCentralPattern)
{
    // Two neighbour patterns of other IDFs and one central pattern: four
    // tables (i1 * 2 + i2), each key made of the words of its patterns.
    const auto neighbourA = PatternOf(BriskWords(), u"a", 0, 10);
    // The same words in opposite order, so one descriptor gets a different number in each pattern
    // and a key shows which pattern it came from.
    TWords reversed(BriskWords().rbegin(), BriskWords().rend());
    const auto neighbourB = PatternOf(reversed, u"b", 0, 1000);
    const auto central = PatternOf(SiftWords(), u"c", 0, 100);
    // The patterns come in through the stored form, which can hold several of each kind. The table
    // count is neighbours * neighbours * central patterns, 2 * 2 * 1 = 4.
    const CPtr<CTARFDescriptorsHashKeys> keys = Loaded(StoredForm(3, 0, {neighbourA, neighbourB}, {central}));
    EXPECT_EQ(keys->GetIndexParams()->GetTablesCount(), 4);

    Image::CLshHashKeys hashKeys;
    keys->CalculateHashKeys(FeatureOfWords(4, 1, 2), hashKeys);
    // Word w of pattern A is word 9 - w of pattern B.
    const std::vector<uint64_t> expected = {KeyOf(4, 1, 2), KeyOf(4, 1, 7), KeyOf(4, 8, 2), KeyOf(4, 8, 7)};
    EXPECT_EQ(std::vector<uint64_t>(hashKeys.Keys.begin(), hashKeys.Keys.end()), expected);
    // Table 2 (i1 = 1, i2 = 0): first neighbour in B, second in A.
    keys->SelectTable(2);
    // Each word's weight comes from the pattern that the selected table uses for its position:
    // 1000 + 8 in B, 10 + 2 in A and 100 + 4 for the central word.
    EXPECT_FLOAT_EQ(keys->GetIdf(KeyOf(4, 8, 2)), static_cast<float>((1008.0 + 12.0 + 104.0) / 3));
    keys->SelectTable(1);
    EXPECT_FLOAT_EQ(keys->GetIdf(KeyOf(4, 1, 7)), static_cast<float>((11.0 + 1007.0 + 104.0) / 3));
    EXPECT_NE("", InternalErrorSource([&] { keys->SelectTable(4); }));
}

TEST_F(TARFDescriptorsHashKeys, IsCompatibleComparesTheKindAndThePatternsVersions)
{
    const CPtr<CTARFDescriptorsHashKeys> first = initialized();
    // Two separate objects are compatible when the kinds and versions agree; they need not share
    // anything.
    EXPECT_TRUE(first->IsCompatible(initialized().Ptr()));
    writeKindZero(u"sift.test.2", u"brisk.test.1", 0, 0);
    // The words are unchanged and only the version text differs, yet the keys no longer count as
    // compatible. A vocabulary whose words change therefore needs a new version, or the change
    // goes unnoticed.
    EXPECT_FALSE(first->IsCompatible(initialized().Ptr()));
    writeKindZero(u"sift.test.1", u"brisk.test.2", 0, 0);
    EXPECT_FALSE(first->IsCompatible(initialized().Ptr()));
    // The same patterns under another kind.
    const auto neighbour = PatternOf(SiftWords(), u"brisk.test.1");
    const auto central = PatternOf(SiftWords(), u"sift.test.1");
    // Both versions equal those of the first object, so it is the kind alone that makes the answer
    // false.
    EXPECT_FALSE(first->IsCompatible(Loaded(StoredForm(3, 5, {neighbour}, {central})).Ptr()));
    EXPECT_NE("", InternalErrorSource([&] { first->IsCompatible(nullptr); }));
}

TEST_F(TARFDescriptorsHashKeys, StoredKeysLoadWithTheirKindAndMakeTheSameKeys)
{
    const CPtr<CTARFDescriptorsHashKeys> keys = initialized();
    const std::vector<BObj::BYTE> bytes = Stored(*keys);
    const CPtr<CTARFDescriptorsHashKeys> loaded = Loaded(bytes);
    EXPECT_TRUE(loaded->IsInitialized());
    EXPECT_TRUE(loaded->IsCompatible(keys.Ptr()));
    // Storing what was loaded gives the same bytes, so nothing is lost or reordered on the way.
    EXPECT_EQ(Stored(*loaded), bytes);
    Image::CLshHashKeys hashKeys;
    loaded->CalculateHashKeys(FeatureOfWords(8, 5, 6), hashKeys);
    EXPECT_EQ(hashKeys.Keys[0], KeyOf(8, 5, 6));
    EXPECT_FALSE(loaded->GetAuxDataMatcher().IsNull());

    // Kind 5's patterns under kind 5, and the same bytes as version 2: kind 0.
    const auto sift = PatternOf(SiftWords(), u"s");
    // Kind 5 takes float words for the neighbours as well, which kind 0 refuses.
    EXPECT_EQ(Loaded(StoredForm(3, 5, {sift}, {sift}))->GetDetectorKind(), 5);
    const auto brisk = PatternOf(BriskWords(), u"b");
    // The 6 is never written, because version 2 has no kind field; the loader falls back to kind
    // 0, and the patterns have to fit that kind.
    const CPtr<CTARFDescriptorsHashKeys> older = Loaded(StoredForm(2, 6, {brisk}, {sift}));
    EXPECT_EQ(older->GetDetectorKind(), 0);
    // The version is the first thing stored. An object loaded from an older form is written back
    // in the current version 3.
    EXPECT_EQ(Stored(*older)[0], 3);
}

TEST_F(TARFDescriptorsHashKeys, LoadingRefusesOldFormsAndPatternsThatCannotMakeKeys)
{
    const auto brisk = PatternOf(BriskWords(), u"b");
    const auto sift = PatternOf(SiftWords(), u"s");
    TWords many = RandomWords(true, 512, 1025, 3);
    const auto tooManyWords = PatternOf(many, u"many");
    // The pattern already holds its own list of the 1025 words, so shortening this one does not
    // affect it and leaves exactly 1024 for the next.
    many.pop_back();
    const auto mostWords = PatternOf(many, u"most");
    const auto paddedWords = PatternOf({PaddedWord(0x0F), PaddedWord(0xF0)}, u"padded");
    struct CCase {
        const char* Name;
        std::vector<BObj::BYTE> Bytes;
        const char* Error;
    };
    // Old versions and damaged data give different errors: 0 and 1 are no longer supported, while
    // 4 and everything after it count as a broken archive. 65536 patterns of each kind would make
    // 65536 * 65536 * 65536 tables, which does not fit an int, so the product has to be checked
    // without overflowing.
    const CCase cases[] = {
        {"version 0", StoredForm(0, 0, {brisk}, {sift}), "ERR_BAD_ARCHIVE_VERSION"},
        {"version 1", StoredForm(1, 0, {brisk}, {sift}), "ERR_BAD_ARCHIVE_VERSION"},
        {"version 4", StoredForm(4, 0, {brisk}, {sift}), "ERR_BAD_ARCHIVE"},
        {"kind 7", StoredForm(3, 7, {brisk}, {sift}), "ERR_BAD_ARCHIVE"},
        {"no neighbour pattern", StoredForm(3, 0, {}, {sift}), "ERR_BAD_ARCHIVE"},
        {"no central pattern", StoredForm(3, 0, {brisk}, {}), "ERR_BAD_ARCHIVE"},
        {"1025 words", StoredForm(3, 0, {tooManyWords}, {sift}), "ERR_BAD_ARCHIVE"},
        {"binary central words for SIFT", StoredForm(3, 0, {brisk}, {brisk}), "ERR_BAD_ARCHIVE"},
        {"float neighbour words for BRISK", StoredForm(3, 0, {sift}, {sift}), "ERR_BAD_ARCHIVE"},
        {"AKAZE words of 512 bits", StoredForm(3, 1, {brisk}, {brisk}), "ERR_BAD_ARCHIVE"},
        {"BRISK words in 80 bytes", StoredForm(3, 0, {paddedWords}, {sift}), "ERR_BAD_ARCHIVE"},
        {"counts beyond the stream", CountsOnly(3, 1), "ERR_BAD_ARCHIVE"},
        {"tables beyond the int range", CountsOnly(65536, 65536), "ERR_BAD_ARCHIVE"},
        {"negative count", CountsOnly(-1, 1), "ERR_BAD_ARCHIVE"},
    };
    for(const CCase& c : cases) {
        // The object is already in use when the load fails. The checks after it require the old
        // kind and table count, so a loader has to read and verify everything before it replaces
        // any member.
        const CPtr<CTARFDescriptorsHashKeys> keys = initialized();
        EXPECT_EQ(CheckErrorId([&] { LoadInto(*keys, c.Bytes); }), c.Error) << c.Name;
        // A failed load leaves the object as it was.
        EXPECT_EQ(keys->GetDetectorKind(), 0) << c.Name;
        EXPECT_EQ(keys->GetIndexParams()->GetTablesCount(), 1) << c.Name;
    }
    auto truncated = StoredForm(3, 0, {brisk}, {sift});
    // Cuts into the last pattern: the counts and all earlier data are valid, so the error appears
    // only near the end of reading.
    truncated.resize(truncated.size() - 3);
    EXPECT_EQ(CheckErrorId([&] { Loaded(truncated); }), "ERR_BAD_ARCHIVE");
    // 1024 words are the most a 10-bit word can name.
    EXPECT_EQ(Loaded(StoredForm(3, 0, {mostWords}, {sift}))->GetIndexParams()->GetTablesCount(), 1);
}

TEST_F(TARFDescriptorsHashKeys, InitializeRefusesVocabulariesThatCannotMakeKeys)
{
    patterns.Forget();
    // Only the neighbour file is replaced; the central one from SetUp stays valid. The limit of
    // 1024 words applies to vocabularies read from the folder as well as to stored keys.
    patterns.Write("clusters.brisk.128.1.icp", *PatternOf(RandomWords(true, 512, 1025, 4), u"many"));
    EXPECT_EQ(CheckErrorId([] { initialized(); }), "ERR_BAD_ARCHIVE");
    patterns.Forget();
    // The count is fine here, but the words have 256 bits where BRISK words need 512.
    patterns.Write("clusters.brisk.128.1.icp", *PatternOf(RandomWords(true, 256, 8, 4), u"short"));
    EXPECT_EQ(CheckErrorId([] { initialized(); }), "ERR_BAD_ARCHIVE");
    // Kind 1 asks for the AKAZE vocabulary, which is not there.
    patterns.Forget();
    // Puts a usable pair back, since the short vocabulary is still in the folder and would stop
    // Initialize(0) as well.
    writeKindZero(u"sift.test.1", u"brisk.test.1", 0, 0);
    const CPtr<CTARFDescriptorsHashKeys> keys = initialized();
    // A vocabulary that is absent is reported as a file error, unlike one with unfit contents. The
    // object keeps its earlier kind, so a failed change of kind leaves it usable.
    EXPECT_THROW(keys->Initialize(1), BObj::CFileException);
    EXPECT_EQ(keys->GetDetectorKind(), 0);
}

TEST_F(TARFDescriptorsHashKeys, BrokenPreconditionsAreInternalErrors)
{
    CTARFDescriptorsHashKeys keys;
    // These two questions are allowed before Initialize and answer with false and null; the calls
    // below need an initialised object.
    EXPECT_FALSE(keys.IsInitialized());
    EXPECT_TRUE(keys.GetAuxDataMatcher().IsNull());
    const CTARFFeature f = FeatureOfWords(0, 1, 2);
    Image::CLshHashKeys hashKeys;
    EXPECT_NE("", InternalErrorSource([&] { keys.CalculateHashKeys(f, hashKeys); }));
    EXPECT_NE("", InternalErrorSource([&] { keys.CalculateAuxData(f); }));
    EXPECT_NE("", InternalErrorSource([&] { keys.GetIndexParams(); }));
    EXPECT_NE("", InternalErrorSource([&] { keys.SelectTable(0); }));
    EXPECT_NE("", InternalErrorSource([&] { Stored(keys); }));
    // Kinds run from 0 to 6, so 7 and -1 are the nearest values outside. The failed calls do not
    // prevent a later valid Initialize.
    EXPECT_NE("", InternalErrorSource([&] { keys.Initialize(7); }));
    EXPECT_NE("", InternalErrorSource([&] { keys.Initialize(-1); }));
    // Initialised, but no table selected yet.
    keys.Initialize(0);
    // Key 0 names word 0 three times and would be valid, so the error comes from the missing
    // SelectTable. Initialize does not select a table, even when there is only one.
    EXPECT_NE("", InternalErrorSource([&] { keys.GetIdf(0); }));
    EXPECT_NE("", InternalErrorSource([&] { keys.IsStopKey(0); }));
}

} // namespace
