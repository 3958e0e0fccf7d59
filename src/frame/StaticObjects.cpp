#include <frame/StaticObjects.h>

#define FRAME_MESSAGE(identifier) const BObj::CMessage identifier(#identifier)
#define FRAME_ERROR(identifier) const BObj::CError identifier(#identifier)

namespace {

// The texts of the module's identifiers; "%1" to "%3" stand for parameters.
const BObj::CMessageTextsRegistration messageTexts{
    {"MSG_ZR_SEH_EXCEPTION_DATATYPE_MISALIGNMENT", u"Misaligned data access"},
    {"MSG_ZR_SEH_EXCEPTION_BREAKPOINT", u"Breakpoint"},
    {"MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION", u"Access violation"},
    {"MSG_ZR_SEH_EXCEPTION_IN_PAGE_ERROR", u"In-page error"},
    {"MSG_ZR_SEH_EXCEPTION_INVALID_HANDLE", u"Invalid handle"},
    {"MSG_ZR_SEH_EXCEPTION_NO_MEMORY", u"Not enough memory"},
    {"MSG_ZR_SEH_EXCEPTION_ILLEGAL_INSTRUCTION", u"Illegal instruction"},
    {"MSG_ZR_SEH_EXCEPTION_ARRAY_BOUNDS_EXCEEDED", u"Array bounds exceeded"},
    {"MSG_ZR_SEH_EXCEPTION_FLT_DENORMAL_OPERAND", u"Floating-point denormal operand"},
    {"MSG_ZR_SEH_EXCEPTION_FLT_DIVIDE_BY_ZERO", u"Floating-point division by zero"},
    {"MSG_ZR_SEH_EXCEPTION_FLT_INEXACT_RESULT", u"Floating-point inexact result"},
    {"MSG_ZR_SEH_EXCEPTION_FLT_INVALID_OPERATION", u"Floating-point invalid operation"},
    {"MSG_ZR_SEH_EXCEPTION_FLT_OVERFLOW", u"Floating-point overflow"},
    {"MSG_ZR_SEH_EXCEPTION_FLT_STACK_CHECK", u"Floating-point stack check"},
    {"MSG_ZR_SEH_EXCEPTION_FLT_UNDERFLOW", u"Floating-point underflow"},
    {"MSG_ZR_SEH_EXCEPTION_INT_DIVIDE_BY_ZERO", u"Integer division by zero"},
    {"MSG_ZR_SEH_EXCEPTION_INT_OVERFLOW", u"Integer overflow"},
    {"MSG_ZR_SEH_EXCEPTION_PRIV_INSTRUCTION", u"Privileged instruction"},
    {"MSG_ZR_SEH_EXCEPTION_STACK_OVERFLOW", u"Stack overflow"},
    {"MSG_ZR_SEH_EXCEPTION_FLOAT_MULTIPLE_TRAPS", u"Multiple floating-point traps"},
    {"MSG_ZR_SEH_EXCEPTION_FLOAT_MULTIPLE_FAULTS", u"Multiple floating-point faults"},
    {"MSG_ZR_SEH_EXCEPTION_MICROSOFT_CPP", u"C++ exception"},
    {"MSG_ZR_SEH_EXCEPTION_GENERIC_DESCRIPTION", u"Processor exception %1"},
    {"MSG_ZR_SEH_EXCEPTION_GENERIC_ADDRESS", u"Exception address: %1"},
    {"MSG_ZR_SEH_EXCEPTION_GENERIC_PARAMS", u"Exception parameters:"},
    {"MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION_WITH_PARAMS", u"Access violation at %1: %3 address %2"},
    {"MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION_READ_FAULT", u"read from"},
    {"MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION_WRITE_FAULT", u"write to"},
    {"MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION_EXECUTE_FAULT", u"execution at"},
    {"MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION_OTHER_FAULT", u"access to"},
    {"MSG_ZR_SEH_EXCEPTION_IN_PAGE_ERROR_WITH_PARAMS",
        u"In-page error at %1: the page of address %2 could not be read (status %3)"},
    {"MSG_ZR_SEH_EXCEPTION_EXCEPTION_WITH_STACK", u"Processor exception with call stack"},
    {"BICYCLE_GAN_ERROR_NOISE_DIMENSION_REQUIRED",
        u"The image generator network's settings lack the global parameter \"NoiseDimension\"."},
    {"ERR_IMAGE_BLOBFILLER_WRONG_CONFIGURATION",
        u"The blob filler of the layer '%1' needs \"Coordinate\", \"Scale\" and \"MaxCooridnate\" in \"BlobFillerParams\"."},
    {"ERR_IMAGE_ANALYSIS_STASM_NOT_FOUND", u"The face landmark library is not installed beside the module."},
};

} // namespace

