/*
 * Turns bytes fed in pieces of any size into a SHA-1 digest. Update passes whole 64-byte blocks to
 * compress and keeps the remainder in the block buffer, so fewer than 64 bytes are pending between
 * calls. GetHash pads a copy of that remainder and finishes on a copy of the state, which is why
 * feeding can go on afterwards. The compress method picks between two interchangeable block
 * routines, one in plain C++ and one built on processor instructions, according to a single
 * processor check.
 */
#include "modelstore/Sha1HashAlgorithm.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace Zentrope {

using BObj::DWORD;
using BObj::UINT64;

void CSha1HashAlgorithm::Reset()
{
    static constexpr DWORD initial[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::copy(std::begin(initial), std::end(initial), state);
    std::memset(block, 0, sizeof(block));
    buffered = 0;
    length = 0;
}

void CSha1HashAlgorithm::Update(const unsigned char* data, int size)
{
    BObjAssert(size >= 0);
    BObjAssert(size == 0 || data != nullptr);
    // Subtracting from the limit cannot wrap, while adding size to length first could. The limit
    // keeps length * 8 in GetHash within 64 bits.
    BObjAssert(static_cast<UINT64>(size) <= maxLength - length);
    length += static_cast<UINT64>(size);
    if(size == 0) {
        return;
    }
    if(buffered != 0) {
        // Tops up a partly filled block first, since blocks must be hashed in stream order. With
        // 10 bytes pending and 70 new ones, step is 54, the full block is compressed, and the
        // remaining 16 bytes are kept below.
        const int step = std::min(size, static_cast<int>(sizeof(block) - buffered));
        std::memcpy(block + buffered, data, static_cast<std::size_t>(step));
        buffered += static_cast<DWORD>(step);
        data += step;
        size -= step;
        if(buffered < sizeof(block)) {
            return;
        }
        compress(state, block, 1);
        buffered = 0;
    }
    // Whole blocks straight from the caller's bytes, the rest kept.
    const std::size_t blocks = static_cast<std::size_t>(size) / sizeof(block);
    if(blocks != 0) {
        compress(state, data, blocks);
        data += blocks * sizeof(block);
        size -= static_cast<int>(blocks * sizeof(block));
    }
    std::memcpy(block, data, static_cast<std::size_t>(size));
    buffered = static_cast<DWORD>(size);
}

void CSha1HashAlgorithm::GetHash(BObj::CArray<unsigned char>& digest) const
{
    digest.SetSize(HashSize);
    GetHash(digest.GetPtr());
}

// The caller provides room for 20 bytes.
void CSha1HashAlgorithm::GetHash(unsigned char* digest) const
{
    BObjAssert(digest != nullptr);
    DWORD words[5];
    std::copy(std::begin(state), std::end(state), words);
    unsigned char tail[64];
    std::memcpy(tail, block, buffered);
    DWORD used = buffered;
    // There is room for this byte because at most 63 bytes are pending. The last 8 bytes of the
    // final block are reserved for the length, so 55 pending bytes give used = 56 and still fit in
    // one block, while 56 give 57 and need a second one.
    tail[used++] = 0x80;
    if(used > 56) {
        std::memset(tail + used, 0, sizeof(tail) - used);
        compress(words, tail, 1);
        used = 0;
    }
    std::memset(tail + used, 0, 56 - used);
    // The message length goes in as bits, most significant byte first, and does not count the
    // padding.
    const UINT64 bits = length * 8;
    for(int i = 0; i < 8; i++) {
        tail[56 + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    }
    compress(words, tail, 1);
    for(int i = 0; i < 5; i++) {
        for(int b = 0; b < 4; b++) {
            digest[4 * i + b] = static_cast<unsigned char>(words[i] >> (24 - 8 * b));
        }
    }
}

void CSha1HashAlgorithm::compress(DWORD* words, const unsigned char* blocks, std::size_t count)
{
    // A function-local static is initialized once, even when several threads arrive together, so
    // the processor is queried a single time.
    static const bool hasShaInstructions = Sha1HasShaInstructions();
    if(hasShaInstructions) {
        Sha1CompressWithShaInstructions(words, blocks, count);
    } else {
        Sha1CompressPortable(words, blocks, count);
    }
}

namespace {

// One round, with the function and constant chosen at compile time from the round number. Sums
// wrap modulo 2^32, as SHA-1 requires.
template<int Round>
inline void portableRound(DWORD& a, DWORD& b, DWORD& c, DWORD& d, DWORD& e, DWORD w)
{
    DWORD f;
    DWORD k;
    if constexpr(Round < 20) {
        f = (b & c) | (~b & d);
        k = 0x5A827999;
    } else if constexpr(Round < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
    } else if constexpr(Round < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDC;
    } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
    }
    const DWORD next = std::rotl(a, 5) + f + e + k + w;
    // The values shift down one place from e to b, so the order matters: each variable is read
    // before it is overwritten, and a is replaced last.
    e = d;
    d = c;
    c = std::rotl(b, 30);
    b = a;
    a = next;
}

// The comma fold runs the rounds strictly from 0 to 79, each working on the values the previous
// one left in v.
template<int... Rounds>
inline void portableRounds(std::integer_sequence<int, Rounds...>, DWORD* v, const DWORD* w)
{
    (portableRound<Rounds>(v[0], v[1], v[2], v[3], v[4], w[Rounds]), ...);
}

} // namespace

void Sha1CompressPortable(DWORD* words, const unsigned char* blocks, std::size_t count)
{
    for(std::size_t n = 0; n < count; n++, blocks += 64) {
        DWORD w[80];
        for(int t = 0; t < 16; t++) {
            // Bytes are joined most significant first, so the result does not depend on the
            // machine's byte order.
            w[t] = DWORD(blocks[4 * t]) << 24 | DWORD(blocks[4 * t + 1]) << 16 | DWORD(blocks[4 * t + 2]) << 8 |
                   DWORD(blocks[4 * t + 3]);
        }
        for(int t = 16; t < 80; t++) {
            w[t] = std::rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
        }
        DWORD v[5] = {words[0], words[1], words[2], words[3], words[4]};
        portableRounds(std::make_integer_sequence<int, 80>(), v, w);
        // The block's result is added to the state it started from; this sum is the starting state
        // of the next block.
        for(int i = 0; i < 5; i++) {
            words[i] += v[i];
        }
    }
}

#if defined(__x86_64__)

bool Sha1HasShaInstructions()
{
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    // A zero return means the processor does not offer that cpuid leaf, which counts as having no
    // SHA instructions.
    if(__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return false;
    }
    const bool hasSsse3 = (ecx & (1u << 9)) != 0;
    const bool hasSse41 = (ecx & (1u << 19)) != 0;
    if(__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
        return false;
    }
    const bool hasSha = (ebx & (1u << 29)) != 0;
    return hasSsse3 && hasSse41 && hasSha;
}

namespace {

// Lets just the marked functions use these instructions, so the rest of the file still runs on
// processors without them.
#define SHA1_TARGET __attribute__((target("sha,sse4.1,ssse3")))

// Rounds 4g to 4g + 3 of a block. msg[g % 4] holds the schedule words
// 4g .. 4g + 3; each group also advances the schedule of the groups ahead
// (sha1msg1 three groups before a word group is needed, the XOR two before,
// sha1msg2 one before). The E value alternates between e0 and e1.
template<int Group>
SHA1_TARGET inline void shaGroup(__m128i& abcd, __m128i& e0, __m128i& e1, __m128i* msg)
{
    // Selects the round function and constant, which change every 20 rounds, that is every 5
    // groups: group 7 covers rounds 28 to 31 and gets 1.
    constexpr int Function = Group / 5;
    __m128i& current = msg[Group % 4];
    if constexpr(Group == 0) {
        // The first group adds E as it is. Later groups derive E from the A of four rounds
        // earlier, which sha1nexte rotates by 30 bits; hence abcd is saved before each group's
        // rounds.
        e0 = _mm_add_epi32(e0, current);
        e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
    } else if constexpr(Group % 2 == 1) {
        e1 = _mm_sha1nexte_epu32(e1, current);
        e0 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e1, Function);
    } else {
        e0 = _mm_sha1nexte_epu32(e0, current);
        e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, Function);
    }
    // The bounds of the three steps start each one when its input words exist and stop it after
    // group 19, the last. Words 16 to 19, for group 4, take sha1msg1 in group 1, the XOR in group
    // 2 and sha1msg2 in group 3, all in msg[0].
    if constexpr(Group >= 3 && Group <= 18) {
        msg[(Group + 1) % 4] = _mm_sha1msg2_epu32(msg[(Group + 1) % 4], current);
    }
    if constexpr(Group >= 1 && Group <= 16) {
        msg[(Group + 3) % 4] = _mm_sha1msg1_epu32(msg[(Group + 3) % 4], current);
    }
    if constexpr(Group >= 2 && Group <= 17) {
        msg[(Group + 2) % 4] = _mm_xor_si128(msg[(Group + 2) % 4], current);
    }
}

