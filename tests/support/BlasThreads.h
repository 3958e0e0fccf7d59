// The BLAS thread count for the scope of one test.
#pragma once
#include <cblas.h>

namespace TestSupport {

class CBlasThreads {
public:
    explicit CBlasThreads(int threads) : previous(openblas_get_num_threads()) { openblas_set_num_threads(threads); }
    ~CBlasThreads() { openblas_set_num_threads(previous); }
    CBlasThreads(const CBlasThreads&) = delete;
    CBlasThreads& operator=(const CBlasThreads&) = delete;

private:
    int previous;
};

} // namespace TestSupport
