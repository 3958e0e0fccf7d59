// The time left that the host's progress count shows.
#include "CountProgress.h"
#include <gtest/gtest.h>

namespace {

// Checks the time-left text against durations on either side of each change of unit.
TEST(CountProgress, TheTimeLeftIsInSecondsThenMinutesThenHours)
{
    // Seconds round up: 58.1 shows 59, while 59.2 reaches 60 and turns into 1 min. Minutes round
    // to the nearest: 3571 s is 59.52 min, hence 1 h 0 min.
    const struct {
        double Seconds;
        const char* Text;
    } cases[] = {
        {-3.0, "about 0 s left"},     {0.0, "about 0 s left"},     {0.2, "about 1 s left"},
        {12.0, "about 12 s left"},    {58.1, "about 59 s left"},   {59.0, "about 59 s left"},
        {59.2, "about 1 min left"},   {89.0, "about 1 min left"},  {91.0, "about 2 min left"},
        {3569.0, "about 59 min left"}, {3571.0, "about 1 h 0 min left"}, {7500.0, "about 2 h 5 min left"},
    };
    for(const auto& c : cases) {
        EXPECT_EQ(Host::TimeLeftText(c.Seconds), c.Text) << c.Seconds;
    }
}

} // namespace
