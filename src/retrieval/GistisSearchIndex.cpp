/*
 * Indexes images by one float descriptor each, filed under the nearest visual word, and searches
 * only the entries of the words nearest to a query. The index is either plain, keeping the float
 * descriptors, or hashed, keeping a binary signature of each descriptor's offset from its word's
 * centre plus the distance to that centre. Initialize comes first and picks the state; BuildIndex
 * turns a plain index into a hashed one, and SetVisualWords works only on a plain one. Postings
 * hold positions in the entry array and the id map leads from image ids to the same positions, so
 * loading checks them against one another before replacing anything.
 */
#include "retrieval/GistisSearchIndex.h"
#include "features/PointDescriptor.h"
#include "modelstore/PatternsManager.h"
#include "brioobj/Errors.h"
#include "brioobj/Trace.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

namespace Image {

namespace {

// As a limit this admits every finite distance, while infinity and NaN fail the comparison.
constexpr double LargestDistance = std::numeric_limits<double>::max();
// A hash key is a 64-bit number, written into the signature as 8 bytes; one key can therefore
// carry at most 64 bits.
constexpr int KeyBytes = 8;
constexpr int KeyBitsInSignature = 64;
// The fewest bytes of one stored entry: id, distance, descriptor version,
// flag and one count.
constexpr int MinimumEntryBytes = 4 + 4 + 1 + 1 + 4;
// Two 32-bit integers, as storePairs writes them.
constexpr int PairBytes = 8;

// Orders NaN after every number, so that sorting stays well defined.
bool lessWithNanLast(double a, double b)
{
    // Two NaNs compare as equal, since neither is less; a number is less than NaN and NaN is less
    // than nothing. A plain < would make NaN equal to every number and break the ordering
    // std::sort needs.
    if(std::isnan(a) || std::isnan(b)) {
        return !std::isnan(a) && std::isnan(b);
    }
    return a < b;
}

void reportProgress(IGistisSearchIndexCallback* callback, int i, int total)
{
    // Callers pass i below total, so total is not zero here and the share stays under 100; the
    // first call, with i = 0, reports 0.
    if(callback != nullptr && i % CGistisSearchIndex::ProgressStep == 0) {
        callback->OnProgress(i * 100.0 / total, BObj::CUnicodeString());
    }
}

std::unique_ptr<CVisualWordsAssigner> makeAssigner(const IDescriptorsClustersPattern& pattern, bool lshLevels)
{
    // A new assigner is built each time instead of changing the one in use, so a failure here
    // leaves the index with its old one.
    auto assigner = std::make_unique<CVisualWordsAssigner>();
    assigner->InitializeFromPattern(pattern, lshLevels);
    return assigner;
}

// The word postings, id map or word counts as an int32 pair count and the pairs.
using CPairs = std::vector<std::pair<int, int>>;

void storePairs(BObj::CArchive& archive, const CPairs& pairs)
{
    archive << static_cast<int>(pairs.size());
    for(const auto& [key, value] : pairs) {
        archive << key << value;
    }
}

CPairs loadPairs(BObj::CArchive& archive)
{
    int count = 0;
    archive >> count;
    // The count is checked before the vector is sized by it.
    archive.CheckStoredCount(count, PairBytes);
    CPairs pairs(static_cast<std::size_t>(count));
    for(auto& [key, value] : pairs) {
        archive >> key >> value;
    }
    return pairs;
}

bool isFloatOfSize(const IPointDescriptor& descriptor, int size)
{
    // The kind is tested first, so a binary descriptor is turned down without asking for its float
    // count.
    return !descriptor.IsBinary() && descriptor.GetFloatsCount() == size;
}

} // namespace

CGistisSearchIndex::CGistisSearchIndex() = default;

CGistisSearchIndex::~CGistisSearchIndex() = default;

int CGistisSearchIndex::descriptorSize() const
{
    // Needs at least one word. Initialize, SetVisualWords and load keep that true for an
    // initialised index.
    return words.First().Centre->GetFloatsCount();
}

void CGistisSearchIndex::checkQuery(const IPointDescriptor& descriptor) const
{
    BObjAssert(isFloatOfSize(descriptor, descriptorSize()));
}

void CGistisSearchIndex::Initialize(bool hashOnAdd)
{
    BObjAssert(!initialized);
    const BObj::CPtr<const IDescriptorsClustersPattern> pattern =
        GetAnalysisPatternsManager()->GetDescriptorsClustersPattern<IDescriptorsClustersPattern>(
            VocabularyPatternNumber);
    BObjAssert(!pattern->GetClusters().IsEmpty() && !pattern->IsBinary());
    // The assigner and the hash keys are made in locals before any member changes, so a failure
    // leaves the index uninitialised and free to be initialised again.
    std::unique_ptr<CVisualWordsAssigner> newAssigner = makeAssigner(*pattern, useLshWordSearch);
    CDescriptorsHashKeys newKeys;
    newKeys.Initialize(pattern->GetClusters().First().Centre->GetFloatsCount(), keyBits, tables);

    pattern->GetClusters().CopyTo(words);
    // One posting list per word, empty ones included, so that a word's number is also the position
    // of its list.
    postings.assign(static_cast<std::size_t>(words.Size()), {});
    assigner = std::move(newAssigner);
    hashKeys = newKeys;
    // With hashOnAdd the entries are hashed as they are added, and BuildIndex and SetVisualWords
    // are no longer allowed.
    hashed = hashOnAdd;
    initialized = true;
}

int CGistisSearchIndex::nearestWord(const CVisualWordsAssigner& wordsAssigner, const IPointDescriptor& descriptor) const
{
    // The assigner is a parameter because SetVisualWords assigns with the new one before it
    // becomes the member.
    return useLshWordSearch ? wordsAssigner.FindNearestWordByLsh(descriptor)
                            : wordsAssigner.FindNearestWord(descriptor);
}

BObj::CPtr<IPointDescriptor> CGistisSearchIndex::residualSignature(const IPointDescriptor& descriptor,
                                                                   const IPointDescriptor& centre) const
{
    BObjAssert(!descriptor.IsBinary() && !centre.IsBinary());
    const BObj::CArray<float>& values = descriptor.GetFloatData();
    const BObj::CArray<float>& centreValues = centre.GetFloatData();
    BObjAssert(values.Size() == centreValues.Size());
    BObj::CArray<float> residualValues;
    residualValues.SetSize(values.Size());
    for(int i = 0; i < values.Size(); ++i) {
        // The signature describes the offset from one word's centre, so two signatures can be
        // compared only if both were made with the same centre and the same hash keys.
        residualValues[i] = values[i] - centreValues[i];
    }
    CPointDescriptor residual;
    residual.SetFloat(residualValues);

    CLshHashKeys keys;
    hashKeys.CalculateHashKeys(residual, keys);
    BObjAssert(keys.Keys.Size() >= 1);
    std::vector<BYTE> bytes;
    bytes.reserve(static_cast<std::size_t>(keys.Keys.Size()) * KeyBytes);
    for(const uint64_t key : keys.Keys) {
        for(int b = 0; b < KeyBytes; ++b) {
            // Bytes go lowest first whatever the machine's byte order: a key of 0x0102 gives 02,
            // 01 and six zeros. Two keys make 16 bytes, or 128 bits.
            bytes.push_back(static_cast<BYTE>(key >> (8 * b)));
        }
    }
    const BObj::CPtr<CPointDescriptor> signature(new CPointDescriptor);
    const int byteCount = static_cast<int>(bytes.size());
    signature->SetBinary(bytes.data(), byteCount, byteCount * 8);
    return signature;
}

void CGistisSearchIndex::AddImage(const BObj::CPtr<IPointDescriptor>& descriptor, int imageId)
{
    BObjAssert(initialized);
    BObjAssert(descriptor != nullptr);
    checkQuery(*descriptor);
    // An image id can be added only once; the id map holds a single entry per id, and mapsFit
    // rejects archives with repeated ids.
    BObjAssert(!idMap.contains(imageId));
    // The word is found from the float descriptor, before a hashed index replaces it with a
    // signature.
    const int word = nearestWord(*assigner, *descriptor);
    BObjAssert(word >= 0 && word < static_cast<int>(postings.size()));
    CGistisEntry entry{imageId, descriptor, 0.0f};
    if(hashed) {
        const IPointDescriptor& centre = *words[word].Centre;
        entry.Descriptor = residualSignature(*descriptor, centre);
        entry.DistanceToWord = CalcSquaredL2Distance(*descriptor, centre);
    }
    // The position is taken before the Add, and the posting list and the id map both record it.
    const int entryIndex = entries.Size();
    entries.Add(entry);
    postings[static_cast<std::size_t>(word)].push_back(entryIndex);
    idMap.emplace(imageId, entryIndex);
}

void CGistisSearchIndex::BuildIndex(int newTables, IGistisSearchIndexCallback* callback)
{
    // A hashed index no longer has the float descriptors that new signatures are made from, so it
    // cannot be built again.
    BObjAssert(initialized && !hashed);
    BObjAssert(newTables >= 1 && keyBits >= 1);
    CDescriptorsHashKeys newKeys;
    newKeys.Initialize(descriptorSize(), keyBits, newTables);
    tables = newTables;
    // The new keys have to be in place before the loop, as residualSignature reads them from the
    // member.
    hashKeys = newKeys;
    if(callback != nullptr) {
        callback->OnProgress(0.0, BObj::Sprintf(u"Total keys=%d, total planes=%d\n", tables, keyBits));
    }
    // Every entry is hashed before any is replaced, so that a failure keeps
    // the index plain and whole.
    BObj::CArray<CGistisEntry> hashedEntries;
    entries.CopyTo(hashedEntries);
    int i = 0;
    for(std::size_t word = 0; word < postings.size(); ++word) {
        // Going through the postings gives each entry the centre of the word it is filed under,
        // the same centre collectCandidates later uses for the query.
        const IPointDescriptor& centre = *words[static_cast<int>(word)].Centre;
        for(const int e : postings[word]) {
            reportProgress(callback, i, entries.Size());
            ++i;
            CGistisEntry& entry = hashedEntries[e];
            // The distance comes first because the next line replaces the float descriptor it is
            // measured from.
            entry.DistanceToWord = CalcSquaredL2Distance(*entry.Descriptor, centre);
            entry.Descriptor = residualSignature(*entry.Descriptor, centre);
        }
    }
    entries.Swap(hashedEntries);
    hashed = true;
}

void CGistisSearchIndex::queryWords(const IPointDescriptor& query, BObj::CArray<int>& result) const
{
    result.DeleteAll();
    if(useLshWordSearch) {
        // This path does not look at the postings, so it can return words without entries;
        // collectCandidates skips those.
        assigner->FindNearestWords(query, result, LargestDistance, MaxQueryWords);
        return;
    }
    std::vector<std::pair<double, int>> ranking;
    ranking.reserve(static_cast<std::size_t>(words.Size()));
    for(int w = 0; w < words.Size(); ++w) {
        ranking.emplace_back(CalcSquaredL2Distance(query, *words[w].Centre), w);
    }
    // Equal distances are ordered by word number, which makes the choice of words repeatable
    // although std::sort is not stable.
    std::sort(ranking.begin(), ranking.end(), [](const auto& a, const auto& b) {
        if(lessWithNanLast(a.first, b.first) || lessWithNanLast(b.first, a.first)) {
            return lessWithNanLast(a.first, b.first);
        }
        return a.second < b.second;
    });
    for(const auto& [distance, word] : ranking) {
        // The negated test stops at infinity and at NaN alike. The ranking is sorted, so no usable
        // word can follow and the loop can end.
        if(!(distance <= LargestDistance) || result.Size() == MaxQueryWords) {
            break;
        }
        // Words without entries do not use up the limit: if the ranking is 4, 9, 2 and word 9 is
        // empty, words 4 and 2 are taken, as far as the limit allows.
        if(!postings[static_cast<std::size_t>(word)].empty()) {
            result.Add(word);
        }
    }
}

void CGistisSearchIndex::collectCandidates(const IPointDescriptor& query, int word, double maxDistance,
                                           std::vector<CCandidate>& candidates) const
{
    BObjAssert(word >= 0 && word < static_cast<int>(postings.size()));
    const std::vector<int>& filed = postings[static_cast<std::size_t>(word)];
    if(filed.empty()) {
        return;
    }
    const IPointDescriptor& centre = *words[word].Centre;
    if(!hashed) {
        // In a plain index maxDistance bounds the squared L2 distance, and the Hamming field is 0
        // for all candidates, so the later sort goes by the distance alone.
        for(const int e : filed) {
            const double d = CalcSquaredL2Distance(query, *entries[e].Descriptor);
            if(d <= maxDistance) {
                candidates.push_back(CCandidate{d, e, 0});
            }
        }
        return;
    }
    // The query's signature is made anew for each word, because it depends on the word's centre.
    const BObj::CPtr<IPointDescriptor> signature = residualSignature(query, centre);
    const float f = CalcSquaredL2Distance(query, centre);
    const double bits = static_cast<double>(tables) * keyBits;
    for(const int e : filed) {
        const int h = CalcHammingDistance(*signature, *entries[e].Descriptor);
        // In a hashed index maxDistance bounds the Hamming distance, a number of differing bits,
        // so a limit chosen for a plain index does not carry over.
        if(h > maxDistance) {
            continue;
        }
        const float g = entries[e].DistanceToWord;
        const float squares = f * f + g * g;
        const float twice = 2 * f * g;
        const double estimate = std::sqrt(squares - std::cos(h / bits) * twice);
        candidates.push_back(CCandidate{estimate, e, h});
    }
}

void CGistisSearchIndex::FindSimilarImages(const IPointDescriptor& query, int maxResults, double maxDistance,
                                           BObj::CArray<CGistisMatch>& matches)
{
    BObjAssert(initialized);
    // maxDistance divides below, so zero is refused along with negative values; NaN fails the test
    // too.
    BObjAssert(maxResults >= 0 && maxDistance > 0);
    checkQuery(query);
    matches.DeleteAll();
    BObj::CArray<int> wordsOfQuery;
    queryWords(query, wordsOfQuery);
    std::vector<CCandidate> candidates;
    for(const int word : wordsOfQuery) {
        collectCandidates(query, word, maxDistance, candidates);
    }
    // Hashed candidates rank by Hamming distance first and by the estimate only within equal ones,
    // with NaN estimates last. The entry position settles the remaining ties, so the order is
    // repeatable.
    std::sort(candidates.begin(), candidates.end(), [](const CCandidate& a, const CCandidate& b) {
        if(a.Hamming != b.Hamming) {
            return a.Hamming < b.Hamming;
        }
        if(lessWithNanLast(a.Value, b.Value) || lessWithNanLast(b.Value, a.Value)) {
            return lessWithNanLast(a.Value, b.Value);
        }
        return a.Entry < b.Entry;
    });
    const std::size_t kept = std::min(static_cast<std::size_t>(maxResults) + 1, candidates.size());
    for(std::size_t k = 0; k < kept; ++k) {
        const CCandidate& candidate = candidates[k];
        // In a plain index a squared distance of 0.5 under a limit of 2 gives the similarity 1 -
        // 0.25 = 0.75, and a distance at the limit gives 0. Rank counts from 0.
        matches.Add(
            CGistisMatch{entries[candidate.Entry].ImageId, static_cast<int>(k), 1.0 - candidate.Value / maxDistance});
    }
}

void CGistisSearchIndex::FindSimilarPairs(BObj::CPtr<IMatchedImagesPairs>& pairs, IGistisSearchIndex* queryIndex,
                                          int maxResults, double maxDistance, IGistisSearchIndexCallback* callback)
{
    auto* query = dynamic_cast<CGistisSearchIndex*>(queryIndex);
    // A null query index fails here as well, since dynamic_cast passes null through.
    BObjAssert(query != nullptr);
    // The query's entries serve as queries themselves, so they must still be float descriptors.
    // This index may be in either state.
    BObjAssert(!query->hashed);
    BObj::CArray<CMatchedImagesPair> found;
    BObj::CArray<CGistisMatch> matches;
    const int count = query->entries.Size();
    for(int i = 0; i < count; ++i) {
        reportProgress(callback, i, count);
        const CGistisEntry& entry = query->entries[i];
        // The matches array is emptied by each call, so it can be reused from one query image to
        // the next.
        FindSimilarImages(*entry.Descriptor, maxResults, maxDistance, matches);
        for(const CGistisMatch& match : matches) {
            found.Add(CMatchedImagesPair{static_cast<uint32_t>(entry.ImageId), static_cast<uint32_t>(match.ImageId),
                                         match.Rank, match.Similarity});
        }
    }
    pairs = new CSimpleMatchedImagesPairs(found);
    if(callback != nullptr) {
        callback->OnProgress(100.0, BObj::Sprintf(u"Search in inverse index done. Collecting data for all image pairs, "
                                                  u"%i matched paris found\n",
                                                  found.Size()));
    }
}

void CGistisSearchIndex::SetVisualWords(const BObj::CPtr<const IDescriptorsClustersPattern>& pattern,
                                        IGistisSearchIndexCallback* callback)
{
    // Refiling needs the float descriptors, which a hashed index has replaced with signatures.
    BObjAssert(initialized && !hashed);
    BObjAssert(pattern != nullptr && !pattern->GetClusters().IsEmpty() && !pattern->IsBinary());
    std::unique_ptr<CVisualWordsAssigner> newAssigner = makeAssigner(*pattern, useLshWordSearch);
    std::vector<std::vector<int>> newPostings(static_cast<std::size_t>(pattern->GetClusters().Size()));
    for(int i = 0; i < entries.Size(); ++i) {
        reportProgress(callback, i, entries.Size());
        const int word = nearestWord(*newAssigner, *entries[i].Descriptor);
        // Entries keep their positions and only their words change, so the id map stays valid as
        // it is.
        newPostings[static_cast<std::size_t>(word)].push_back(i);
    }
    // The assigner, the postings and the words change together, since a word number from the
    // assigner indexes both of the others.
    assigner = std::move(newAssigner);
    postings = std::move(newPostings);
    pattern->GetClusters().CopyTo(words);
}

void CGistisSearchIndex::Serialize(BObj::CArchive& archive)
{
    if(archive.IsStoring()) {
        store(archive);
    } else {
        load(archive);
    }
}

void CGistisSearchIndex::store(BObj::CArchive& archive)
{
    BObjAssert(initialized);
    archive.SerializeVersion(0);
    archive << initialized << useLshWordSearch << hashed << keyBits << tables;
    hashKeys.Serialize(archive);
    // Postings are flattened to pairs of word and entry. For the lists [2], [] and [0, 1] the
    // pairs are (0, 2), (2, 0), (2, 1) and the counts (0, 1), (1, 0), (2, 2); the empty word
    // appears only among the counts.
    CPairs filed;
    CPairs counts;
    for(std::size_t word = 0; word < postings.size(); ++word) {
        for(const int e : postings[word]) {
            filed.emplace_back(static_cast<int>(word), e);
        }
        counts.emplace_back(static_cast<int>(word), static_cast<int>(postings[word].size()));
    }
    storePairs(archive, filed);
    storePairs(archive, CPairs(idMap.begin(), idMap.end()));
    storePairs(archive, counts);
    archive << entries.Size();
    for(CGistisEntry& entry : entries) {
        archive << entry.ImageId << entry.DistanceToWord;
        entry.Descriptor->Serialize(archive);
    }
    StoreClusterList(archive, words);
}

namespace {

// The loaded state before it is checked and taken over.
struct CLoadedGistis {
    bool Initialized = false;
    bool UseLsh = false;
    bool Hashed = false;
    int KeyBits = 0;
    int Tables = 0;
    CDescriptorsHashKeys HashKeys;
    // Pairs of word and entry position.
    CPairs Postings;
    // Pairs of image id and entry position.
    CPairs Ids;
    // Pairs of word and length of its posting list; they serve only as a check on the postings.
    CPairs Counts;
    BObj::CArray<CGistisEntry> Entries;
    BObj::CArray<CDescriptorsCluster> Words;
};

bool wordsFit(const CLoadedGistis& loaded)
{
    if(loaded.Words.IsEmpty()) {
        // An archive without words fits only an uninitialised index that holds nothing. Ids are
        // not tested here, as mapsFit compares their number with the entries.
        return !loaded.Initialized && loaded.Entries.IsEmpty() && loaded.Postings.empty() && loaded.Counts.empty();
    }
    const int size = loaded.Words.First().Centre->IsBinary() ? 0 : loaded.Words.First().Centre->GetFloatsCount();
    // Every initialised index has hashed its words' size once.
    if(size < CDescriptorsHashKeys::NonZeroCount || !AreClustersValid(loaded.Words, false, size)) {
        return false;
    }
    // Searching words by LSH works on one fixed descriptor size, so that flag ties the words to
    // it.
    return !loaded.UseLsh || size == CVisualWordsAssigner::LevelsFloatValues;
}

bool entriesFit(const CLoadedGistis& loaded)
{
    const int size = loaded.Words.IsEmpty() ? 0 : loaded.Words.First().Centre->GetFloatsCount();
    const int signatureBytes = loaded.HashKeys.GetTablesCount() * KeyBytes;
    // Rounds up to a multiple of the alignment: if that were 16, a 24-byte signature would take
    // (24 + 15) / 16 * 16 = 32 bytes. The bit count is compared with the unpadded size.
    const int paddedBytes = (signatureBytes + CPointDescriptor::BytesAlignment - 1) / CPointDescriptor::BytesAlignment *
                            CPointDescriptor::BytesAlignment;
    for(const CGistisEntry& entry : loaded.Entries) {
        const IPointDescriptor& d = *entry.Descriptor;
        // Signatures are compared byte for byte with the query's.
        const bool fits = loaded.Hashed ? d.IsBinary() && d.GetBitsCount() == signatureBytes * 8 &&
                                              d.GetBinaryData().Size() == paddedBytes
                                        : isFloatOfSize(d, size);
        if(!fits) {
            return false;
        }
    }
    return true;
}

bool hashKeysFit(const CLoadedGistis& loaded)
{
    if(loaded.KeyBits < 1 || loaded.KeyBits > KeyBitsInSignature || loaded.Tables < 1) {
        return false;
    }
    // A plain index does not use its stored hash keys, and BuildIndex makes new ones, so they need
    // not agree with the other fields.
    if(!loaded.Hashed) {
        return true;
    }
    return loaded.HashKeys.GetKeyBits() == loaded.KeyBits && loaded.HashKeys.GetTablesCount() == loaded.Tables &&
           loaded.HashKeys.GetDimension() == loaded.Words.First().Centre->GetFloatsCount();
}

// Every entry filed exactly once under an existing word, the counts those of
// the postings and the ids those of the entries.
bool mapsFit(const CLoadedGistis& loaded, std::vector<std::vector<int>>& postings)
{
    const int wordsCount = loaded.Words.Size();
    const int entriesCount = loaded.Entries.Size();
    postings.assign(static_cast<std::size_t>(wordsCount), {});
    std::vector<bool> filed(static_cast<std::size_t>(entriesCount), false);
    for(const auto& [word, e] : loaded.Postings) {
        // The ranges are tested before e is used as an index, and the flag turns down an entry
        // filed twice.
        if(word < 0 || word >= wordsCount || e < 0 || e >= entriesCount || filed[static_cast<std::size_t>(e)]) {
            return false;
        }
        filed[static_cast<std::size_t>(e)] = true;
        postings[static_cast<std::size_t>(word)].push_back(e);
    }
    // With no entry filed twice, an equal number of pairs means that none is missing.
    if(static_cast<int>(loaded.Postings.size()) != entriesCount ||
       static_cast<int>(loaded.Counts.size()) != wordsCount || static_cast<int>(loaded.Ids.size()) != entriesCount) {
        return false;
    }
    std::set<int> countedWords;
    for(const auto& [word, count] : loaded.Counts) {
        // Distinct words in range, as many as there are words, cover each word once. A negative
        // count turns into a huge unsigned number and cannot equal a list's length.
        if(word < 0 || word >= wordsCount || !countedWords.insert(word).second ||
           static_cast<std::size_t>(count) != postings[static_cast<std::size_t>(word)].size()) {
            return false;
        }
    }
    // The map keeps one pair per id, so a smaller size than the number of entries reveals a
    // repeated id.
    std::map<int, int> ids(loaded.Ids.begin(), loaded.Ids.end());
    if(static_cast<int>(ids.size()) != entriesCount) {
        return false;
    }
    for(int e = 0; e < entriesCount; ++e) {
        const auto found = ids.find(loaded.Entries[e].ImageId);
        // Each entry's id has to lead back to that entry's own position, which also excludes two
        // entries with the same image id.
        if(found == ids.end() || found->second != e) {
            return false;
        }
    }
    return true;
}

} // namespace

void CGistisSearchIndex::load(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    CLoadedGistis loaded;
    archive >> loaded.Initialized >> loaded.UseLsh >> loaded.Hashed >> loaded.KeyBits >> loaded.Tables;
    // The reading order here has to follow the writing order in store exactly.
    loaded.HashKeys.Serialize(archive);
    loaded.Postings = loadPairs(archive);
    loaded.Ids = loadPairs(archive);
    loaded.Counts = loadPairs(archive);
    int count = 0;
    archive >> count;
    archive.CheckStoredCount(count, MinimumEntryBytes);
    for(int i = 0; i < count; ++i) {
        CGistisEntry entry;
        archive >> entry.ImageId >> entry.DistanceToWord;
        const BObj::CPtr<CPointDescriptor> descriptor(new CPointDescriptor);
        descriptor->Serialize(archive);
        entry.Descriptor = descriptor;
        loaded.Entries.Add(entry);
    }
    LoadClusterList(archive, loaded.Words);

    std::vector<std::vector<int>> loadedPostings;
    // The order of the tests matters: the later ones take the first word's float count, which
    // exists only once wordsFit has passed. A hashed index without words is already turned down by
    // the first two tests.
    if((loaded.Hashed && !loaded.Initialized) || !wordsFit(loaded) || !hashKeysFit(loaded) || !entriesFit(loaded) ||
       !mapsFit(loaded, loadedPostings)) {
        archive.GenerateBadArchive();
    }
    // The assigner is not stored but rebuilt from the words, and that happens before any member
    // changes, so a failure keeps the old state. Without words it stays null, and a later
    // Initialize makes one.
    std::unique_ptr<CVisualWordsAssigner> loadedAssigner;
    if(!loaded.Words.IsEmpty()) {
        const BObj::CPtr<CDescriptorsClustersPattern> pattern(new CDescriptorsClustersPattern);
        pattern->SetClusters(loaded.Words);
        loadedAssigner = makeAssigner(*pattern, loaded.UseLsh);
    }
    // The whole state is replaced from here on, including the LSH flag, which has to agree with
    // the levels the new assigner was built with.
    initialized = loaded.Initialized;
    useLshWordSearch = loaded.UseLsh;
    hashed = loaded.Hashed;
    keyBits = loaded.KeyBits;
    tables = loaded.Tables;
    hashKeys = loaded.HashKeys;
    postings = std::move(loadedPostings);
    idMap = std::map<int, int>(loaded.Ids.begin(), loaded.Ids.end());
    entries.Swap(loaded.Entries);
    words.Swap(loaded.Words);
    assigner = std::move(loadedAssigner);
}

} // namespace Image
