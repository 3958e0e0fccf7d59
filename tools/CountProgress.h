// The progress of the host's long jobs on standard error: a count of the
// items with the time left on a terminal, plain lines otherwise.
#pragma once
#include <cstddef>
#include <string>

namespace Host {

// The progress of a long job over a known number of items, told as each item
// is reached. On a terminal it is one line rewritten in place,
// "imganalysis: WHAT N of M: NAME, about T left", the time left estimated from
// the mean time of the items before; otherwise a plain line "WHAT N of M:
// NAME" an item (with its detail after a comma when given).
class CCountProgress {
public:
    CCountProgress(std::string what, std::size_t total);
    ~CCountProgress();
    CCountProgress(const CCountProgress&) = delete;
    CCountProgress& operator=(const CCountProgress&) = delete;

    // Item `index` (from 0) is reached.
    void Step(std::size_t index, const std::string& name, const std::string& detail = {});
    // Item `index` is done (the detail tells its result).
    void Finished(std::size_t index, const std::string& name, const std::string& detail = {});

private:
    void show(std::size_t index, std::size_t done, const std::string& name, const std::string& detail);

    const std::string what;
    const std::size_t total;
    const bool terminal;
    const double start;
};

// Ends a progress line left open on a terminal, so that the next line of
// standard error starts on a line of its own.
void EndProgressLine();

// "about 12 s left" up to 59 s (seconds rounded up), then "about 3 min left"
// or "about 2 h 5 min left" (minutes rounded, at least one).
std::string TimeLeftText(double seconds);

} // namespace Host
