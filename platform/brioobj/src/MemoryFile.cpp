/*
 * Implements a file over a block of memory, either its own growing buffer or a caller's bytes
 * opened for reading only. Reads and writes move a shared position that may lie beyond the end,
 * and writes enlarge the buffer through one growth routine. Sizes and positions stay within the
 * int range, and anything beyond it throws.
 */
#include "brioobj/MemoryFile.h"
#include "brioobj/Errors.h"
#include "brioobj/Memory.h"
#include <algorithm>
#include <climits>
#include <cstring>

namespace BObj {

CMemoryFile::CMemoryFile(int growBytes_) : growBytes(growBytes_)
{
    BObjAssert(growBytes > 0);
}

// The bytes are borrowed, not copied, and must outlive their use here. Casting away const is
// tolerable only because readOnly blocks every path that writes to or frees them.
CMemoryFile::CMemoryFile(const void* bytes, int size) :
    data(static_cast<BYTE*>(const_cast<void*>(bytes))), length(size), capacity(size), growBytes(1024), readOnly(true)
{
    BObjAssert(size >= 0 && (bytes != nullptr || size == 0));
}

CMemoryFile::~CMemoryFile()
{
    Close();
}

int CMemoryFile::Read(void* buffer, int count)
{
    BObjAssert(count >= 0 && (buffer != nullptr || count == 0));
    // After a seek past the end the difference is negative; it is raised to 0 so the read returns
    // nothing.
    const int available = std::max(length - position, 0);
    const int n = std::min(count, available);
    if(n > 0) {
        std::memcpy(buffer, data + position, static_cast<std::size_t>(n));
        position += n;
    }
    return n;
}

void CMemoryFile::Write(const void* buffer, int count)
{
    BObjAssert(count >= 0 && (buffer != nullptr || count == 0));
    checkWritable();
    if(count == 0) {
        return;
    }
    const INT64 newEnd = static_cast<INT64>(position) + count;
    if(newEnd > INT_MAX) {
        ThrowFileException(FE_DiskFull, fileName);
    }
    reserve(newEnd);
    // Fresh memory holds arbitrary bytes, so the gap left by a seek past the end is cleared. With
    // length 4 and position 10, writing 2 bytes zeroes 4 to 9 and makes the length 12.
    if(position > length) {
        std::memset(data + length, 0, static_cast<std::size_t>(position - length));
    }
    std::memcpy(data + position, buffer, static_cast<std::size_t>(count));
    position = static_cast<int>(newEnd);
    length = std::max(length, position);
}

INT64 CMemoryFile::Seek(INT64 offset, TSeekOrigin origin)
{
    const INT64 base = origin == Begin ? 0 : (origin == Current ? position : length);
    // The first test keeps the sum from overflowing for a huge positive offset, so it must come
    // before the others.
    if((offset > 0 && base > INT_MAX - offset) || base + offset < 0 || base + offset > INT_MAX) {
        ThrowFileException(FE_BadSeek, fileName);
    }
    position = static_cast<int>(base + offset);
    return position;
}

void CMemoryFile::SetLength(int newLength)
{
    BObjAssert(newLength >= 0);
    checkWritable();
    if(newLength > length) {
        reserve(newLength);
        std::memset(data + length, 0, static_cast<std::size_t>(newLength - length));
    }
    length = newLength;
}

void CMemoryFile::Close()
{
    if(!readOnly) {
        doFree(data);
    }
    data = nullptr;
    length = 0;
    capacity = 0;
    position = 0;
    // A closed file is left as an empty one that owns its buffer and can be written again.
    readOnly = false;
}

void CMemoryFile::reserve(INT64 needed)
{
    if(needed <= capacity) {
        return;
    }
    // Growing by half keeps many small writes from copying the data each time. With capacity 4096,
    // a step of 1024 and 4100 bytes needed, the candidates are 4100, 5120 and 6144, and the
    // largest wins.
    const INT64 grown = std::max<INT64>({needed, static_cast<INT64>(capacity) + growBytes,
        static_cast<INT64>(capacity) + capacity / 2});
    const int newCapacity = static_cast<int>(std::min<INT64>(grown, INT_MAX));
    // Allocated before the old block is freed, so a failed allocation leaves the contents
    // untouched.
    BYTE* block = static_cast<BYTE*>(doAlloc(static_cast<std::size_t>(newCapacity)));
    if(length > 0) {
        std::memcpy(block, data, static_cast<std::size_t>(length));
    }
    doFree(data);
    data = block;
    capacity = newCapacity;
}

void CMemoryFile::checkWritable() const
{
    if(readOnly) {
        ThrowFileException(FE_AccessDenied, fileName);
    }
}

} // namespace BObj
