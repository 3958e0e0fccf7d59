// Basic fixed-width types used across the foundation layer.
#pragma once
#include <cstddef>
#include <cstdint>

namespace BObj {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT64 = std::uint64_t;
using INT64 = std::int64_t;

// Opaque module handle: the address of a symbol inside the module, or the
// dlopen handle; compared only for identity.
using HINSTANCE = void*;

// The version of this foundation layer; modules refuse to load with any other.
constexpr int BrioObjectsVersion = 12014;

} // namespace BObj

// The export marker and visibility helpers.
#define BOBJ_EXPORT __attribute__((visibility("default")))
#define BOBJ_HIDDEN __attribute__((visibility("hidden")))
