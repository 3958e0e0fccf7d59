// CFastArray: a growable array whose first N elements live inside the object
// (see ArrayCore.h). Capacity grows to capacity + max(needed - capacity,
// max(capacity / 2, N)), at most INT_MAX; a buffer size of N or less returns
// the elements to the inline part.
#pragma once
#include "brioobj/ArrayCore.h"
#include "brioobj/ArrayMembers.h"

namespace BObj {

class CArchive;

template<class T, int N>
class CFastArray : public ArrayDetail::CArrayCore<T, N, N> {
    static_assert(N >= 1, "a fast array keeps at least one element inline");
    using Base = ArrayDetail::CArrayCore<T, N, N>;
public:
    CFastArray() noexcept = default;
    CFastArray(std::initializer_list<T> items) : Base(items) {}

    BOBJ_ARRAY_CORE_MEMBERS(Base);

    // Stores or loads the array; defined by the archive layer (ArrayArchive.h).
    void Serialize(CArchive& archive);
};

} // namespace BObj