template<int... Groups>
SHA1_TARGET inline void shaGroups(std::integer_sequence<int, Groups...>, __m128i& abcd, __m128i& e0, __m128i& e1,
                                  __m128i* msg)
{
    (shaGroup<Groups>(abcd, e0, e1, msg), ...);
}

} // namespace

SHA1_TARGET void Sha1CompressWithShaInstructions(DWORD* words, const unsigned char* blocks, std::size_t count)
{
    // The block's big-endian words, the first in the highest lane.
    const __m128i byteOrder = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    // Shuffle 0x1B reverses the four lanes, putting A in the highest one as the SHA instructions
    // expect; the same shuffle restores memory order at the end.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(words[4]), 0, 0, 0);
    for(std::size_t n = 0; n < count; n++, blocks += 64) {
        const __m128i abcdBefore = abcd;
        const __m128i eBefore = e0;
        __m128i msg[4];
        for(int i = 0; i < 4; i++) {
            msg[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), byteOrder);
        }
        __m128i e1;
        shaGroups(std::make_integer_sequence<int, 20>(), abcd, e0, e1, msg);
        // Group 19 left in e0 the state from before the last four rounds. This rotates its A into
        // the final E and adds the block's starting E in one step, leaving e0 ready for the next
        // block.
        e0 = _mm_sha1nexte_epu32(e0, eBefore);
        abcd = _mm_add_epi32(abcd, abcdBefore);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words), _mm_shuffle_epi32(abcd, 0x1B));
    words[4] = static_cast<DWORD>(_mm_extract_epi32(e0, 3));
}

#undef SHA1_TARGET

#else

bool Sha1HasShaInstructions()
{
    return false;
}

void Sha1CompressWithShaInstructions(DWORD* words, const unsigned char* blocks, std::size_t count)
{
    // The compress method does not come here, because Sha1HasShaInstructions returns false in this
    // branch.
    BObjAssert(false);
    Sha1CompressPortable(words, blocks, count);
}

#endif

} // namespace Zentrope
