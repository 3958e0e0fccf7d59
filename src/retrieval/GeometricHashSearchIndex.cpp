/*
 * Files the byte strings of image descriptors in an inverted file and finds the indexed images
 * that share them with a query. An added key becomes an entry whose position goes into a map under
 * the key's hash; a search walks the positions filed under a query key's hash, compares the bytes
 * and passes the hits to a vote counter that turns matching keys into matched points. The entries,
 * the key map and the per-image arrays refer to one another by position, so loading builds them
 * aside and replaces them together. Initialize must come before adding or searching.
 */
#include "retrieval/GeometricHashSearchIndex.h"
#include "brioobj/Archive.h"
#include "brioobj/Errors.h"
#include "brioobj/Trace.h"
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace Image {

namespace {

// The modulus and the base are part of the archive format: stored hashes are compared with freshly
// computed ones on loading, so changing either makes archives with non-empty keys fail to load.
constexpr int KeyHashModulus = 1000000007;
constexpr int KeyHashBase = 23;
constexpr int ArchiveVersion = 0;

// 32-bit two's-complement products and sums that wrap.
int wrappingMultiply(int a, int b)
{
    // Signed overflow is undefined in C++, so the product is formed in unsigned arithmetic, which
    // wraps modulo 2^32, and then cast back.
    return static_cast<int>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

int wrappingAdd(int a, int b)
{
    return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

int positiveRemainder(int value)
{
    // The % operator keeps the sign of its left side, so a wrapped negative value leaves a
    // negative remainder that the added modulus lifts to 0 or above. The inner sum is at most 2 *
    // 1000000007 - 1 = 2000000013 and still fits an int.
    return (value % KeyHashModulus + KeyHashModulus) % KeyHashModulus;
}

bool sameKey(const BObj::CArray<BObj::BYTE>& a, const BObj::CArray<BObj::BYTE>& b)
{
    // Two empty keys are equal, and memcmp is not reached for them, as their pointers need not be
    // valid.
    return a.Size() == b.Size() && (a.IsEmpty() || std::memcmp(a.GetPtr(), b.GetPtr(), a.Size()) == 0);
}

int keyHash(const BObj::CArray<BObj::BYTE>& key)
{
    return GeometricHashKeyHash(key.GetPtr(), key.Size());
}

// A stored count: not negative and not more items of `itemBytes` than the rest of the stream holds.
int loadCount(BObj::CArchive& archive, int itemBytes)
{
    int count = 0;
    archive >> count;
    archive.CheckStoredCount(count, itemBytes);
    return count;
}

// The query points of one query image that share a key with each indexed
// image: a point counts once for an image however many of its keys match.
// Points are given in ascending order.
class CPointVotes {
public:
    explicit CPointVotes(int imagesCount) :
        counts(static_cast<std::size_t>(imagesCount), 0), lastPoint(static_cast<std::size_t>(imagesCount), -1)
    {
    }

    void Vote(int imageIndex, int point)
    {
        // One remembered point per image is enough only because points arrive in ascending order:
        // votes 0, 0, 1 count 2 points, while 0, 1, 0 would count 3. The start value -1 lets point
        // 0 count.
        int& last = lastPoint[static_cast<std::size_t>(imageIndex)];
        if(last != point) {
            last = point;
            ++counts[static_cast<std::size_t>(imageIndex)];
        }
    }
    int Count(int imageIndex) const { return counts[static_cast<std::size_t>(imageIndex)]; }

private:
    std::vector<int> counts;
    std::vector<int> lastPoint;
};

} // namespace

int GeometricHashKeyHash(const BObj::BYTE* bytes, int count)
{
    // An empty key hashes to 0. For the bytes 1, 2 the hash is 1 * 1 = 1 after the first step and
    // 1 + 2 * 23 = 47 after the second.
    int hash = 0;
    int power = 1;
    for(int i = 0; i < count; ++i) {
        // The cast fixes the sign whatever BYTE is: 0xFF counts as -1, so the one-byte key 0xFF
        // hashes to 1000000006.
        const int value = static_cast<signed char>(bytes[i]);
        hash = positiveRemainder(wrappingAdd(hash, wrappingMultiply(value, power)));
        power = positiveRemainder(wrappingMultiply(power, KeyHashBase));
    }
    return hash;
}

void CGeometricHashSearchIndex::Initialize(int newHashParameter)
{
    BObjAssert(!isInitialized);
    hashParameter = newHashParameter;
    descriptorCounts.DeleteAll();
    imageIds.DeleteAll();
    entries.DeleteAll();
    keyMap.DeleteAll();
    isInitialized = true;
}

void CGeometricHashSearchIndex::addEntry(CEntry entry)
{
    // entries.Size() is the position the new entry is about to take, so filing comes before the
    // Add; the hash also has to be read before the entry is moved away.
    keyMap.GetOrCreateValue(keyHash(entry.Key)).Add(entries.Size());
    entries.Add(std::move(entry));
}

void CGeometricHashSearchIndex::AddImage(const BObj::CArray<CGeometricHashDescriptor>& descriptors, int imageId)
{
    BObjAssert(isInitialized);
    // The new image's index is the number of ids so far, so its id is appended only after its
    // entries are made. An image without descriptors still takes an index, which keeps the
    // per-image arrays aligned.
    const int imageIndex = imagesCount();
    for(int d = 0; d < descriptors.Size(); ++d) {
        for(const BObj::CArray<BObj::BYTE>& key : descriptors[d].Keys) {
            addEntry(CEntry{imageIndex, d, key});
        }
    }
    descriptorCounts.Add(descriptors.Size());
    imageIds.Add(imageId);
}

template<class TFunction>
void CGeometricHashSearchIndex::forEachMatch(const BObj::CArray<BObj::BYTE>& key, TFunction matched) const
{
    // Different keys can share a hash, so the bytes of each filed entry are compared as well. The
    // callback can run several times for one image; removing repeats is left to CPointVotes.
    const BObj::CArray<int>* filed = keyMap.Lookup(keyHash(key));
    if(filed == nullptr) {
        return;
    }
    for(const int index : *filed) {
        const CEntry& entry = entries[index];
        if(sameKey(entry.Key, key)) {
            matched(entry.ImageIndex);
        }
    }
}

void CGeometricHashSearchIndex::FindSimilarImages(const BObj::CArray<CGeometricHashDescriptor>& query,
    BObj::CArray<CGeometricHashMatch>& matches) const
{
    BObjAssert(isInitialized);
    // The early return also keeps the score's division below away from an empty query. Matches
    // already in the output array stay there.
    if(query.IsEmpty() || imagesCount() == 0) {
        return;
    }
    CPointVotes votes(imagesCount());
    for(int d = 0; d < query.Size(); ++d) {
        for(const BObj::CArray<BObj::BYTE>& key : query[d].Keys) {
            forEachMatch(key, [&votes, d](int imageIndex) { votes.Vote(imageIndex, d); });
        }
    }
    for(int image = 0; image < imagesCount(); ++image) {
        const int matched = votes.Count(image);
        if(matched > 0) {
            // With 3 of 4 query descriptors matched the score is 0.75; the cast keeps the division
            // from being done in integers.
            matches.Add(CGeometricHashMatch{imageIds[image], matched, static_cast<double>(matched) / query.Size()});
        }
    }
}

void CGeometricHashSearchIndex::FindSimilarPairs(BObj::CPtr<IMatchedImagesPairs>& pairs,
    IGeometricHashSearchIndex* query, IGeometricHashSearchIndexCallback* callback) const
{
    BObjAssert(isInitialized);
    const auto* other = dynamic_cast<const CGeometricHashSearchIndex*>(query);
    BObjAssert(other != nullptr);
    // The query's entries of each image, by descriptor (as they were added).
    std::vector<std::vector<int>> imageEntries(static_cast<std::size_t>(other->imagesCount()));
    for(int e = 0; e < other->entries.Size(); ++e) {
        imageEntries[static_cast<std::size_t>(other->entries[e].ImageIndex)].push_back(e);
    }
    const double totalEntries = other->entries.Size();
    int searched = 0;
    BObj::CArray<CMatchedImagesPair> found;
    for(int queryImage = 0; queryImage < other->imagesCount(); ++queryImage) {
        std::vector<int>& list = imageEntries[static_cast<std::size_t>(queryImage)];
        // CPointVotes needs ascending points. AddImage files them that way, but loading accepts an
        // image's entries in any descriptor order, so they are sorted here.
        std::stable_sort(list.begin(), list.end(), [other](int a, int b) {
            return other->entries[a].DescriptorIndex < other->entries[b].DescriptorIndex;
        });
        CPointVotes votes(imagesCount());
        for(const int e : list) {
            if(callback != nullptr) {
                callback->OnProgress(searched * 100.0 / totalEntries, BObj::CUnicodeString());
            }
            ++searched;
            const CEntry& entry = other->entries[e];
            forEachMatch(entry.Key, [&votes, &entry](int imageIndex) { votes.Vote(imageIndex, entry.DescriptorIndex); });
        }
        // An image without descriptors has no entries either, so skipping it loses no votes and
        // avoids dividing by zero.
        const int points = other->descriptorCounts[queryImage];
        if(points == 0) {
            continue;
        }
        for(int image = 0; image < imagesCount(); ++image) {
            const int matched = votes.Count(image);
            if(matched > 0) {
                // Ids become unsigned here, so an id of -1 appears in the pair as 4294967295.
                found.Add(CMatchedImagesPair{static_cast<uint32_t>(other->imageIds[queryImage]),
                    static_cast<uint32_t>(imageIds[image]), matched, static_cast<double>(matched) / points});
            }
        }
    }
    pairs = new CSimpleMatchedImagesPairs(found);
    if(callback != nullptr) {
        callback->OnProgress(100.0,
            BObj::Sprintf(u"Search in inverse index done. Collecting data for all image pairs, %i matched paris found\n",
                found.Size()));
    }
}

void CGeometricHashSearchIndex::Serialize(BObj::CArchive& archive)
{
    if(archive.IsStoring()) {
        store(archive);
    } else {
        load(archive);
    }
}

void CGeometricHashSearchIndex::store(BObj::CArchive& archive) const
{
    archive.SerializeVersion(ArchiveVersion);
    archive << isInitialized << hashParameter << imagesCount();
    archive << descriptorCounts.Size();
    for(const int count : descriptorCounts) {
        archive << count;
    }
    // The number of entries serves as the number of hash and index pairs, because addEntry files
    // each entry under exactly one hash.
    archive << entries.Size();
    for(const auto& filed : keyMap) {
        for(const int index : filed.Value) {
            archive << filed.Key << index;
        }
    }
    archive << imageIds.Size();
    for(int image = 0; image < imageIds.Size(); ++image) {
        archive << image << imageIds[image];
    }
    archive << entries.Size();
    for(const CEntry& entry : entries) {
        archive << entry.ImageIndex << entry.DescriptorIndex << entry.Key.Size();
        if(!entry.Key.IsEmpty()) {
            archive.Write(entry.Key.GetPtr(), entry.Key.Size());
        }
    }
}

void CGeometricHashSearchIndex::load(BObj::CArchive& archive)
{
    archive.SerializeVersion(ArchiveVersion);
    bool loadedInitialized = false;
    int loadedHashParameter = 0;
    int loadedImagesCount = 0;
    archive >> loadedInitialized >> loadedHashParameter >> loadedImagesCount;
    const auto check = [&archive](bool fits) {
        if(!fits) {
            archive.GenerateBadArchive();
        }
    };
    check(loadedImagesCount >= 0);

    BObj::CArray<int> counts;
    const int countsSize = loadCount(archive, 4);
    check(countsSize == loadedImagesCount);
    for(int i = 0; i < countsSize; ++i) {
        int count = 0;
        archive >> count;
        check(count >= 0);
        counts.Add(count);
    }

    // These pairs are only held for checking; the map itself is rebuilt from the entries below.
    std::vector<std::pair<int, int>> filedKeys(static_cast<std::size_t>(loadCount(archive, 8)));
    for(auto& [hash, index] : filedKeys) {
        archive >> hash >> index;
    }

    BObj::CArray<int> ids;
    const int idsSize = loadCount(archive, 8);
    check(idsSize == loadedImagesCount);
    ids.SetSize(idsSize);
    std::vector<bool> idSeen(static_cast<std::size_t>(idsSize), false);
    for(int i = 0; i < idsSize; ++i) {
        int image = 0;
        int id = 0;
        archive >> image >> id;
        // With as many records as images, indices in range and none repeated, each image gets
        // exactly one id, in whatever order the records come.
        check(0 <= image && image < idsSize && !idSeen[static_cast<std::size_t>(image)]);
        idSeen[static_cast<std::size_t>(image)] = true;
        ids[image] = id;
    }

    // Entries are collected in a separate index, so a failure further on leaves this one
    // untouched, and addEntry builds the key map on the way.
    CGeometricHashSearchIndex loaded;
    // An entry takes at least 12 bytes: two indices and the key size, 4 bytes each, with an empty
    // key.
    const int entriesSize = loadCount(archive, 12);
    for(int e = 0; e < entriesSize; ++e) {
        CEntry entry;
        archive >> entry.ImageIndex >> entry.DescriptorIndex;
        check(0 <= entry.ImageIndex && entry.ImageIndex < loadedImagesCount);
        // The image index has to be checked first, since it selects the element of counts.
        check(0 <= entry.DescriptorIndex && entry.DescriptorIndex < counts[entry.ImageIndex]);
        const int keySize = loadCount(archive, 1);
        entry.Key.SetSize(keySize);
        if(keySize > 0) {
            archive.Read(entry.Key.GetPtr(), keySize);
        }
        loaded.addEntry(std::move(entry));
    }

    // The stored key map must file every entry once, under its key's hash.
    check(static_cast<int>(filedKeys.size()) == entriesSize);
    // Equal sizes together with no repeated index mean that no entry is left unfiled.
    std::vector<bool> filed(static_cast<std::size_t>(entriesSize), false);
    for(const auto& [hash, index] : filedKeys) {
        check(0 <= index && index < entriesSize && !filed[static_cast<std::size_t>(index)]);
        filed[static_cast<std::size_t>(index)] = true;
        check(keyHash(loaded.entries[index].Key) == hash);
    }

    // Members change only from here on, after the last check.
    isInitialized = loadedInitialized;
    hashParameter = loadedHashParameter;
    descriptorCounts = std::move(counts);
    imageIds = std::move(ids);
    entries = std::move(loaded.entries);
    keyMap = std::move(loaded.keyMap);
}

} // namespace Image
