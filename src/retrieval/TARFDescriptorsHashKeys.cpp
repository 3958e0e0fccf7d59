/*
 * Turns a TARF feature into LSH hash keys and packed geometry, and answers the index's questions
 * about those keys. Initialize and load both gather neighbour and central vocabularies and hand
 * them to takePatterns, which builds the assigners and index parameters from them. Hashing finds
 * each point's nearest word in each vocabulary, through a cache keyed by point index, and joins
 * three words into one key per table. The IDF and stop-key calls read the same vocabularies
 * through three current-pattern pointers, so SelectTable must come first, and again after the
 * patterns are replaced.
 */
#include "retrieval/TARFDescriptorsHashKeys.h"
#include "features/PointDescriptor.h"
#include "modelstore/PatternsManager.h"
#include "image/SurfFeatures.h"
#include "brioobj/Factory.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <utility>

namespace Image {

BOBJ_ERROR(ERR_BAD_ARCHIVE_VERSION, u"The archive '%1' holds an older form that can no longer be read");

namespace {

constexpr int CurrentVersion = 3;
constexpr int OldestVersion = 2;
constexpr int KindsCount = 7;
constexpr double FullTurn = 2 * std::numbers::pi;
// Floor for vector lengths, so that coincident points lead to a division by 0.001 rather than by
// zero.
constexpr double MinLength = 0.001;

// Pattern numbers of the patterns manager.
constexpr int BriskPattern = 4;
constexpr int BriskAtSurfPattern = 6;
constexpr int SiftPattern = 9;
constexpr int SiftAtBriskPattern = 11;
constexpr int AkazePattern = 12;
constexpr int AkazeMsurfPattern = 14;
// Kinds 3 and 4 take the image module's SURF vocabulary instead.
constexpr int SurfPattern = -1;

// The descriptors a vocabulary's words must be: those the kind's extractor makes.
struct CWordShape {
    bool Binary;
    // Bits for binary words, float values for the others.
    int Size;
};
constexpr CWordShape BriskWords{true, 512};
constexpr CWordShape SiftWords{false, 128};
constexpr CWordShape AkazeWords{true, 486};
constexpr CWordShape NonlinearFloatWords{false, 64};
constexpr CWordShape SurfWords{false, 64};

struct CKindPatterns {
    int Central;
    CWordShape CentralShape;
    int Neighbour;
    CWordShape NeighbourShape;
};

// The detector kind is the row number and is also what archives store, so reordering the rows
// would change the meaning of stored kinds. Initialize uses whole rows; load uses only the shapes,
// as its patterns come from the archive.
constexpr CKindPatterns KindPatterns[KindsCount] = {
    {SiftPattern, SiftWords, BriskPattern, BriskWords},
    {AkazePattern, AkazeWords, BriskPattern, BriskWords},
    {AkazeMsurfPattern, NonlinearFloatWords, BriskPattern, BriskWords},
    {SurfPattern, SurfWords, BriskPattern, BriskWords},
    {SurfPattern, SurfWords, BriskPattern, BriskWords},
    {SiftPattern, SiftWords, SiftAtBriskPattern, SiftWords},
    {BriskAtSurfPattern, BriskWords, BriskPattern, BriskWords},
};

// n_n * n_n * n_c for counts of at least 1, or -1 beyond the int range.
int TablesCountOf(long long neighboursCount, long long centralCount)
{
    // The square is tested before the triple product: counts that come from ints keep the square
    // within long long, and a square within int keeps the product within it too. 2 neighbour and 3
    // central patterns give 12 tables; 50000 neighbour patterns give 2500000000 and are refused.
    if(neighboursCount < 1 || centralCount < 1 || neighboursCount * neighboursCount > INT_MAX ||
       neighboursCount * neighboursCount * centralCount > INT_MAX) {
        return -1;
    }
    return static_cast<int>(neighboursCount * neighboursCount * centralCount);
}

bool IsKind(int kind)
{
    return kind >= 0 && kind < KindsCount;
}

// The bytes the extractors' descriptors of that many bits take.
int DescribedBytesOf(int bits)
{
    // 512 bits use 64 bytes and 486 bits use 61; the result is then rounded up to a whole number
    // of alignment units.
    const int used = (bits + 7) / 8;
    return (used + CPointDescriptor::BytesAlignment - 1) / CPointDescriptor::BytesAlignment *
           CPointDescriptor::BytesAlignment;
}

// At most 1024 words (a word has 10 bits of a key) of the expected
// descriptors, bit strings in as many bytes as the extractors' (the words
// are compared byte by byte).
bool FitsShape(const IDescriptorsClustersPattern& pattern, const CWordShape& shape)
{
    const BObj::CArray<CDescriptorsCluster>& clusters = pattern.GetClusters();
    // The emptiness test also guards the access to clusters[0] below.
    if(clusters.IsEmpty() || clusters.Size() > CTARFDescriptorsHashKeys::MaxWordsCount ||
       pattern.IsBinary() != shape.Binary) {
        return false;
    }
    // The first word stands for the whole vocabulary; the assigner's Initialize asserts that the
    // others agree with it in kind and data length.
    const IPointDescriptor& word = *clusters[0].Centre;
    if(shape.Binary) {
        return word.GetBitsCount() == shape.Size && word.GetBinaryData().Size() == DescribedBytesOf(shape.Size);
    }
    return word.GetFloatsCount() == shape.Size;
}

BObj::CPtr<const IDescriptorsClustersPattern> LoadPattern(int number, const CWordShape& shape)
{
    BObj::CPtr<const IDescriptorsClustersPattern> pattern;
    BObj::CUnicodeString file;
    if(number == SurfPattern) {
        const BObj::CPtr<IExperimentalPatternsManager> manager =
            BObj::CreateObject<IExperimentalPatternsManager>(u"Image.ExperimentalPatternsManager");
        file = manager->GetPatternFileName(0);
        const BObj::CPtr<BObj::IObject> object = manager->GetPattern(0);
        // An object of another type casts to null and is refused below just like a pattern of the
        // wrong shape.
        pattern = dynamic_cast<const IDescriptorsClustersPattern*>(object.Ptr());
    } else {
        file = CImageAnalysisPatternsManager::DescriptorsClustersPatternFile(number);
        pattern = GetAnalysisPatternsManager()->GetDescriptorsClustersPattern<IDescriptorsClustersPattern>(number);
    }
    if(pattern.IsNull() || !FitsShape(*pattern, shape)) {
        BObj::GenerateCheck(BObj::ERR_BAD_ARCHIVE, file);
    }
    return pattern;
}

// Makes one assigner per pattern in the same order, so that the word at position i of a wordsOf
// result belongs to pattern i.
void MakeAssigners(const BObj::CArray<BObj::CPtr<const IDescriptorsClustersPattern>>& patterns,
                   BObj::CPointerArray<CVisualWordsAssigner>& assigners)
{
    BObjAssert(!patterns.IsEmpty());
    for(const BObj::CPtr<const IDescriptorsClustersPattern>& pattern : patterns) {
        auto* assigner = new CVisualWordsAssigner;
        assigners.Add(assigner);
        // No LSH levels are built, because wordsOf calls only FindNearestWord, which compares the
        // query with the whole vocabulary. Levels also demand one fixed binary and one fixed float
        // size, while the kinds use 512 and 486 bits, 128 and 64 values.
        assigner->InitializeFromPattern(*pattern, false);
    }
}

double Length(double x, double y)
{
    return std::max(std::hypot(x, y), MinLength);
}

// The angle from p to q counterclockwise, in (0, 2 pi]; equal directions give 2 pi.
double DirectedAngle(double px, double py, double qx, double qy)
{
    // Rounding can push the quotient slightly past 1 or -1, where acos gives NaN, hence the clamp.
    // A zero vector gives cosine 0 and, with no positive cross product, the angle 3 pi / 2.
    const double cosine = std::clamp((px * qx + py * qy) / (Length(px, py) * Length(qx, qy)), -1.0, 1.0);
    const double angle = std::acos(cosine);
    // acos alone cannot tell the two sides apart; the sign of the cross product does. From (1, 0)
    // to (0, 1) it is 1 and the angle is pi / 2; to (0, -1) it is -1 and the angle is 3 pi / 2.
    return px * qy - py * qx > 0 ? angle : FullTurn - angle;
}

// Words of the three points of a key.
int CentralWordOf(uint64_t key)
{
    // The mask drops whatever lies above bit 29, so these helpers return a word even for a key
    // with stray high bits; IsKeyOfCurrentTable tests those bits itself.
    return static_cast<int>((key >> (2 * CTARFDescriptorsHashKeys::WordBits)) &
                            (CTARFDescriptorsHashKeys::MaxWordsCount - 1));
}
int FirstWordOf(uint64_t key)
{
    return static_cast<int>((key >> CTARFDescriptorsHashKeys::WordBits) &
                            (CTARFDescriptorsHashKeys::MaxWordsCount - 1));
}
int SecondWordOf(uint64_t key)
{
    return static_cast<int>(key & (CTARFDescriptorsHashKeys::MaxWordsCount - 1));
}

const CDescriptorsCluster& ClusterOf(const IDescriptorsClustersPattern* pattern, int word)
{
    // The pattern is null until SelectTable is called, and again after takePatterns. Only the
    // upper bound of the word needs a test, since the masks cannot yield a negative one.
    BObjAssert(pattern != nullptr);
    const BObj::CArray<CDescriptorsCluster>& clusters = pattern->GetClusters();
    BObjAssert(word < clusters.Size());
    return clusters[word];
}

bool IsStopWord(const IDescriptorsClustersPattern* pattern, int word)
{
    // Called for its assertions alone: a null pattern or a word beyond the vocabulary must not
    // pass as an ordinary word.
    ClusterOf(pattern, word);
    // The stop words are the first clusters of a pattern: with a stop list of 20, words 0 to 19.
    return word < pattern->GetStopListSize();
}

} // namespace

void CTARFDescriptorsHashKeys::Initialize(int kind)
{
    BObjAssert(IsKind(kind));
    const CKindPatterns& numbers = KindPatterns[kind];
    CPatterns neighbours;
    // Both patterns are loaded into locals before the object is touched, so a refused one leaves
    // the earlier state in place.
    neighbours.Add(LoadPattern(numbers.Neighbour, numbers.NeighbourShape));
    CPatterns central;
    central.Add(LoadPattern(numbers.Central, numbers.CentralShape));
    takePatterns(kind, std::move(neighbours), std::move(central));
}

void CTARFDescriptorsHashKeys::takePatterns(int kind, CPatterns&& neighbours, CPatterns&& central)
{
    // Built aside and moved in together with the patterns, as wordsOf and SelectTable rely on
    // assigners and patterns matching by position.
    BObj::CPointerArray<CVisualWordsAssigner> newNeighbourAssigners;
    BObj::CPointerArray<CVisualWordsAssigner> newCentralAssigners;
    MakeAssigners(neighbours, newNeighbourAssigners);
    MakeAssigners(central, newCentralAssigners);
    const int tables = TablesCountOf(neighbours.Size(), central.Size());
    // Holds for both callers: Initialize passes one pattern of each sort, and load has already
    // checked its counts.
    BObjAssert(tables >= 1);
    indexParams = new CInvertedLshMatchIndexParams(tables, KeyBits, AuxDataBits);
    auxDataMatcher = new CAuxDataTarfMatcher;
    detectorKind = kind;
    // The swap hands the old patterns to the caller's arrays, which release their references when
    // the caller ends; the raw current pointers reset below must not outlast them.
    neighbourPatterns.Swap(neighbours);
    centralPatterns.Swap(central);
    neighbourAssigners = std::move(newNeighbourAssigners);
    centralAssigners = std::move(newCentralAssigners);
    // The previous patterns may be gone: no table is current.
    currentCentral = nullptr;
    currentFirstNeighbour = nullptr;
    currentSecondNeighbour = nullptr;
    initialized = true;
}

bool CTARFDescriptorsHashKeys::IsCompatible(const CTARFDescriptorsHashKeys* other) const
{
    BObjAssert(other != nullptr);
    const auto sameVersions = [](const CPatterns& a, const CPatterns& b) {
        if(a.Size() != b.Size()) {
            return false;
        }
        // Position matters, not just content, because a pattern's place in its array decides which
        // tables use it.
        for(int i = 0; i < a.Size(); ++i) {
            if(a[i]->GetVersion() != b[i]->GetVersion()) {
                return false;
            }
        }
        return true;
    };
    return detectorKind == other->detectorKind && sameVersions(neighbourPatterns, other->neighbourPatterns) &&
           sameVersions(centralPatterns, other->centralPatterns);
}

const std::vector<int>& CTARFDescriptorsHashKeys::wordsOf(const CFeaturePointWithDescriptor& point, int index,
                                                          CWordsCache& cache,
                                                          const BObj::CPointerArray<CVisualWordsAssigner>& assigners)
{
    // A hit returns without looking at the descriptor, so within one cache an index must keep
    // meaning the same point. A neighbour shared by many features is then searched for only once.
    const auto found = cache.find(index);
    if(found != cache.end()) {
        BObjAssert(found->second.size() == static_cast<std::size_t>(assigners.Size()));
        return found->second;
    }
    BObjAssert(!point.Descriptor.IsNull());
    std::vector<int> words;
    words.reserve(static_cast<std::size_t>(assigners.Size()));
    for(const CVisualWordsAssigner* assigner : assigners) {
        words.push_back(assigner->FindNearestWord(*point.Descriptor));
    }
    return cache.emplace(index, std::move(words)).first->second;
}

void CTARFDescriptorsHashKeys::CalculateHashKeys(const CTARFFeature& feature, CLshHashKeys& keys)
{
    CalculateHashKeys(feature, keys, words);
}

void CTARFDescriptorsHashKeys::CalculateHashKeys(const CTARFFeature& feature, CLshHashKeys& keys,
                                                 CWordsCaches& caches) const
{
    BObjAssert(initialized);
    // The caller may reuse one keys object for many features, so the previous feature's keys go
    // first.
    keys.Keys.DeleteAll();
    keys.Params = indexParams;
    // Node-based maps: the references stay valid while the others are added.
    const std::vector<int>& first =
        wordsOf(feature.FirstNeighbour, feature.FirstNeighbourIndex, caches.Neighbour, neighbourAssigners);
    // Both neighbours share a cache because they use the same assigners: a point that is first in
    // one feature and second in another needs one search.
    const std::vector<int>& second =
        wordsOf(feature.SecondNeighbour, feature.SecondNeighbourIndex, caches.Neighbour, neighbourAssigners);
    // Central points have a cache of their own, since the same index here goes with different
    // vocabularies.
    const std::vector<int>& central =
        wordsOf(feature.CentralPoint, feature.CentralPointIndex, caches.Central, centralAssigners);
    // The nesting fixes the table order, with the central pattern changing fastest; SelectTable
    // undoes exactly this order, so the two must change together.
    for(const int w1 : first) {
        for(const int w2 : second) {
            for(const int w0 : central) {
                // A word of 1024 or more would spill into the bits of its neighbour in the key.
                BObjAssert(w0 >= 0 && w0 < MaxWordsCount && w1 >= 0 && w1 < MaxWordsCount && w2 >= 0 &&
                           w2 < MaxWordsCount);
                // Central word 5, first word 3 and second word 7 give 5 * 1048576 + 3 * 1024 + 7 =
                // 5245959.
                keys.Keys.Add((static_cast<uint64_t>(w0) << (2 * WordBits)) + (static_cast<uint64_t>(w1) << WordBits) +
                              static_cast<uint64_t>(w2));
            }
        }
    }
}

int64_t CTARFDescriptorsHashKeys::CalculateAuxData(const CTARFFeature& feature) const
{
    BObjAssert(initialized);
    const CFloatPoint& p = feature.CentralPoint.Point.Position;
    const CFloatPoint& q1 = feature.FirstNeighbour.Point.Position;
    const CFloatPoint& q2 = feature.SecondNeighbour.Point.Position;
    const double ux = q1.x - p.x;
    const double uy = q1.y - p.y;
    const double vx = q2.x - p.x;
    const double vy = q2.y - p.y;
    const double r = feature.SupportRadius;
    const double firstAngle = feature.FirstNeighbour.Point.Angle;
    const double secondAngle = feature.SecondNeighbour.Point.Angle;
    // Ratios and relative angles stay the same when the points, their angles and the support
    // radius are shifted, turned or scaled together. With the centre at (0, 0), neighbours at (3,
    // 0) and (0, 4) and radius 10, the first four values are pi / 2, 0.75, 0.5 and 0.25. The last
    // two measure each neighbour's own angle, in radians, from its direction as seen from the
    // centre.
    const CTarfAuxFields fields = {
        TarfAuxField(DirectedAngle(ux, uy, vx, vy), FullTurn),
        TarfAuxField(Length(ux, uy) / Length(vx, vy), 10),
        TarfAuxField(std::hypot(q2.x - q1.x, q2.y - q1.y) / r, 10),
        TarfAuxField(std::hypot((q1.x + q2.x) / 2 - p.x, (q1.y + q2.y) / 2 - p.y) / r, 10),
        TarfAuxField(DirectedAngle(ux, uy, std::cos(firstAngle), std::sin(firstAngle)), FullTurn),
        TarfAuxField(DirectedAngle(vx, vy, std::cos(secondAngle), std::sin(secondAngle)), FullTurn),
    };
    return PackTarfAuxData(fields);
}

BObj::CPtr<IInvertedLshMatchIndexParams> CTARFDescriptorsHashKeys::GetIndexParams() const
{
    BObjAssert(initialized);
    return indexParams;
}

void CTARFDescriptorsHashKeys::ClearCaches()
{
    words.Central.clear();
    words.Neighbour.clear();
}

int CTARFDescriptorsHashKeys::tablesCount() const
{
    return indexParams->GetTablesCount();
}

void CTARFDescriptorsHashKeys::SelectTable(int tableIndex)
{
    // The flag is tested first because tablesCount reads indexParams, which is null before
    // initialisation.
    BObjAssert(initialized && tableIndex >= 0 && tableIndex < tablesCount());
    const int centralCount = centralPatterns.Size();
    const int neighboursCount = neighbourPatterns.Size();
    // With 2 neighbour and 3 central patterns, table 8 takes central pattern 8 % 3 = 2, second
    // neighbour pattern (8 / 3) % 2 = 0 and first neighbour pattern 8 / 6 = 1.
    currentCentral = centralPatterns[tableIndex % centralCount].Ptr();
    currentSecondNeighbour = neighbourPatterns[(tableIndex / centralCount) % neighboursCount].Ptr();
    currentFirstNeighbour = neighbourPatterns[tableIndex / (centralCount * neighboursCount)].Ptr();
}

float CTARFDescriptorsHashKeys::GetIdf(uint64_t key)
{
    // Each word is looked up in the pattern the current table gives its point, so the same key can
    // weigh differently under another table.
    const double sum = ClusterOf(currentFirstNeighbour, FirstWordOf(key)).Idf +
                       ClusterOf(currentSecondNeighbour, SecondWordOf(key)).Idf +
                       ClusterOf(currentCentral, CentralWordOf(key)).Idf;
    return static_cast<float>(sum / 3);
}

bool CTARFDescriptorsHashKeys::IsKeyOfCurrentTable(uint64_t key) const
{
    BObjAssert(currentCentral != nullptr && currentFirstNeighbour != nullptr && currentSecondNeighbour != nullptr);
    // Vocabularies may be smaller than the 10 bits allow: with 256 clusters, word 300 is refused
    // here, whereas GetIdf and IsStopKey would assert on it.
    return key >> (3 * WordBits) == 0 && FirstWordOf(key) < currentFirstNeighbour->GetClusters().Size() &&
           SecondWordOf(key) < currentSecondNeighbour->GetClusters().Size() &&
           CentralWordOf(key) < currentCentral->GetClusters().Size();
}

bool CTARFDescriptorsHashKeys::IsStopKey(uint64_t key)
{
    const int stopWords = (IsStopWord(currentFirstNeighbour, FirstWordOf(key)) ? 1 : 0) +
                          (IsStopWord(currentSecondNeighbour, SecondWordOf(key)) ? 1 : 0) +
                          (IsStopWord(currentCentral, CentralWordOf(key)) ? 1 : 0);
    return stopWords >= 2;
}

void CTARFDescriptorsHashKeys::Serialize(BObj::CArchive& archive)
{
    if(archive.IsLoading()) {
        load(archive);
        return;
    }
    BObjAssert(initialized);
    archive.SerializeVersion(CurrentVersion);
    archive.WriteSmallValue(detectorKind);
    archive << neighbourPatterns.Size() << centralPatterns.Size();
    // Neighbour patterns go first, as in the counts above; load reads them back in this order.
    for(const CPatterns* patterns : {&neighbourPatterns, &centralPatterns}) {
        for(const BObj::CPtr<const IDescriptorsClustersPattern>& pattern : *patterns) {
            // Storing reads the pattern only.
            const_cast<IDescriptorsClustersPattern&>(*pattern).Serialize(archive);
        }
    }
}

void CTARFDescriptorsHashKeys::load(BObj::CArchive& archive)
{
    const int version = archive.SerializeVersion(CurrentVersion);
    if(version < OldestVersion) {
        BObj::GenerateCheck(ERR_BAD_ARCHIVE_VERSION, archive.GetName());
    }
    const int kind = version >= 3 ? archive.ReadSmallValue() : 0;
    int neighboursCount = 0;
    int centralCount = 0;
    archive >> neighboursCount >> centralCount;
    // The kind is checked before it indexes KindPatterns, and the counts before they drive any
    // loop. One neighbour and 2147483647 central patterns still pass, which is why the sum below
    // is formed in long long.
    if(!IsKind(kind) || TablesCountOf(neighboursCount, centralCount) < 1) {
        archive.GenerateBadArchive();
    }
    // A stored pattern takes its version and at least one cluster.
    archive.CheckStoredCount(static_cast<long long>(neighboursCount) + centralCount, 1 + 1 + 4 + 4 + 15);
    const auto loadPatterns = [&](int count, const CWordShape& shape) {
        CPatterns patterns;
        for(int i = 0; i < count; ++i) {
            const BObj::CPtr<CDescriptorsClustersPattern> pattern(new CDescriptorsClustersPattern);
            pattern->Serialize(archive);
            // Checked as each pattern is read, so a misfit ends the loading before the next one is
            // read.
            if(!FitsShape(*pattern, shape)) {
                archive.GenerateBadArchive();
            }
            patterns.Add(pattern);
        }
        return patterns;
    };
    CPatterns neighbours = loadPatterns(neighboursCount, KindPatterns[kind].NeighbourShape);
    CPatterns central = loadPatterns(centralCount, KindPatterns[kind].CentralShape);
    // The members change only from here on, which is how a refused archive leaves the object as it
    // was.
    takePatterns(kind, std::move(neighbours), std::move(central));
}

} // namespace Image
