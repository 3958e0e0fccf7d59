// Hashing of keys for CMap and CHashTable.
//
// A hash class gives `static int HashKey(const T&)` and `static bool
// IsEqual(const T&, const T&)`; keys equal by IsEqual must hash alike.
// CDefaultHash serves types with a HashKey() member (CUnicodeString,
// CString, ...), integers and enumerations, floating-point values (+0 and -0
// are one key), pointers and CPtr (by address: its low 32 bits) and CPoint
// (x * 33 + y); it compares with ==.
#pragma once
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"
#include "brioobj/Types.h"
#include <bit>
#include <concepts>
#include <cstdint>
#include <type_traits>

namespace BObj {

namespace HashDetail {

template<class T>
struct IsPtr : std::false_type {};
template<class T>
struct IsPtr<CPtr<T>> : std::true_type {};

inline int FoldToInt(UINT64 value) noexcept
{
    return static_cast<int>(static_cast<DWORD>(value ^ (value >> 32)));
}

inline int AddressHash(const void* address) noexcept
{
    return static_cast<int>(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(address)));
}

} // namespace HashDetail

template<class T>
struct CDefaultHash {
    static int HashKey(const T& key)
    {
        if constexpr(requires { { key.HashKey() } -> std::convertible_to<int>; }) {
            return key.HashKey();
        } else if constexpr(std::is_same_v<T, bool>) {
            return key ? 1 : 0;
        } else if constexpr(std::is_integral_v<T> || std::is_enum_v<T>) {
            return HashDetail::FoldToInt(static_cast<UINT64>(key));
        } else if constexpr(std::is_same_v<T, float>) {
            return key == 0.0f ? 0 : static_cast<int>(std::bit_cast<DWORD>(key));
        } else if constexpr(std::is_same_v<T, double>) {
            return key == 0.0 ? 0 : HashDetail::FoldToInt(std::bit_cast<UINT64>(key));
        } else if constexpr(std::is_pointer_v<T>) {
            return HashDetail::AddressHash(key);
        } else if constexpr(HashDetail::IsPtr<T>::value) {
            return HashDetail::AddressHash(key.Ptr());
        } else if constexpr(std::is_same_v<T, CPoint>) {
            return static_cast<int>(static_cast<DWORD>(key.x) * 33u + static_cast<DWORD>(key.y));
        } else {
            static_assert(sizeof(T) == 0, "no default hash for this key type: give a hash class");
            return 0;
        }
    }
    static bool IsEqual(const T& a, const T& b) { return a == b; }
};

} // namespace BObj