namespace Zentrope {

FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_DATATYPE_MISALIGNMENT);
FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_BREAKPOINT);
FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION);
FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_IN_PAGE_ERROR);
FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_INVALID_HANDLE);
FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_NO_MEMORY);
FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_ILLEGAL_INSTRUCTION);
FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_ARRAY_BOUNDS_EXCEEDED);
FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_FLT_DENORMAL_OPERAND);
FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_FLT_DIVIDE_BY_ZERO);
FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_FLT_INEXACT_RESULT);
FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_FLT_INVALID_OPERATION);
FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_FLT_OVERFLOW);
FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_FLT_STACK_CHECK);
FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_FLT_UNDERFLOW);
FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_INT_DIVIDE_BY_ZERO);
FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_INT_OVERFLOW);
FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_PRIV_INSTRUCTION);
FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_STACK_OVERFLOW);
FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_FLOAT_MULTIPLE_TRAPS);
FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_FLOAT_MULTIPLE_FAULTS);
FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_MICROSOFT_CPP);
FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_GENERIC_DESCRIPTION);
FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_GENERIC_ADDRESS);
FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_GENERIC_PARAMS);
FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION_WITH_PARAMS);
FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION_READ_FAULT);
FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION_WRITE_FAULT);
FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION_EXECUTE_FAULT);
FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION_OTHER_FAULT);
FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_IN_PAGE_ERROR_WITH_PARAMS);
FRAME_MESSAGE(MSG_ZR_SEH_EXCEPTION_EXCEPTION_WITH_STACK);

} // namespace Zentrope

namespace Image {

FRAME_ERROR(BICYCLE_GAN_ERROR_NOISE_DIMENSION_REQUIRED);
FRAME_ERROR(ERR_IMAGE_BLOBFILLER_WRONG_CONFIGURATION);
FRAME_ERROR(ERR_IMAGE_ANALYSIS_STASM_NOT_FOUND);

// The section is built before the options that name it.
const BObj::CUnicodeString AnalysisSetupSection(u"Image\\Analysis");
const BObj::CCacheSetup<bool> AreLogsEnabledSetup(AnalysisSetupSection, u"Logs.AreLogsEnabled", false, 1, 0);
const BObj::CCacheSetup<bool> DisableGeometricVerificationSetup(AnalysisSetupSection,
    u"Duplicates.DisableGeometricVerification", false, 1, 0);
const BObj::CCacheSetup<bool> DisableStopListWhileBuildingTarfIndexSetup(AnalysisSetupSection,
    u"Duplicates.DisableStopListWhileBuildingTarfIndex", false, 1, 0);
const BObj::CCacheSetup<bool> EnableHashTableVerificationSetup(AnalysisSetupSection,
    u"Duplicates.EnableHashTableVerification", false, 1, 0);
const BObj::CCacheSetup<int> StopListSizeBlobPtWhileMatchingTarfsSetup(AnalysisSetupSection,
    u"Duplicates.StopListSizeBlobPtWhileMatchingTarfs", -1, 1, 0);
const BObj::CCacheSetup<int> StopListSizeCornerPtWhileMatchingTarfsSetup(AnalysisSetupSection,
    u"Duplicates.StopListSizeCornerPtWhileMatchingTarfs", -1, 1, 0);

} // namespace Image
