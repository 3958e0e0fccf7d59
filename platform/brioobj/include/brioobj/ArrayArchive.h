// The stored form of the growable arrays (CArray and CFastArray alike): the count as a 4-byte value, then
// each item in its own stored form. Included by Archive.h.
#pragma once
#include "brioobj/Archive.h"
#include "brioobj/Array.h"
#include "brioobj/FastArray.h"
#include <type_traits>
#include <utility>

namespace BObj {

namespace ArchiveDetail {

// The fewest bytes one stored item takes: its size for numbers, one byte for
// anything else (every stored form of the archive takes at least one).
template<class T>
constexpr int MinimumStoredBytes()
{
    if constexpr(std::is_arithmetic_v<T>) {
        return static_cast<int>(sizeof(T));
    } else {
        return 1;
    }
}

template<class TArray>
void StoreArray(const TArray& array, CArchive& archive)
{
    archive << array.Size();
    for(const auto& item : array) {
        archive << item;
    }
}

// Loading empties the array first. A negative count, or one larger than the
// rest of the archive could hold, is bad data and leaves the array empty; so
// does any failure while the items are read. The array grows in steps while
// items arrive, so a stream of unknown length cannot make it allocate
// far beyond what it really holds.
template<class TArray>
void LoadArray(TArray& array, CArchive& archive)
{
    using T = typename TArray::TElement;
    constexpr int step = 1 << 16;
    array.DeleteAll();
    int count = 0;
    archive >> count;
    archive.CheckStoredCount(count, MinimumStoredBytes<T>());
    try {
        for(int done = 0; done < count;) {
            const int next = count - done > step ? done + step : count;
            array.SetSize(next);
            for(; done < next; ++done) {
                archive >> array[done];
            }
        }
    } catch(...) {
        array.DeleteAll();
        throw;
    }
}

} // namespace ArchiveDetail

template<class T>
void CArray<T>::Serialize(CArchive& archive)
{
    if(archive.IsStoring()) {
        ArchiveDetail::StoreArray(*this, archive);
    } else {
        ArchiveDetail::LoadArray(*this, archive);
    }
}

template<class T>
CArchive& operator<<(CArchive& archive, const CArray<T>& array)
{
    ArchiveDetail::StoreArray(array, archive);
    return archive;
}

template<class T>
CArchive& operator>>(CArchive& archive, CArray<T>& array)
{
    ArchiveDetail::LoadArray(array, archive);
    return archive;
}

template<class T, int N>
void CFastArray<T, N>::Serialize(CArchive& archive)
{
    if(archive.IsStoring()) {
        ArchiveDetail::StoreArray(*this, archive);
    } else {
        ArchiveDetail::LoadArray(*this, archive);
    }
}

template<class T, int N>
CArchive& operator<<(CArchive& archive, const CFastArray<T, N>& array)
{
    ArchiveDetail::StoreArray(array, archive);
    return archive;
}

template<class T, int N>
CArchive& operator>>(CArchive& archive, CFastArray<T, N>& array)
{
    ArchiveDetail::LoadArray(array, archive);
    return archive;
}

} // namespace BObj
