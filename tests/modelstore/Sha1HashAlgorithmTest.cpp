/*
 * Checks SHA-1 at two levels: the hash class, fed whole, in pieces and across resets, and the
 * block functions beneath it, called directly. Digest reads the result through both forms of
 * GetHash and needs them to agree, so the class tests cover both each time. Reading must leave the
 * state alone, which lets a test compare a digest and then feed the same object further. For the
 * block functions, Padded and DigestBy do the padding and the output order themselves, so those
 * results do not depend on the class's buffering.
 */
#include "modelstore/Sha1HashAlgorithm.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using Zentrope::CSha1HashAlgorithm;

namespace {

std::string Hex(const unsigned char* digest)
{
    std::string text;
    // Two digits and the terminating zero that snprintf writes.
    char pair[3];
    for(int i = 0; i < CSha1HashAlgorithm::HashSize; i++) {
        std::snprintf(pair, sizeof(pair), "%02X", digest[i]);
        text += pair;
    }
    return text;
}

std::string Digest(const CSha1HashAlgorithm& hash)
{
    BObj::CArray<unsigned char> digest;
    hash.GetHash(digest);
    EXPECT_EQ(digest.Size(), CSha1HashAlgorithm::HashSize);
    unsigned char direct[CSha1HashAlgorithm::HashSize];
    hash.GetHash(direct);
    EXPECT_EQ(Hex(direct), Hex(digest.GetPtr()));
    return Hex(direct);
}

void Feed(CSha1HashAlgorithm& hash, const std::string& data)
{
    // The length goes along as a number, so zero bytes in the data count; the cast to int is
    // enough for the longest message here, a million bytes.
    hash.Update(reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
}

// 56 bytes long: with the 0x80 byte and the 8 length bytes that makes 65, one too many for a
// 64-byte block, so a second one is needed.
const std::string TwoBlockMessage = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

} // namespace

TEST(Sha1HashAlgorithm, StandardTestVectors)
{
    const struct {
        std::string message;
        const char* digest;
    } vectors[] = {
        {"", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
        {"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {TwoBlockMessage, "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
            "A49B2446A02C645BF419F995B67091253A04A259"},
        {std::string(1000000, 'a'), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
        // The padding fits in the last block (55), or takes a block of its own (56 above, 64).
        {std::string(55, 'x'), "CEF734BA81A024479E09EB5A75B6DDAE62E6ABF1"},
        {std::string(64, 'x'), "BB2FA3EE7AFB9F54C6DFB5D021F14B1FFE40C163"},
    };
    for(const auto& vector : vectors) {
        // Cut to 20 characters, so a failure does not print a million letters.
        SCOPED_TRACE(vector.message.substr(0, 20));
        CSha1HashAlgorithm hash;
        Feed(hash, vector.message);
        EXPECT_EQ(Digest(hash), vector.digest);
    }
}

TEST(Sha1HashAlgorithm, PiecesOfAnySizeGiveTheDigestOfTheWhole)
{
    std::string text;
    for(int i = 0; i < 300; i++) {
        // As 37 is odd, the first 256 bytes are all different, and a block that is skipped,
        // repeated or swapped changes the digest.
        text += static_cast<char>(i * 37 + 11);
    }
    // Lengths on both sides of the padding limit (55, 56) and of the block size (63 to 65), and
    // 300 bytes, which are four blocks and 44 more.
    for(std::size_t length : {std::size_t(55), std::size_t(56), std::size_t(63), std::size_t(64), std::size_t(65), text.size()}) {
        const std::string message = text.substr(0, length);
        CSha1HashAlgorithm whole;
        Feed(whole, message);
        const std::string expected = Digest(whole);
        for(std::size_t piece : {1, 3, 7, 63, 64, 100}) {
            SCOPED_TRACE(testing::Message() << "length " << length << ", pieces of " << piece);
            CSha1HashAlgorithm chunked;
            for(std::size_t at = 0; at < message.size(); at += piece) {
                // The last piece may be shorter: 65 bytes in pieces of 7 are nine full pieces and
                // one of 2.
                Feed(chunked, message.substr(at, piece));
            }
            EXPECT_EQ(Digest(chunked), expected);
        }
    }
}

TEST(Sha1HashAlgorithm, DigestLeavesTheStateAndResetStartsOver)
{
    CSha1HashAlgorithm hash;
    Feed(hash, "ab");
    const std::string ofAb = Digest(hash);
    EXPECT_EQ(Digest(hash), ofAb);
    Feed(hash, "c");
    EXPECT_EQ(Digest(hash), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    // A null pointer is accepted when the length is zero, and nothing changes.
    hash.Update(nullptr, 0);
    EXPECT_EQ(Digest(hash), "A9993E364706816ABA3E25717850C26C9CD0D89D");

    hash.Reset();
    EXPECT_EQ(Digest(hash), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
    Feed(hash, "ab");
    EXPECT_EQ(Digest(hash), ofAb);
}

TEST(Sha1HashAlgorithm, BadArgumentsAreInternalErrors)
{
    CSha1HashAlgorithm hash;
    const unsigned char byte = 0;
    EXPECT_THROW(hash.Update(&byte, -1), BObj::CInternalError);
    EXPECT_THROW(hash.Update(nullptr, 1), BObj::CInternalError);
    // The refused calls must leave no trace: this is still the digest of the empty message.
    EXPECT_EQ(Digest(hash), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
}

namespace {

// The message padded as the standard gives it: 0x80, zeros up to 56 bytes
// modulo 64, then the length in bits as 64 bits big-endian.
std::string Padded(const std::string& message)
{
    std::string padded = message + '\x80';
    // "abc" takes 4 bytes with the 0x80, is filled up to 56 and ends as one block. A 64-byte
    // message has 65 by then, is filled up to 120 and ends as two.
    while(padded.size() % 64 != 56) {
        padded += '\0';
    }
    const BObj::UINT64 bits = static_cast<BObj::UINT64>(message.size()) * 8;
    for(int i = 0; i < 8; i++) {
        // Highest byte first: "abc" has 24 bits, so seven zero bytes and then 0x18.
        padded += static_cast<char>(bits >> (56 - 8 * i));
    }
    return padded;
}

using TCompress = void (*)(BObj::DWORD*, const unsigned char*, std::size_t);

// The digest of the message by one block function, fed `perCall` blocks at a time.
std::string DigestBy(TCompress compress, const std::string& message, std::size_t perCall)
{
    const std::string padded = Padded(message);
    BObj::DWORD state[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    const auto* bytes = reinterpret_cast<const unsigned char*>(padded.data());
    const std::size_t blocks = padded.size() / 64;
    for(std::size_t at = 0; at < blocks; at += perCall) {
        // The last call takes what is left. A million bytes pad to 15626 blocks, so at 5 a call
        // there are 3125 full calls and one of a single block.
        compress(state, bytes + 64 * at, std::min(perCall, blocks - at));
    }
    unsigned char digest[CSha1HashAlgorithm::HashSize];
    for(int i = 0; i < 5; i++) {
        for(int b = 0; b < 4; b++) {
            // Each word goes out highest byte first: 0x67452301 would give 67 45 23 01.
            digest[4 * i + b] = static_cast<unsigned char>(state[i] >> (24 - 8 * b));
        }
    }
    return Hex(digest);
}

} // namespace

// Each block function on its own gives the standard's digests, one block
// per call or many.
TEST(Sha1HashAlgorithm, BothBlockFunctionsGiveTheStandardDigests)
{
    std::vector<std::pair<const char*, TCompress>> functions{{"portable", Zentrope::Sha1CompressPortable}};
    // The second function runs only where the processor has these instructions; elsewhere the
    // portable one is tested alone.
    if(Zentrope::Sha1HasShaInstructions()) {
        functions.emplace_back("SHA instructions", Zentrope::Sha1CompressWithShaInstructions);
    }
    const struct {
        std::string message;
        const char* digest;
    } vectors[] = {
        {"", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
        {"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {TwoBlockMessage, "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
        {std::string(1000000, 'a'), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
        {std::string(64, 'x'), "BB2FA3EE7AFB9F54C6DFB5D021F14B1FFE40C163"},
    };
    for(const auto& [name, compress] : functions) {
        for(const auto& vector : vectors) {
            for(const std::size_t perCall : {std::size_t(1), std::size_t(5), std::size_t(1) << 20}) {
                SCOPED_TRACE(testing::Message()
                             << name << ", " << vector.message.substr(0, 20) << ", " << perCall << " blocks a call");
                EXPECT_EQ(DigestBy(compress, vector.message, perCall), vector.digest);
            }
        }
    }
}

// Pieces that leave bytes buffered, then many whole blocks at once, then
// the rest, give the digest of the million 'a's.
TEST(Sha1HashAlgorithm, BufferedBytesBeforeWholeBlocks)
{
    const std::string million(1000000, 'a');
    for(const std::size_t first :
        {std::size_t(0), std::size_t(1), std::size_t(63), std::size_t(64), std::size_t(65), std::size_t(1000)}) {
        SCOPED_TRACE(first);
        CSha1HashAlgorithm hash;
        Feed(hash, million.substr(0, first));
        // 640037 is 10000 blocks and 37 bytes. After a first piece of 63, one byte completes the
        // open block, and 10000 whole blocks and 36 bytes follow.
        Feed(hash, million.substr(first, 640037));
        Feed(hash, million.substr(first + 640037));
        EXPECT_EQ(Digest(hash), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F");
    }
}
