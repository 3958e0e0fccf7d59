// Processor exceptions as foundation-layer exceptions.
//
// A processor fault (an access violation, an integer division by zero, an
// unmasked floating-point exception, ...) is described by an exception
// record and the processor context of the faulting thread. At a guarded
// boundary (SehGuard.h) the fault is translated into CSehException, an
// ordinary BObj::CException whose text names the fault, its address and its
// parameters.
#pragma once
#include "brioobj/Errors.h"
#include <cstdint>

namespace Zentrope {

// Exception codes.
namespace SehCode {
constexpr BObj::DWORD DatatypeMisalignment = 0x80000002;
constexpr BObj::DWORD Breakpoint = 0x80000003;
constexpr BObj::DWORD AccessViolation = 0xC0000005;
constexpr BObj::DWORD InPageError = 0xC0000006;
constexpr BObj::DWORD InvalidHandle = 0xC0000008;
constexpr BObj::DWORD NoMemory = 0xC0000017;
constexpr BObj::DWORD IllegalInstruction = 0xC000001D;
constexpr BObj::DWORD ArrayBoundsExceeded = 0xC000008C;
constexpr BObj::DWORD FltDenormalOperand = 0xC000008D;
constexpr BObj::DWORD FltDivideByZero = 0xC000008E;
constexpr BObj::DWORD FltInexactResult = 0xC000008F;
constexpr BObj::DWORD FltInvalidOperation = 0xC0000090;
constexpr BObj::DWORD FltOverflow = 0xC0000091;
constexpr BObj::DWORD FltStackCheck = 0xC0000092;
constexpr BObj::DWORD FltUnderflow = 0xC0000093;
constexpr BObj::DWORD IntDivideByZero = 0xC0000094;
constexpr BObj::DWORD IntOverflow = 0xC0000095;
constexpr BObj::DWORD PrivInstruction = 0xC0000096;
constexpr BObj::DWORD StackOverflow = 0xC00000FD;
constexpr BObj::DWORD FloatMultipleFaults = 0xC00002B4;
constexpr BObj::DWORD FloatMultipleTraps = 0xC00002B5;
// The code of the C++ runtime's own exceptions.
constexpr BObj::DWORD CppException = 0xE06D7363;
} // namespace SehCode

// Access kinds: parameter 0 of an access violation or an in-page error.
namespace SehAccess {
constexpr std::uintptr_t Read = 0;
constexpr std::uintptr_t Write = 1;
constexpr std::uintptr_t Execute = 8;
} // namespace SehAccess

// The record of a processor exception.
struct CSehExceptionRecord {
    static constexpr int MaxParameters = 15;
    BObj::DWORD ExceptionCode = 0;
    BObj::DWORD ExceptionFlags = 0;
    // A chained record: always null in a copy.
    const CSehExceptionRecord* ExceptionRecord = nullptr;
    const void* ExceptionAddress = nullptr;
    BObj::DWORD NumberParameters = 0;
    std::uintptr_t ExceptionInformation[MaxParameters] = {};
};

// Context flags of a context that holds the floating-point state.
constexpr BObj::DWORD SehContextFloatingPoint = 0x100008;

// The processor context of the faulting thread.
struct CSehContext {
    BObj::DWORD ContextFlags = 0;
    // The SSE control and status register (valid with SehContextFloatingPoint).
    BObj::DWORD MxCsr = 0;
    // The general registers as the kernel saved them (x86-64: in the order
    // of the signal context's register set) and the saved floating-point
    // area (FXSAVE layout).
    static constexpr int GeneralRegistersCount = 23;
    std::uint64_t GeneralRegisters[GeneralRegistersCount] = {};
    alignas(16) BObj::BYTE FloatingPointArea[512] = {};
};

struct CSehExceptionPointers {
    const CSehExceptionRecord* ExceptionRecord;
    const CSehContext* ContextRecord;
};

class CSehException : public BObj::CException {
public:
    // Copies the record (without its chained record) and the context.
    explicit CSehException(const CSehExceptionPointers& pointers);

    const CSehExceptionRecord& Record() const { return record; }
    const CSehContext& Context() const { return context; }

    // The fault's name, address and parameters (see the message identifiers
    // MSG_ZR_SEH_EXCEPTION_...).
    BObj::CUnicodeString MessageText() const override;

private:
    CSehExceptionRecord record;
    CSehContext context;
};

// The filter result for an exception that is not translated.
constexpr int SehContinueSearch = 0;

// The filter of a guarded boundary: throws CSehException for the codes of
// the error class (both top bits set) and for misaligned data, clearing the
// floating-point status flags first; returns SehContinueSearch for every
// other code (breakpoints, the C++ runtime's own code, warnings).
int TranslateSehException(const CSehExceptionPointers& pointers);

} // namespace Zentrope
