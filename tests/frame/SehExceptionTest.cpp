// The translation of exception records into texts, on synthetic records.
#include "frame/SehException.h"
#include "brioobj/String.h"
#include "brioobj/System.h"
#include <gtest/gtest.h>
#include <cfenv>
#include <string>
#include <vector>

using namespace Zentrope;

namespace {

const void* const FaultAddress = reinterpret_cast<const void*>(0x401000);
const std::string FaultAddressText = "0x0000000000401000";

CSehExceptionRecord Record(BObj::DWORD code, std::vector<std::uintptr_t> parameters = {})
{
    CSehExceptionRecord record;
    record.ExceptionCode = code;
    record.ExceptionAddress = FaultAddress;
    for(const std::uintptr_t parameter : parameters) {
        record.ExceptionInformation[record.NumberParameters++] = parameter;
    }
    return record;
}

std::string TextOf(const CSehExceptionRecord& record, const CSehContext& context = {})
{
    return CSehException({&record, &context}).MessageText().CreateString().Str();
}

CSehContext FloatingPointContext(BObj::DWORD mxcsr)
{
    CSehContext context;
    context.ContextFlags = SehContextFloatingPoint;
    context.MxCsr = mxcsr;
    return context;
}

} // namespace

TEST(SehException, AccessViolationsNameTheKindAndBothAddresses)
{
    struct CCase {
        std::uintptr_t Kind;
        const char* KindText;
    };
    const CCase cases[] = {{0, "read from"}, {1, "write to"}, {8, "execution at"}, {3, "access to"}};
    for(const CCase& c : cases) {
        EXPECT_EQ(TextOf(Record(SehCode::AccessViolation, {c.Kind, 0x1234})),
            "Access violation at " + FaultAddressText + ": " + c.KindText + " address 0x0000000000001234");
    }
}

TEST(SehException, OtherRecordsGetTheNameTheAddressAndTheParameters)
{
    const std::string addressLine = "\r\nException address: " + FaultAddressText;
    struct CCase {
        CSehExceptionRecord Record;
        CSehContext Context;
        std::string Expected;
    };
    const CCase cases[] = {
        // an access violation with another parameter count
        {Record(SehCode::AccessViolation, {1}), {},
            "Access violation" + addressLine + "\r\nException parameters:\r\n\t0x0000000000000001"},
        {Record(SehCode::AccessViolation, {1, 2, 3}), {},
            "Access violation" + addressLine
                + "\r\nException parameters:\r\n\t0x0000000000000001\r\n\t0x0000000000000002\r\n\t0x0000000000000003"},
        {Record(SehCode::IntDivideByZero), {}, "Integer division by zero" + addressLine},
        {Record(SehCode::StackOverflow), {}, "Stack overflow" + addressLine},
        // a code without a message of its own
        {Record(0xC0000001), {}, "Processor exception 0xC0000001" + addressLine},
        // multiple traps: division by zero raised and unmasked, inexact raised but masked
        {Record(SehCode::FloatMultipleTraps, {7, 8}), FloatingPointContext(0x1D80 | 0x04 | 0x20),
            "Floating-point division by zero" + addressLine},
        // invalid operation comes first, denormal before inexact
        {Record(SehCode::FloatMultipleFaults), FloatingPointContext(0x0000 | 0x01 | 0x04), "Floating-point invalid operation" + addressLine},
        {Record(SehCode::FloatMultipleFaults), FloatingPointContext(0x0000 | 0x02 | 0x20), "Floating-point denormal operand" + addressLine},
        // every raised flag masked, or no floating-point state: the record as it is
        {Record(SehCode::FloatMultipleTraps), FloatingPointContext(0x1F80 | 0x3F), "Multiple floating-point traps" + addressLine},
        {Record(SehCode::FloatMultipleTraps, {5}), {},
            "Multiple floating-point traps" + addressLine + "\r\nException parameters:\r\n\t0x0000000000000005"},
    };
    for(const CCase& c : cases) {
        EXPECT_EQ(TextOf(c.Record, c.Context), c.Expected);
    }
}

TEST(SehException, InPageErrorsNameTheAddressesAndTheStatus)
{
    EXPECT_EQ(TextOf(Record(SehCode::InPageError, {0, 0x5000, 0xC000000E})),
        "In-page error at " + FaultAddressText + ": the page of address 0x0000000000005000 could not be read "
        "(status 0xC000000E)");
    EXPECT_EQ(TextOf(Record(SehCode::InPageError, {0, 0x5000})).rfind("In-page error\r\n", 0), 0u);
}

TEST(SehException, TheCopyDropsTheChainedRecord)
{
    const CSehExceptionRecord inner = Record(SehCode::AccessViolation);
    CSehExceptionRecord outer = Record(SehCode::IntOverflow, {4});
    outer.ExceptionRecord = &inner;
    const CSehException exception({&outer, nullptr});
    EXPECT_EQ(exception.Record().ExceptionRecord, nullptr);
    EXPECT_EQ(exception.Record().ExceptionCode, SehCode::IntOverflow);
    EXPECT_EQ(exception.Record().ExceptionInformation[0], 4u);
}

TEST(SehException, TheFilterTranslatesErrorsAndMisalignmentOnly)
{
    struct CCase {
        BObj::DWORD Code;
        bool IsTranslated;
    };
    const CCase cases[] = {
        {SehCode::AccessViolation, true},
        {SehCode::IntDivideByZero, true},
        {0xC0000001, true},
        {SehCode::DatatypeMisalignment, true},
        {0x80000001, false},
        {SehCode::Breakpoint, false},
        {SehCode::CppException, false},
        {0x40000015, false},
    };
    for(const CCase& c : cases) {
        const CSehExceptionRecord record = Record(c.Code);
        const CSehContext context;
        std::feraiseexcept(FE_INEXACT);
        try {
            EXPECT_EQ(TranslateSehException({&record, &context}), SehContinueSearch);
            EXPECT_FALSE(c.IsTranslated) << std::hex << c.Code;
        } catch(const CSehException& e) {
            EXPECT_TRUE(c.IsTranslated) << std::hex << c.Code;
            EXPECT_EQ(e.Record().ExceptionCode, c.Code);
            // The catcher goes on with clean flags.
            EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
        }
        std::feclearexcept(FE_ALL_EXCEPT);
    }
}
