#include "cnn/BinaryEncoder.h"
#include "vexml/StoredLimits.h"
#include "brioobj/Archive.h"
#include "brioobj/Sort.h"
#include <algorithm>
#include <bit>
#include <utility>

namespace VexML {

namespace {

// Hash indexes sized from a stored count beyond this grow as entries arrive
// instead (a stream of unknown length cannot bound the count).
constexpr int MaxPresizedEntries = 1 << 16;

// The number of words up to the last non-zero one.
int usedWords(const BObj::CDynamicBitSet& code)
{
    int count = code.WordsCount();
    while(count > 0 && code.GetWord(count - 1) == 0) {
        --count;
    }
    return count;
}

// One more than the highest position of the code; 0 for an empty code.
int positionsEnd(const BObj::CDynamicBitSet& code)
{
    const int words = usedWords(code);
    return words == 0 ? 0 : 32 * (words - 1) + std::bit_width(code.GetWord(words - 1));
}

} // namespace

CBinaryEncoder::CBinaryEncoder()
{
    defaultCode.Include(0);
}

CFloatVector CBinaryEncoder::Encode(const BObj::CUnicodeString& category) const
{
    BObjAssert(vectorSize >= 1);
    CFloatVector result(vectorSize);
    const BObj::CDynamicBitSet* code = codes.Lookup(category);
    if(code == nullptr && category.IsEmpty()) {
        return result;
    }
    if(code == nullptr) {
        code = &defaultCode;
    }
    for(int position = code->FindFirstElement(); position >= 0; position = code->FindNextElement(position)) {
        result.SetAt(position, 1.0f);
    }
    return result;
}

void CBinaryEncoder::SetVectorSize(int size)
{
    BObjAssert(size >= 1 && size <= MaxStoredCount);
    for(const auto& entry : codes) {
        BObjAssert(positionsEnd(entry.Value) <= size);
    }
    vectorSize = size;
}

void CBinaryEncoder::SetCode(const BObj::CUnicodeString& category, const BObj::CDynamicBitSet& code)
{
    BObjAssert(vectorSize >= 1 && positionsEnd(code) <= vectorSize);
    codes.Set(category, code);
}

void CBinaryEncoder::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    if(archive.IsStoring()) {
        BObjAssert(vectorSize >= 1);
        archive.WriteSmallValue(vectorSize);
        archive << codes.Size();
        for(const auto& entry : codes) {
            const int words = usedWords(entry.Value);
            archive << entry.Key << words;
            for(int w = 0; w < words; ++w) {
                archive << entry.Value.GetWord(w);
            }
        }
        return;
    }
    const int size = archive.ReadSmallValue();
    CheckStoredValue(archive, size, 1, MaxStoredCount);
    int count = 0;
    archive >> count;
    // An entry takes at least its category's length byte and its word count.
    archive.CheckStoredCount(count, 1 + static_cast<int>(sizeof(int)));
    BObj::CMap<BObj::CUnicodeString, BObj::CDynamicBitSet> read;
    if(count > 0) {
        read.SetHashTableSize(BObj::UpperPrimeNumber(std::min(count - 1, MaxPresizedEntries)));
    }
    const int maxWords = (size + 31) / 32;
    for(int i = 0; i < count; ++i) {
        BObj::CUnicodeString category;
        archive >> category;
        if(read.Has(category)) {
            archive.GenerateBadArchive();
        }
        BObj::CDynamicBitSet& code = read.GetOrCreateValue(category);
        int words = 0;
        archive >> words;
        CheckStoredValue(archive, words, 0, maxWords);
        archive.CheckStoredCount(words, sizeof(BObj::DWORD));
        if(words > 0) {
            code.Grow(words);
        }
        for(int w = 0; w < words; ++w) {
            BObj::DWORD word = 0;
            archive >> word;
            code.SetWord(w, word);
        }
        if(positionsEnd(code) > size) {
            archive.GenerateBadArchive();
        }
    }
    codes = std::move(read);
    vectorSize = size;
}

} // namespace VexML
