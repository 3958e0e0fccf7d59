// CArray: the growable array of the foundation layer (see ArrayCore.h).
// Capacity grows to capacity + max(needed - capacity, max(capacity / 2, 8)),
// at most INT_MAX elements; new elements of SetSize are value-initialised.
#pragma once
#include "brioobj/ArrayCore.h"
#include "brioobj/ArrayMembers.h"

namespace BObj {

class CArchive;

template<class T>
class CArray : public ArrayDetail::CArrayCore<T, 0, 8> {
    using Base = ArrayDetail::CArrayCore<T, 0, 8>;
public:
    CArray() noexcept = default;
    CArray(std::initializer_list<T> items) : Base(items) {}

    BOBJ_ARRAY_CORE_MEMBERS(Base);

    // Stores or loads the array; defined by the archive layer (ArrayArchive.h).
    void Serialize(CArchive& archive);
};

} // namespace BObj
