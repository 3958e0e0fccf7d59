/*
 * Defines the message objects for processor exceptions and the setup options of image analysis.
 * Some messages are fixed texts, others are templates whose numbered places take an address, a
 * code, a status or another short message. A placeholder number ties a text to the argument order
 * of its callers, so a text may be reworded or its places reordered, but not renumbered. The
 * options share one section string and differ in name, type and default.
 */
#include "frame/StaticObjects.h"

namespace Zentrope {

// "%1" to "%3" in a text stand for parameters.
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_DATATYPE_MISALIGNMENT, u"Misaligned data access");
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_BREAKPOINT, u"Breakpoint");
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION, u"Access violation");
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_IN_PAGE_ERROR, u"In-page error");
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_INVALID_HANDLE, u"Invalid handle");
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_NO_MEMORY, u"Not enough memory");
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_ILLEGAL_INSTRUCTION, u"Illegal instruction");
// CallWithSehTranslation can lead to the code of this name from a SIGFPE as well:
// FloatingPointCode maps FPE_FLTSUB to it.
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_ARRAY_BOUNDS_EXCEEDED, u"Array bounds exceeded");
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_FLT_DENORMAL_OPERAND, u"Floating-point denormal operand");
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_FLT_DIVIDE_BY_ZERO, u"Floating-point division by zero");
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_FLT_INEXACT_RESULT, u"Floating-point inexact result");
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_FLT_INVALID_OPERATION, u"Floating-point invalid operation");
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_FLT_OVERFLOW, u"Floating-point overflow");
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_FLT_STACK_CHECK, u"Floating-point stack check");
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_FLT_UNDERFLOW, u"Floating-point underflow");
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_INT_DIVIDE_BY_ZERO, u"Integer division by zero");
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_INT_OVERFLOW, u"Integer overflow");
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_PRIV_INSTRUCTION, u"Privileged instruction");
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_STACK_OVERFLOW, u"Stack overflow");
// FloatingPointCode uses the code of this name for a SIGFPE cause it does not list.
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_FLOAT_MULTIPLE_TRAPS, u"Multiple floating-point traps");
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_FLOAT_MULTIPLE_FAULTS, u"Multiple floating-point faults");
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_MICROSOFT_CPP, u"C++ exception");
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_GENERIC_DESCRIPTION, u"Processor exception %1");
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_GENERIC_ADDRESS, u"Exception address: %1");
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_GENERIC_PARAMS, u"Exception parameters:");
// The places are not in numeric order: with 0x4010 as %1, 0x20 as %2 and the read text as %3 this
// gives "Access violation at 0x4010: read from address 0x20".
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION_WITH_PARAMS, u"Access violation at %1: %3 address %2");
// This and the next three texts are fragments for %3 above, worded to stand directly before
// "address".
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION_READ_FAULT, u"read from");
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION_WRITE_FAULT, u"write to");
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION_EXECUTE_FAULT, u"execution at");
// Makes no claim about the kind of access, as needed where AccessKind can only return
// UnknownAccess.
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION_OTHER_FAULT, u"access to");
// DescribeSignal records the access kind, the address and the status for this fault; the text has
// places for the last two only, after the exception address.
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_IN_PAGE_ERROR_WITH_PARAMS,
    u"In-page error at %1: the page of address %2 could not be read (status %3)");
BOBJ_MESSAGE(MSG_ZR_SEH_EXCEPTION_EXCEPTION_WITH_STACK, u"Processor exception with call stack");

} // namespace Zentrope

namespace Image {

// The section is built before the options that name it.
const BObj::CUnicodeString AnalysisSetupSection(u"Image\\Analysis");
// The third argument is the default, so this switch reads as off until a value is stored.
const BObj::CCacheSetup<bool> AreLogsEnabledSetup(AnalysisSetupSection, u"Logs.AreLogsEnabled", false, 1, 0);
const BObj::CCacheSetup<bool> DisableGeometricVerificationSetup(AnalysisSetupSection,
    u"Duplicates.DisableGeometricVerification", false, 1, 0);
const BObj::CCacheSetup<bool> DisableStopListWhileBuildingTarfIndexSetup(AnalysisSetupSection,
    u"Duplicates.DisableStopListWhileBuildingTarfIndex", false, 1, 0);
const BObj::CCacheSetup<bool> EnableHashTableVerificationSetup(AnalysisSetupSection,
    u"Duplicates.EnableHashTableVerification", false, 1, 0);
// An unset size reads as -1, which keeps it distinct from a stored 0.
const BObj::CCacheSetup<int> StopListSizeBlobPtWhileMatchingTarfsSetup(AnalysisSetupSection,
    u"Duplicates.StopListSizeBlobPtWhileMatchingTarfs", -1, 1, 0);
const BObj::CCacheSetup<int> StopListSizeCornerPtWhileMatchingTarfsSetup(AnalysisSetupSection,
    u"Duplicates.StopListSizeCornerPtWhileMatchingTarfs", -1, 1, 0);

} // namespace Image
