// OpenCV's own threads for its parallel loops, given up while callers that
// run extractions on several threads at once ask for it: their threads then
// run the loops themselves instead of competing with OpenCV's threads for
// the processors. The count OpenCV had before the first request comes back
// with the end of the last one.
#include "cvhelper/Exports.h"
#include <opencv2/core/utility.hpp>
#include <mutex>

namespace {

std::mutex requestsMutex;
int requests = 0;
int savedThreads = -1;

} // namespace

void BeginCvSerialLoops()
{
    const std::lock_guard<std::mutex> lock(requestsMutex);
    if(requests++ == 0) {
        savedThreads = cv::getNumThreads();
        cv::setNumThreads(1);
    }
}

void EndCvSerialLoops()
{
    const std::lock_guard<std::mutex> lock(requestsMutex);
    if(requests > 0 && --requests == 0) {
        cv::setNumThreads(savedThreads);
    }
}
