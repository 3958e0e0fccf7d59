// Min-heaps of owned elements with their positions reported.
//
// CPointerPriorityQueue keeps pointers to its elements in an array, the
// parent of position i at (i - 1) / 2 and its children at 2i + 1 and 2i + 2;
// the top is an element no other is smaller than (by the comparator, a
// strict order on pointers). The queue owns what it holds: an element still
// in it when the queue is destroyed is destroyed with it, one taken out
// belongs to the caller. Elements of equal keys come out in the order the
// heap's moves below give them, not in the order they went in.
//
// Every time an element is placed at a new position OnIndexChanged reports
// it with that position, and with -1 when it leaves the queue.
// CDeletionPriorityQueue keeps those reports in a map from element to
// position, so that any element can be deleted from the middle of the heap
// in logarithmic time.
#pragma once
#include "brioobj/Errors.h"
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Zentrope {

template<class T, class Compare>
class CPointerPriorityQueue {
public:
    CPointerPriorityQueue() = default;
    CPointerPriorityQueue(const CPointerPriorityQueue&) = delete;
    CPointerPriorityQueue& operator=(const CPointerPriorityQueue&) = delete;
    virtual ~CPointerPriorityQueue()
    {
        for(T* element : elements) {
            delete element;
        }
    }

    int Size() const { return static_cast<int>(elements.size()); }
    bool IsEmpty() const { return elements.empty(); }
    // The element at a position (0 is the top); internal error outside the queue.
    T* GetAt(int index) const
    {
        BObjAssert(index >= 0 && index < Size());
        return elements[static_cast<std::size_t>(index)];
    }
    // Internal error for an empty queue.
    T* Peek() const { return GetAt(0); }

    // Appends the element and moves it up while it is strictly smaller than
    // its parent. A null element is an internal error.
    void Push(std::unique_ptr<T> element)
    {
        BObjAssert(element != nullptr);
        elements.reserve(elements.size() + 1);
        T* added = element.release();
        elements.push_back(added);
        OnIndexChanged(added, Size() - 1);
        siftUp(Size() - 1);
    }

    // Takes the top out: the last element moves to the top and down while a
    // child is strictly smaller (of two children the smaller, the right one
    // of equal keys). Internal error for an empty queue.
    std::unique_ptr<T> Pop()
    {
        BObjAssert(!elements.empty());
        return removeAt(0);
    }

protected:
    // An element placed at `index`, or leaving the queue (-1).
    virtual void OnIndexChanged(const T* /*element*/, int /*index*/) {}

    // The element at `index` taken out: the last element takes its place and
    // moves up, or, when it did not move up, down. Internal error outside the
    // queue.
    std::unique_ptr<T> removeAt(int index)
    {
        BObjAssert(index >= 0 && index < Size());
        std::unique_ptr<T> removed(elements[static_cast<std::size_t>(index)]);
        T* last = elements.back();
        elements.pop_back();
        if(index < Size()) {
            place(index, last);
        }
        OnIndexChanged(removed.get(), -1);
        if(index < Size() && siftUp(index) == index) {
            siftDown(index);
        }
        return removed;
    }

private:
    std::vector<T*> elements;
    Compare compare;

    void place(int index, T* element)
    {
        elements[static_cast<std::size_t>(index)] = element;
        OnIndexChanged(element, index);
    }

    void swap(int a, int b)
    {
        T* atA = elements[static_cast<std::size_t>(a)];
        place(a, elements[static_cast<std::size_t>(b)]);
        place(b, atA);
    }

    // The position the element ends at.
    int siftUp(int index)
    {
        while(index > 0) {
            const int parent = (index - 1) / 2;
            if(!compare(elements[static_cast<std::size_t>(index)], elements[static_cast<std::size_t>(parent)])) {
                break;
            }
            swap(index, parent);
            index = parent;
        }
        return index;
    }

    void siftDown(int index)
    {
        for(;;) {
            const int left = 2 * index + 1;
            if(left >= Size()) {
                return;
            }
            const int right = left + 1;
            int child = left;
            if(right < Size() &&
               !compare(elements[static_cast<std::size_t>(left)], elements[static_cast<std::size_t>(right)])) {
                child = right;
            }
            if(!compare(elements[static_cast<std::size_t>(child)], elements[static_cast<std::size_t>(index)])) {
                return;
            }
            swap(child, index);
            index = child;
        }
    }
};

template<class T, class Compare>
class CDeletionPriorityQueue : public CPointerPriorityQueue<T, Compare> {
public:
    // The element's position, -1 when it is not in the queue.
    int IndexOf(const T* element) const
    {
        const auto found = positions.find(element);
        return found == positions.end() ? -1 : found->second;
    }

    // The element at a position taken out (see removeAt).
    std::unique_ptr<T> RemoveAt(int index) { return this->removeAt(index); }

    // The element taken out from wherever it is; internal error when it is
    // not in the queue.
    std::unique_ptr<T> Delete(const T* element)
    {
        const int index = IndexOf(element);
        BObjAssert(index >= 0 && index < this->Size());
        std::unique_ptr<T> removed = RemoveAt(index);
        BObjAssert(removed.get() == element);
        return removed;
    }

protected:
    void OnIndexChanged(const T* element, int index) override
    {
        if(index == -1) {
            positions.erase(element);
        } else {
            positions[element] = index;
        }
    }

private:
    std::unordered_map<const T*, int> positions;
};

} // namespace Zentrope
