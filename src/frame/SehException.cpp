#include "frame/SehException.h"
#include "frame/StaticObjects.h"
#include "brioobj/System.h"
#include "brioobj/Trace.h"
#include <cfenv>

namespace Zentrope {

namespace {

struct CCodeMessage {
    BObj::DWORD Code;
    const BObj::CMessage* Message;
};

const CCodeMessage CodeMessages[] = {
    {SehCode::DatatypeMisalignment, &MSG_ZR_SEH_EXCEPTION_DATATYPE_MISALIGNMENT},
    {SehCode::Breakpoint, &MSG_ZR_SEH_EXCEPTION_BREAKPOINT},
    {SehCode::AccessViolation, &MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION},
    {SehCode::InPageError, &MSG_ZR_SEH_EXCEPTION_IN_PAGE_ERROR},
    {SehCode::InvalidHandle, &MSG_ZR_SEH_EXCEPTION_INVALID_HANDLE},
    {SehCode::NoMemory, &MSG_ZR_SEH_EXCEPTION_NO_MEMORY},
    {SehCode::IllegalInstruction, &MSG_ZR_SEH_EXCEPTION_ILLEGAL_INSTRUCTION},
    {SehCode::ArrayBoundsExceeded, &MSG_ZR_SEH_EXCEPTION_ARRAY_BOUNDS_EXCEEDED},
    {SehCode::FltDenormalOperand, &MSG_ZR_SEH_EXCEPTION_FLT_DENORMAL_OPERAND},
    {SehCode::FltDivideByZero, &MSG_ZR_SEH_EXCEPTION_FLT_DIVIDE_BY_ZERO},
    {SehCode::FltInexactResult, &MSG_ZR_SEH_EXCEPTION_FLT_INEXACT_RESULT},
    {SehCode::FltInvalidOperation, &MSG_ZR_SEH_EXCEPTION_FLT_INVALID_OPERATION},
    {SehCode::FltOverflow, &MSG_ZR_SEH_EXCEPTION_FLT_OVERFLOW},
    {SehCode::FltStackCheck, &MSG_ZR_SEH_EXCEPTION_FLT_STACK_CHECK},
    {SehCode::FltUnderflow, &MSG_ZR_SEH_EXCEPTION_FLT_UNDERFLOW},
    {SehCode::IntDivideByZero, &MSG_ZR_SEH_EXCEPTION_INT_DIVIDE_BY_ZERO},
    {SehCode::IntOverflow, &MSG_ZR_SEH_EXCEPTION_INT_OVERFLOW},
    {SehCode::PrivInstruction, &MSG_ZR_SEH_EXCEPTION_PRIV_INSTRUCTION},
    {SehCode::StackOverflow, &MSG_ZR_SEH_EXCEPTION_STACK_OVERFLOW},
    {SehCode::FloatMultipleFaults, &MSG_ZR_SEH_EXCEPTION_FLOAT_MULTIPLE_FAULTS},
    {SehCode::FloatMultipleTraps, &MSG_ZR_SEH_EXCEPTION_FLOAT_MULTIPLE_TRAPS},
    {SehCode::CppException, &MSG_ZR_SEH_EXCEPTION_MICROSOFT_CPP},
};

// MXCSR exception flags, in the order in which they name a fault: invalid
// operation, division by zero, overflow, underflow, denormal, inexact.
struct CFlagCode {
    BObj::DWORD Flag;
    BObj::DWORD Code;
};
constexpr CFlagCode FloatingPointFlagCodes[] = {
    {0x01, SehCode::FltInvalidOperation},
    {0x04, SehCode::FltDivideByZero},
    {0x08, SehCode::FltOverflow},
    {0x10, SehCode::FltUnderflow},
    {0x02, SehCode::FltDenormalOperand},
    {0x20, SehCode::FltInexactResult},
};

constexpr BObj::DWORD ErrorClass = 0xC0000000;

BObj::CUnicodeString CodeName(BObj::DWORD code)
{
    for(const CCodeMessage& entry : CodeMessages) {
        if(entry.Code == code) {
            return entry.Message->UnicodeStr();
        }
    }
    return BObj::SubstParam(MSG_ZR_SEH_EXCEPTION_GENERIC_DESCRIPTION.UnicodeStr(), 1,
        BObj::Sprintf(u"0x%08X", static_cast<unsigned>(code)));
}

BObj::CUnicodeString FormatAddress(std::uintptr_t address)
{
    return BObj::UnicodeFormatAddress(reinterpret_cast<const void*>(address));
}

BObj::CUnicodeString FormatMessage(const BObj::CMessage& message, const BObj::CUnicodeString& p1,
    const BObj::CUnicodeString& p2, const BObj::CUnicodeString& p3)
{
    BObj::CUnicodeString text = message.UnicodeStr();
    text = BObj::SubstParam(text, 1, p1);
    text = BObj::SubstParam(text, 2, p2);
    return BObj::SubstParam(text, 3, p3);
}

const BObj::CMessage& AccessKindMessage(std::uintptr_t kind)
{
    switch(kind) {
    case SehAccess::Read:
        return MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION_READ_FAULT;
    case SehAccess::Write:
        return MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION_WRITE_FAULT;
    case SehAccess::Execute:
        return MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION_EXECUTE_FAULT;
    default:
        return MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION_OTHER_FAULT;
    }
}

// Multiple floating-point faults or traps: the first raised and unmasked
// flag of the saved MXCSR names the fault.
void ResolveFloatingPointCode(CSehExceptionRecord& record, const CSehContext& context)
{
    if(record.ExceptionCode != SehCode::FloatMultipleFaults && record.ExceptionCode != SehCode::FloatMultipleTraps) {
        return;
    }
    if((context.ContextFlags & SehContextFloatingPoint) != SehContextFloatingPoint) {
        return;
    }
    const BObj::DWORD mxcsr = context.MxCsr;
    const BObj::DWORD flags = mxcsr & ~(mxcsr >> 7) & 0x3F;
    if(flags == 0) {
        return;
    }
    for(const CFlagCode& entry : FloatingPointFlagCodes) {
        if((flags & entry.Flag) != 0) {
            record.ExceptionCode = entry.Code;
            record.NumberParameters = 0;
            return;
        }
    }
    BObj::GenerateInternalError(__FILE__, __LINE__);
}

} // namespace

CSehException::CSehException(const CSehExceptionPointers& pointers)
{
    if(pointers.ExceptionRecord != nullptr) {
        record = *pointers.ExceptionRecord;
        record.ExceptionRecord = nullptr;
        if(record.NumberParameters > static_cast<BObj::DWORD>(CSehExceptionRecord::MaxParameters)) {
            record.NumberParameters = CSehExceptionRecord::MaxParameters;
        }
    }
    if(pointers.ContextRecord != nullptr) {
        context = *pointers.ContextRecord;
    }
}

BObj::CUnicodeString CSehException::MessageText() const
{
    CSehExceptionRecord r = record;
    ResolveFloatingPointCode(r, context);
    const BObj::CUnicodeString address = FormatAddress(reinterpret_cast<std::uintptr_t>(r.ExceptionAddress));
    if(r.ExceptionCode == SehCode::AccessViolation && r.NumberParameters == 2) {
        return FormatMessage(MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION_WITH_PARAMS, address,
            FormatAddress(r.ExceptionInformation[1]), AccessKindMessage(r.ExceptionInformation[0]).UnicodeStr());
    }
    if(r.ExceptionCode == SehCode::InPageError && r.NumberParameters == 3) {
        return FormatMessage(MSG_ZR_SEH_EXCEPTION_IN_PAGE_ERROR_WITH_PARAMS, address,
            FormatAddress(r.ExceptionInformation[1]),
            BObj::Sprintf(u"0x%08X", static_cast<unsigned>(r.ExceptionInformation[2])));
    }
    BObj::CUnicodeString text = CodeName(r.ExceptionCode);
    text += u"\r\n";
    text += BObj::SubstParam(MSG_ZR_SEH_EXCEPTION_GENERIC_ADDRESS.UnicodeStr(), 1, address);
    if(r.NumberParameters > 0) {
        text += u"\r\n";
        text += MSG_ZR_SEH_EXCEPTION_GENERIC_PARAMS.UnicodeStr();
        for(BObj::DWORD i = 0; i < r.NumberParameters; i++) {
            text += u"\r\n\t";
            text += FormatAddress(r.ExceptionInformation[i]);
        }
    }
    return text;
}

int TranslateSehException(const CSehExceptionPointers& pointers)
{
    BObjAssert(pointers.ExceptionRecord != nullptr);
    const BObj::DWORD code = pointers.ExceptionRecord->ExceptionCode;
    if(code == SehCode::CppException || code == SehCode::Breakpoint) {
        return SehContinueSearch;
    }
    if((code & ErrorClass) != ErrorClass && code != SehCode::DatatypeMisalignment) {
        return SehContinueSearch;
    }
    std::feclearexcept(FE_ALL_EXCEPT);
    throw CSehException(pointers);
}

} // namespace Zentrope
