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

} // namespace Zentrope::IntegerArithmetic
