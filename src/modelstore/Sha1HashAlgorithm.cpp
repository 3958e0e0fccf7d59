#include "modelstore/Sha1HashAlgorithm.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <bit>
#include <cstring>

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
    BObjAssert(static_cast<UINT64>(size) <= maxLength - length);
    length += static_cast<UINT64>(size);
    while(size > 0) {
        const int step = std::min(size, static_cast<int>(sizeof(block) - buffered));
        std::memcpy(block + buffered, data, static_cast<std::size_t>(step));
        buffered += static_cast<DWORD>(step);
        data += step;
        size -= step;
        if(buffered == sizeof(block)) {
            compress(state, block);
            buffered = 0;
        }
    }
}

void CSha1HashAlgorithm::GetHash(BObj::CArray<unsigned char>& digest) const
{
    digest.SetSize(HashSize);
    GetHash(digest.GetPtr());
}

void CSha1HashAlgorithm::GetHash(unsigned char* digest) const
{
    BObjAssert(digest != nullptr);
    DWORD words[5];
    std::copy(std::begin(state), std::end(state), words);
    unsigned char tail[64];
    std::memcpy(tail, block, buffered);
    DWORD used = buffered;
    tail[used++] = 0x80;
    if(used > 56) {
        std::memset(tail + used, 0, sizeof(tail) - used);
        compress(words, tail);
        used = 0;
    }
    std::memset(tail + used, 0, 56 - used);
    const UINT64 bits = length * 8;
    for(int i = 0; i < 8; i++) {
        tail[56 + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    }
    compress(words, tail);
    for(int i = 0; i < 5; i++) {
        for(int b = 0; b < 4; b++) {
            digest[4 * i + b] = static_cast<unsigned char>(words[i] >> (24 - 8 * b));
        }
    }
}

void CSha1HashAlgorithm::compress(DWORD* words, const unsigned char* chunk)
{
    DWORD w[80];
    for(int t = 0; t < 16; t++) {
        w[t] = DWORD(chunk[4 * t]) << 24 | DWORD(chunk[4 * t + 1]) << 16 | DWORD(chunk[4 * t + 2]) << 8
            | DWORD(chunk[4 * t + 3]);
    }
    for(int t = 16; t < 80; t++) {
        w[t] = std::rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    }
    DWORD a = words[0], b = words[1], c = words[2], d = words[3], e = words[4];
    for(int t = 0; t < 80; t++) {
        DWORD f;
        DWORD k;
        if(t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if(t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if(t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const DWORD next = std::rotl(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = next;
    }
    words[0] += a;
    words[1] += b;
    words[2] += c;
    words[3] += d;
    words[4] += e;
}

} // namespace Zentrope
