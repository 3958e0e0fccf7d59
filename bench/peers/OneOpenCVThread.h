// A guard that runs OpenCV on one thread for the duration of a workload, so
// that both sides of a comparison use one processor.
#pragma once
#include <opencv2/core.hpp>

namespace BenchPeers {

class COneOpenCVThread {
public:
    COneOpenCVThread() : threads(cv::getNumThreads()) { cv::setNumThreads(1); }
    ~COneOpenCVThread() { cv::setNumThreads(threads); }
    COneOpenCVThread(const COneOpenCVThread&) = delete;
    COneOpenCVThread& operator=(const COneOpenCVThread&) = delete;

private:
    int threads;
};

} // namespace BenchPeers
