// The library's sort and its comparators, and the prime sizes of hash indexes.
//
// A comparator is a callable `bool(const T& a, const T& b)` that tells whether
// a must come before b (a strict weak order). QuickSort does not keep the
// order of equal elements.
#pragma once
#include "brioobj/Errors.h"
#include "brioobj/Types.h"
#include <algorithm>

namespace BObj {

template<class T>
struct Ascending {
    bool operator()(const T& a, const T& b) const { return a < b; }
};

template<class T>
struct Descending {
    bool operator()(const T& a, const T& b) const { return b < a; }
};

// Orders objects by one of their members.
template<class T, class TMember, TMember T::*Member>
struct AscendingByMember {
    bool operator()(const T& a, const T& b) const { return a.*Member < b.*Member; }
};

template<class T, class TMember, TMember T::*Member>
struct DescendingByMember {
    bool operator()(const T& a, const T& b) const { return b.*Member < a.*Member; }
};

// Orders pointers to objects by one member of the objects.
template<class T, class TMember, TMember T::*Member>
struct AscendingPtrByMember {
    bool operator()(const T* a, const T* b) const { return a->*Member < b->*Member; }
};

template<class T, class TMember, TMember T::*Member>
struct DescendingPtrByMember {
    bool operator()(const T* a, const T* b) const { return b->*Member < a->*Member; }
};

// Sorts `count` elements from `items` by the comparator (ascending by default).
template<class T, class Compare = Ascending<T>>
void QuickSort(T* items, int count, Compare compare = Compare())
{
    BObjAssert(count >= 0 && (count == 0 || items != nullptr));
    std::sort(items, items + count, compare);
}

// Sorts a whole array (CArray, CFastArray).
template<class TArray, class Compare = Ascending<typename TArray::TElement>>
    requires requires(TArray& a) { a.GetPtr(); a.Size(); }
void QuickSort(TArray& array, Compare compare = Compare())
{
    QuickSort(array.GetPtr(), array.Size(), compare);
}

// The smallest prime not below `number` (2 for numbers below 2); the size
// of a hash index for about that many entries.
BOBJ_EXPORT int UpperPrimeNumber(int number);

} // namespace BObj
