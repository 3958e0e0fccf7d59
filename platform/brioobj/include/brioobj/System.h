// Services of the running system: processors, address text, user messages
// and the debug break routine.
#pragma once
#include "brioobj/UnicodeString.h"
#include <source_location>

namespace BObj {

// The number of logical processors this process may run on (at least 1).
BOBJ_EXPORT int GetLogicalProcessorsCount();

// An address as text: "0x" and the value in upper-case hexadecimal, padded
// with zeros to two digits per byte of a pointer ("0x00007F3A12C0B010").
BOBJ_EXPORT CUnicodeString UnicodeFormatAddress(const void* address);

// Message box styles and answers.
constexpr unsigned MB_OK = 0;
constexpr int IDOK = 1;
// Shows a message to the user. There is no user interface here: the caption
// and the text are written through Trace, and the answer is always IDOK,
// whatever the style.
BOBJ_EXPORT int MessageBoxW(const CUnicodeString& text, const CUnicodeString& caption = {}, unsigned style = MB_OK);

// Reports a failure that the caller swallows and goes on from: writes a
// trace line naming the caller's source and line. Never throws.
BOBJ_EXPORT void BrioBreakPoint(std::source_location where = std::source_location::current()) noexcept;

} // namespace BObj
