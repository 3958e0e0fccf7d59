/*
 * Wraps a few system services: the processor count, the text form of an address, and message boxes
 * and breakpoints that only write to the trace.
 */
#include "brioobj/System.h"
#include "brioobj/Errors.h"
#include "brioobj/Trace.h"
#include <cstdint>
#include <sched.h>
#include <unistd.h>

namespace BObj {

int GetLogicalProcessorsCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask is preferred because it respects pinning: a thread bound to 2 of 16
    // processors gets 2.
    if(::sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if(count > 0) {
            return count;
        }
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

CUnicodeString UnicodeFormatAddress(const void* address)
{
    // Two digits per byte: with 8-byte pointers, 0x1F becomes 0x000000000000001F.
    return Sprintf(u"0x%0*llX", static_cast<int>(2 * sizeof(void*)),
        static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
}

int MessageBoxW(const CUnicodeString& text, const CUnicodeString& caption, unsigned)
{
    if(caption.IsEmpty()) {
        Trace(u"%ls", text.Ptr());
    } else {
        Trace(u"%ls: %ls", caption.Ptr(), text.Ptr());
    }
    return IDOK;
}

void BrioBreakPoint(std::source_location where) noexcept
{
    // An exception leaving this noexcept function would terminate the program.
    try {
        Trace("BREAKPOINT: %s, line %d", SourceNameOf(where.file_name()).c_str(), static_cast<int>(where.line()));
    } catch(...) {
    }
}

} // namespace BObj
