// Parameter grids of the cross-validation search: `count` values from
// `start`, each the previous one with the step applied in the value type
// (added for a linear grid, multiplied for a logarithmic one).
#pragma once
#include "brioobj/Errors.h"
#include <vector>

namespace Image {

template<class T>
class CBaseSpaceIterator {
public:
    CBaseSpaceIterator(T start, T step, int count) : start(start), current(start), step(step), count(count)
    {
        BObjAssert(count >= 1);
    }
    virtual ~CBaseSpaceIterator() = default;

    void Reset()
    {
        current = start;
        index = 0;
    }
    // The next value; internal error past the last one.
    T GetNext()
    {
        BObjAssert(index < count);
        const T value = current;
        ++index;
        Step(step, current);
        return value;
    }
    // All values of the grid from its start (the grid is reset first).
    std::vector<T> GetValues()
    {
        Reset();
        std::vector<T> values;
        while(index < count) {
            values.push_back(GetNext());
        }
        return values;
    }

protected:
    virtual void Step(T stepValue, T& value) const = 0;

private:
    T start;
    T current;
    T step;
    int count;
    int index = 0;
};

template<class T>
class CLinearSpaceIterator : public CBaseSpaceIterator<T> {
public:
    using CBaseSpaceIterator<T>::CBaseSpaceIterator;

protected:
    void Step(T stepValue, T& value) const override { value += stepValue; }
};

template<class T>
class CLogSpaceIterator : public CBaseSpaceIterator<T> {
public:
    using CBaseSpaceIterator<T>::CBaseSpaceIterator;

protected:
    void Step(T stepValue, T& value) const override { value *= stepValue; }
};

} // namespace Image
