// printf-style formatting and the trace output.
//
// Formatting rule, both for narrow and for wide formats:
//   %s   in a narrow (char) format takes a const char* (UTF-8);
//        in a wide (char16_t) format takes a const char16_t*;
//   %ls  always takes a const char16_t*;  %hs always takes a const char*;
//   %c   takes an int character code (wide formats: a UTF-16 unit);
//   every other conversion behaves as in C's printf (and its flags, width,
//   precision and length modifiers); a null string argument prints "(null)".
#pragma once
#include "brioobj/String.h"
#include <cstdarg>
#include <functional>

namespace BObj {

BOBJ_EXPORT CUnicodeString Sprintf(const char16_t* format, ...);
BOBJ_EXPORT CString Sprintf(const char* format, ...);
BOBJ_EXPORT CUnicodeString VSprintf(const char16_t* format, va_list args);
BOBJ_EXPORT CString VSprintf(const char* format, va_list args);

// Writes a trace line (always; there are no levels). The default sink writes
// to standard error.
BOBJ_EXPORT void Trace(const char16_t* format, ...);
BOBJ_EXPORT void Trace(const char* format, ...);

using TTraceSink = std::function<void(const CUnicodeString& text)>;
// Replaces the sink (an empty one restores the default); returns the previous one.
BOBJ_EXPORT TTraceSink SetTraceSink(TTraceSink sink);

} // namespace BObj
