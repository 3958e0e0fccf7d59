// The frame's static message objects and the module's setup options.
//
// They are built while the module loads (by the core units, after the
// analysis units) and destroyed when it unloads; the texts of the
// identifiers are registered with the foundation layer's message table at
// the same time. Each subsystem defines its own identifiers in its folder.
#pragma once
#include "brioobj/CacheSetup.h"
#include "brioobj/Errors.h"

namespace Zentrope {

// Processor exception translation: one message per exception code.
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_DATATYPE_MISALIGNMENT;
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_BREAKPOINT;
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION;
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_IN_PAGE_ERROR;
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_INVALID_HANDLE;
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_NO_MEMORY;
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_ILLEGAL_INSTRUCTION;
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_ARRAY_BOUNDS_EXCEEDED;
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_FLT_DENORMAL_OPERAND;
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_FLT_DIVIDE_BY_ZERO;
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_FLT_INEXACT_RESULT;
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_FLT_INVALID_OPERATION;
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_FLT_OVERFLOW;
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_FLT_STACK_CHECK;
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_FLT_UNDERFLOW;
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_INT_DIVIDE_BY_ZERO;
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_INT_OVERFLOW;
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_PRIV_INSTRUCTION;
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_STACK_OVERFLOW;
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_FLOAT_MULTIPLE_TRAPS;
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_FLOAT_MULTIPLE_FAULTS;
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_MICROSOFT_CPP;
// Any other code; %1 is the code ("0x%08X").
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_GENERIC_DESCRIPTION;
// %1 is the exception address.
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_GENERIC_ADDRESS;
// The heading of the parameter list.
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_GENERIC_PARAMS;
// %1 the exception address, %2 the inaccessible address, %3 the kind's text.
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION_WITH_PARAMS;
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION_READ_FAULT;
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION_WRITE_FAULT;
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION_EXECUTE_FAULT;
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION_OTHER_FAULT;
// %1 the exception address, %2 the address of the failed page access, %3 the status.
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_IN_PAGE_ERROR_WITH_PARAMS;
extern const BObj::CMessage MSG_ZR_SEH_EXCEPTION_EXCEPTION_WITH_STACK;

} // namespace Zentrope

namespace Image {

// The section of the module's setup options.
extern const BObj::CUnicodeString AnalysisSetupSection;
// The setup options; no operation of the module reads them.
extern const BObj::CCacheSetup<bool> AreLogsEnabledSetup;
extern const BObj::CCacheSetup<bool> DisableGeometricVerificationSetup;
extern const BObj::CCacheSetup<bool> DisableStopListWhileBuildingTarfIndexSetup;
extern const BObj::CCacheSetup<bool> EnableHashTableVerificationSetup;
extern const BObj::CCacheSetup<int> StopListSizeBlobPtWhileMatchingTarfsSetup;
extern const BObj::CCacheSetup<int> StopListSizeCornerPtWhileMatchingTarfsSetup;

} // namespace Image
