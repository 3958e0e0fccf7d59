// Integer arithmetic of the integer geometry without signed overflow.
//
// The geometry forms coordinate differences (and a few stated terms) in
// 32 bits and products and their sums in 64 bits. These helpers compute in
// unsigned arithmetic and narrow back, so a value beyond the range wraps in
// two's complement instead of being undefined.
#pragma once
#include <cstdint>

namespace Zentrope::IntegerArithmetic {

constexpr int Add32(int a, int b) noexcept
{
    return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr int Sub32(int a, int b) noexcept
{
    return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
constexpr int Mul32(int a, int b) noexcept
{
    return static_cast<int>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
// The product of two 32-bit values is exact in 64 bits.
constexpr std::int64_t Mul64(std::int64_t a, std::int64_t b) noexcept
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}
constexpr std::int64_t Add64(std::int64_t a, std::int64_t b) noexcept
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
constexpr std::int64_t Sub64(std::int64_t a, std::int64_t b) noexcept
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
// The cross product u x v of two integer vectors, 64-bit products and sum.
constexpr std::int64_t Cross64(int ux, int uy, int vx, int vy) noexcept
{
    return Sub64(Mul64(ux, vy), Mul64(uy, vx));
}
constexpr std::int64_t Dot64(int ux, int uy, int vx, int vy) noexcept
{
    return Add64(Mul64(ux, vx), Mul64(uy, vy));
}

// Exact arithmetic for terms that 64 bits cannot hold: differences of 32-bit
// coordinates need 33 bits, their products 66.
__extension__ using Int128 = __int128;
__extension__ using UInt128 = unsigned __int128;

// The exact cross product u x v of vectors with components of up to 63 bits.
constexpr Int128 Cross128(std::int64_t ux, std::int64_t uy, std::int64_t vx, std::int64_t vy) noexcept
{
    return static_cast<Int128>(ux) * vy - static_cast<Int128>(uy) * vx;
}
constexpr Int128 Dot128(std::int64_t ux, std::int64_t uy, std::int64_t vx, std::int64_t vy) noexcept
{
    return static_cast<Int128>(ux) * vx + static_cast<Int128>(uy) * vy;
}
// The exact difference of two 32-bit values.
constexpr std::int64_t Difference64(int a, int b) noexcept
{
    return static_cast<std::int64_t>(a) - b;
}

} // namespace Zentrope::IntegerArithmetic
