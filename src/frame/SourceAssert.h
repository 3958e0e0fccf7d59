// Broken preconditions of code whose internal errors are known to their
// callers by a source name other than that of the file they are in.
#pragma once
#include "brioobj/Errors.h"
#include <source_location>

namespace Image {

// Raises an internal error naming the source and the caller's line when the
// condition does not hold.
inline void AssertInSource(bool condition, const char* sourceName,
    std::source_location where = std::source_location::current())
{
    if(!condition) {
        BObj::GenerateInternalError(sourceName, static_cast<int>(where.line()));
    }
}

} // namespace Image
