/*
 * Writes the progress of a counted job to standard error, as one rewritten line on a terminal and
 * as separate lines elsewhere. Step and Finished both go through show, differing only in how many
 * items they count as done, from which the time left is worked out. A flag shared by the whole
 * file remembers an unfinished terminal line, so that EndProgressLine can close it before other
 * output.
 */
#include "CountProgress.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>
#include <unistd.h>

namespace Host {

namespace {

// True while a progress line on the terminal waits for its next rewrite.
bool progressLineOpen = false;

double secondsNow()
{
    // The steady clock does not jump when the system time is set; only differences of its values
    // are used.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

void EndProgressLine()
{
    if(progressLineOpen) {
        std::fputc('\n', stderr);
        progressLineOpen = false;
    }
}

std::string TimeLeftText(double seconds)
{
    // Written as a negation so that NaN becomes 0 too.
    if(!(seconds > 0.0)) {
        seconds = 0.0;
    }
    // The limit keeps the rounded-up value at 59 or less: 58.2 gives 59 s, while 59.4 goes on to
    // "about 1 min left".
    if(seconds <= 59.0) {
        return "about " + std::to_string(static_cast<long long>(std::ceil(seconds))) + " s left";
    }
    const long long minutes = std::max(1LL, std::llround(seconds / 60.0));
    if(minutes < 60) {
        return "about " + std::to_string(minutes) + " min left";
    }
    // 7500 s round to 125 minutes, which gives 2 h 5 min.
    return "about " + std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min left";
}

CCountProgress::CCountProgress(std::string what, std::size_t total) :
    what(std::move(what)), total(total), terminal(isatty(STDERR_FILENO) == 1), start(secondsNow())
{
}

CCountProgress::~CCountProgress()
{
    EndProgressLine();
}

void CCountProgress::Step(std::size_t index, const std::string& name, const std::string& detail)
{
    show(index, index, name, detail);
}

void CCountProgress::Finished(std::size_t index, const std::string& name, const std::string& detail)
{
    // The item itself counts as done here, whereas Step counts just those before it.
    show(index, index + 1, name, detail);
}

void CCountProgress::show(std::size_t index, std::size_t done, const std::string& name, const std::string& detail)
{
    const std::string item = what + " " + std::to_string(index + 1) + " of " + std::to_string(total) + ": " + name;
    if(!terminal) {
        std::fprintf(stderr, "%s%s%s\n", item.c_str(), detail.empty() ? "" : ", ", detail.c_str());
        return;
    }
    std::string line = "imganalysis: " + item;
    // With nothing done there is no mean, and with everything done no time is left. For 3 of 10
    // items done in 6 s, the mean is 2 s and the 7 others give "about 14 s left".
    if(done > 0 && done < total) {
        const double perItem = (secondsNow() - start) / static_cast<double>(done);
        line += ", " + TimeLeftText(perItem * static_cast<double>(total - done));
    }
    // Back to the line's start, the line, then the rest of the old one cleared.
    std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
    std::fflush(stderr);
    progressLineOpen = true;
}

} // namespace Host
