// LSH hash keys of point descriptors: one key of up to 64 bits per hash table,
// for the inverted LSH match index. The implementations draw their randomness
// from a xorshift generator started from 42 at every Initialize, so two
// objects initialised with the same sizes make the same keys in any process.
#pragma once
#include "lsh/InvertedLshMatchIndex.h"
#include "image/Features.h"
#include "brioobj/Array.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include <cstdint>

namespace Image {

// The keys of one descriptor: Keys[t] is the key of table t (only its low
// key-bits bits can be set); Params are those of the object that made them.
struct CLshHashKeys {
    BObj::CArray<uint64_t> Keys;
    BObj::CPtr<IInvertedLshMatchIndexParams> Params;
};

class IDescriptorsHashKeysForLSH : public virtual BObj::IObject {
public:
    // Sets keys.Params to the object's index params and keys.Keys to one key
    // per table; returns the table count. The object must be initialised and
    // the descriptor of its kind and size (internal errors).
    virtual int CalculateHashKeys(const IPointDescriptor& descriptor, CLshHashKeys& keys) const = 0;
    // The parameters an index over these keys is created with (table count,
    // key bits, 0); internal error before initialisation.
    virtual BObj::CPtr<IInvertedLshMatchIndexParams> GetIndexParams() const = 0;
};

} // namespace Image
