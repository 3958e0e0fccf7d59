// The public members of the array core, re-declared inside a derived array
// class so that they are found by plain names in its member definitions.
// Used only by Array.h and FastArray.h.
#define BOBJ_ARRAY_CORE_MEMBERS(Base)                                             \
    using typename Base::TElement;                                                \
    using Base::Size; using Base::GetBufferSize; using Base::IsEmpty;             \
    using Base::GetPtr; using Base::operator[]; using Base::First;                \
    using Base::Last; using Base::begin; using Base::end; using Base::Add;        \
    using Base::InsertAt; using Base::InsertItemsAt; using Base::InsertArrayAt;   \
    using Base::DeleteAt; using Base::DeleteLast; using Base::DeleteAll;          \
    using Base::FreeBuffer; using Base::DestroyElements; using Base::ReleaseRange;\
    using Base::SetSize; using Base::SetBufferSize; using Base::Grow;             \
    using Base::Find; using Base::Has; using Base::CopyTo; using Base::MoveTo;    \
    using Base::Swap
