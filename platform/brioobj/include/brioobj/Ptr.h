// CPtr: the intrusive reference-counted pointer that holds every object.
#pragma once
#include "brioobj/Object.h"
#include <type_traits>
#include <utility>

namespace BObj {

template<class T>
class CPtr {
public:
    CPtr() noexcept = default;
    CPtr(std::nullptr_t) noexcept {}
    CPtr(T* object) noexcept : ptr(object) { if(ptr) ptr->AddRef(); }
    CPtr(const CPtr& other) noexcept : CPtr(other.ptr) {}
    CPtr(CPtr&& other) noexcept : ptr(std::exchange(other.ptr, nullptr)) {}
    template<class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    CPtr(const CPtr<U>& other) noexcept : CPtr(static_cast<T*>(other.Ptr())) {}
    ~CPtr() { Release(); }

    CPtr& operator=(const CPtr& other) noexcept { CPtr(other).Swap(*this); return *this; }
    CPtr& operator=(CPtr&& other) noexcept { CPtr(std::move(other)).Swap(*this); return *this; }
    CPtr& operator=(T* object) noexcept { CPtr(object).Swap(*this); return *this; }
    CPtr& operator=(std::nullptr_t) noexcept { Release(); return *this; }

    // Drops the reference (destroying the object when it was the last) and
    // leaves the pointer empty.
    void Release() noexcept { if(T* p = std::exchange(ptr, nullptr)) p->Release(); }
    void Swap(CPtr& other) noexcept { std::swap(ptr, other.ptr); }

    T* Ptr() const noexcept { return ptr; }
    bool IsNull() const noexcept { return ptr == nullptr; }
    explicit operator bool() const noexcept { return ptr != nullptr; }

    // Dereferencing an empty pointer is an internal error (source "Object").
    T* operator->() const { if(!ptr) GenerateInternalError("Object", __LINE__); return ptr; }
    T& operator*() const { if(!ptr) GenerateInternalError("Object", __LINE__); return *ptr; }

    template<class U> friend bool operator==(const CPtr& a, const CPtr<U>& b) noexcept { return a.Ptr() == b.Ptr(); }
    friend bool operator==(const CPtr& a, const T* b) noexcept { return a.ptr == b; }
    friend bool operator==(const CPtr& a, std::nullptr_t) noexcept { return a.ptr == nullptr; }

private:
    T* ptr = nullptr;
};

// The checked cast of a pointer to another interface: null stays null, a
// failed cast of a non-null object is an internal error naming the caller.
template<class T, class U>
CPtr<T> CheckedCast(const CPtr<U>& object, std::source_location where = std::source_location::current())
{
    if(object.IsNull()) {
        return nullptr;
    }
    T* cast = dynamic_cast<T*>(object.Ptr());
    if(cast == nullptr) {
        GenerateInternalError(where.file_name(), static_cast<int>(where.line()));
    }
    return CPtr<T>(cast);
}

} // namespace BObj
