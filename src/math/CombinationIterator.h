// The k-element combinations of 0 .. n - 1 in lexicographic order.
#pragma once
#include "brioobj/Errors.h"
#include <vector>

namespace Zentrope {

class CCombinationIterator {
public:
    // n < k or k < 0 is an internal error.
    CCombinationIterator(int n, int k) : n(n), k(k)
    {
        BObjAssert(k >= 0 && n >= k);
    }

    // The next combination: first (0, 1, ..., k - 1); then the rightmost
    // position j whose value is below n - k + j is increased and every later
    // position set to its predecessor plus one. False after the last one.
    bool Next(std::vector<int>& combination)
    {
        if(!started) {
            started = true;
            current.resize(static_cast<std::size_t>(k));
            for(int i = 0; i < k; ++i) {
                current[static_cast<std::size_t>(i)] = i;
            }
        } else {
            int j = k - 1;
            while(j >= 0 && current[static_cast<std::size_t>(j)] >= n - k + j) {
                --j;
            }
            if(j < 0) {
                return false;
            }
            ++current[static_cast<std::size_t>(j)];
            for(int i = j + 1; i < k; ++i) {
                current[static_cast<std::size_t>(i)] = current[static_cast<std::size_t>(i - 1)] + 1;
            }
        }
        combination = current;
        return true;
    }

private:
    int n;
    int k;
    bool started = false;
    std::vector<int> current;
};

} // namespace Zentrope
