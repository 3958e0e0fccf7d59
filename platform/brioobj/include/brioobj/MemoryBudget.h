// The memory budget of the jobs that work on an image: one process-wide
// setting (2 GiB unless set, the same default as a network's run memory
// limit). A job estimates from the image's size what it will take before it
// allocates, then works on a reduced copy that fits or refuses with
// ERR_MEMORY_BUDGET.
#pragma once
#include "brioobj/Errors.h"
#include <cmath>
#include <cstddef>
#include <limits>

namespace BObj {

inline constexpr std::size_t DefaultMemoryBudget = std::size_t(2) << 30;

// The budget in bytes; 0 is an internal error.
BOBJ_EXPORT void SetMemoryBudget(std::size_t bytes);
BOBJ_EXPORT std::size_t GetMemoryBudget();

// A job needs more than the budget: (the job and what it works on, the MiB
// it needs, the budget in MiB).
BOBJ_EXPORT extern const CError ERR_MEMORY_BUDGET;

// What a job takes for an image: a fixed part and a part proportional to the
// image's pixels.
struct CMemoryCost {
    double BytesPerPixel = 0;
    double FixedBytes = 0;

    // The bytes for an image of width x height pixels (saturated at the
    // largest size_t).
    std::size_t Estimate(double width, double height) const
    {
        const double bytes = FixedBytes + BytesPerPixel * width * height;
        return bytes >= static_cast<double>(std::numeric_limits<std::size_t>::max())
                   ? std::numeric_limits<std::size_t>::max()
                   : static_cast<std::size_t>(std::ceil(bytes));
    }

    // The largest factor s in (0, 1] for which the image reduced s times in
    // each direction fits in `bytes`: 1 when the image fits as it is, 0 when
    // even the fixed part does not fit.
    double LargestScaleWithin(std::size_t bytes, double width, double height) const
    {
        const double room = static_cast<double>(bytes) - FixedBytes;
        if(room <= 0) {
            return 0;
        }
        const double pixels = BytesPerPixel * width * height;
        return pixels <= room ? 1.0 : std::sqrt(room / pixels);
    }
};

// Raises ERR_MEMORY_BUDGET when `bytes` exceed the budget; `job` names the
// job and its image ("SIFT on 10000 x 10000 pixels").
BOBJ_EXPORT void CheckMemoryBudget(const CUnicodeString& job, std::size_t bytes);

// MiB rounded up, as the budget's messages give them.
BOBJ_EXPORT CUnicodeString MebibytesText(std::size_t bytes);

} // namespace BObj
