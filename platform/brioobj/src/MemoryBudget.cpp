/*
 * Holds one process-wide limit and checks a job's estimated memory against it, reporting an error
 * if it is higher; nothing is reserved or counted.
 */
#include "brioobj/MemoryBudget.h"
#include <atomic>
#include <string>

namespace BObj {

BOBJ_ERROR(ERR_MEMORY_BUDGET, u"%1 needs about %2 MiB of memory, more than the memory budget of %3 MiB.");

namespace {

std::atomic<std::size_t> budget{DefaultMemoryBudget};

} // namespace

void SetMemoryBudget(std::size_t bytes)
{
    BObjAssert(bytes > 0);
    budget = bytes;
}

std::size_t GetMemoryBudget()
{
    return budget;
}

CUnicodeString MebibytesText(std::size_t bytes)
{
    constexpr std::size_t Mebibyte = std::size_t(1) << 20;
    // Rounds up, so 1 byte shows as 1 and 1048577 bytes as 2. Adding the remainder separately
    // avoids overflow near the largest size.
    const std::size_t mebibytes = bytes / Mebibyte + (bytes % Mebibyte != 0 ? 1 : 0);
    return CUnicodeString(Utf8ToUtf16(std::to_string(mebibytes)));
}

void CheckMemoryBudget(const CUnicodeString& job, std::size_t bytes)
{
    // Read once, so the comparison and the message use the same limit even if another thread
    // changes it.
    const std::size_t limit = GetMemoryBudget();
    if(bytes > limit) {
        GenerateCheck(ERR_MEMORY_BUDGET, job, MebibytesText(bytes), MebibytesText(limit));
    }
}

} // namespace BObj
