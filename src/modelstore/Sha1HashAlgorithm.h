// Incremental hashing: the abstract algorithm and SHA-1 (FIPS 180-4).
#pragma once
#include "brioobj/Array.h"
#include "brioobj/Types.h"
#include <cstddef>

namespace Zentrope {

// The SHA-1 compression of whole 64-byte blocks into the five state words:
// the portable form, and the one that uses the processor's SHA instructions
// (x86-64 only; callable only where Sha1HasShaInstructions() says so). Both
// give the same state; Update uses the faster where it can.
void Sha1CompressPortable(BObj::DWORD* state, const unsigned char* blocks, std::size_t count);
void Sha1CompressWithShaInstructions(BObj::DWORD* state, const unsigned char* blocks, std::size_t count);
bool Sha1HasShaInstructions();

class CHashAlgorithm {
public:
    virtual ~CHashAlgorithm() = default;
    // Feeds `size` bytes; a negative size, or a null buffer with a positive
    // size, is an internal error.
    virtual void Update(const unsigned char* data, int size) = 0;
    // The digest of everything fed so far; the algorithm stays as it is, so
    // more data may follow.
    virtual void GetHash(BObj::CArray<unsigned char>& digest) const = 0;
    virtual void Reset() = 0;
};

class CSha1HashAlgorithm : public CHashAlgorithm {
public:
    static constexpr int HashSize = 20;

    CSha1HashAlgorithm() { Reset(); }

    // More than 2^61 - 1 bytes in all is an internal error.
    void Update(const unsigned char* data, int size) override;
    // Sets the array to the 20 digest bytes.
    void GetHash(BObj::CArray<unsigned char>& digest) const override;
    // Writes the 20 digest bytes to `digest`.
    void GetHash(unsigned char* digest) const;
    void Reset() override;

private:
    static constexpr BObj::UINT64 maxLength = (BObj::UINT64(1) << 61) - 1;
    BObj::DWORD state[5];
    unsigned char block[64];
    BObj::DWORD buffered;
    BObj::UINT64 length;

    static void compress(BObj::DWORD* words, const unsigned char* blocks, std::size_t count);
};

} // namespace Zentrope
