// The engine's convolution split over worker threads, against the direct
// computation: odd shapes, batches, images smaller than the thread count,
// concurrent callers, and the BLAS thread count and the process's threads as
// they were after every call.
#include "TestSupport.h"
#include "support/BlasThreads.h"
#include "vexml/MathEngine.h"
#include "brioobj/System.h"
#include <cblas.h>
#include <dirent.h>
#include <algorithm>
#include <thread>

using namespace VexML;
using namespace VexMLTest;

namespace {

struct CEngineConvCase {
    const char* Name;
    int Objects, Height, Width, Channels, Filters;
    CConvReference Settings;
    bool WithFreeTerms;
};

// Each case holds enough multiply-adds to be split over several threads.
const CEngineConvCase Cases[] = {
    {"pointwise, batch 3", 3, 17, 13, 96, 80, CConvReference::Of(1, 1, 1, 1, 0, 0, 1, 1), true},
    {"1x1 stride 2", 2, 15, 11, 128, 96, CConvReference::Of(1, 1, 2, 2, 0, 0, 1, 1), false},
    {"3x3 same, batch 2, 13 rows", 2, 13, 11, 32, 32, CConvReference::Of(3, 3, 1, 1, 1, 1, 1, 1), true},
    {"3x3 stride 2 padding 1", 2, 15, 14, 40, 24, CConvReference::Of(3, 3, 2, 2, 1, 1, 1, 1), true},
    {"5x5 dilated", 1, 17, 15, 24, 32, CConvReference::Of(5, 5, 1, 1, 2, 2, 2, 2), true},
    {"5x5 strides 3 and 2, uneven padding", 3, 19, 16, 16, 20, CConvReference::Of(5, 5, 3, 2, 1, 2, 1, 1), false},
    {"2 x 1 image, batch 2", 2, 2, 1, 512, 64, CConvReference::Of(3, 3, 1, 1, 1, 1, 1, 1), true},
    {"one pixel", 1, 1, 1, 512, 64, CConvReference::Of(3, 3, 1, 1, 1, 1, 1, 1), true},
    // Several bands of the patch matrix in each thread's run of pixels.
    {"several bands per thread", 1, 64, 61, 32, 16, CConvReference::Of(3, 3, 1, 1, 1, 1, 1, 1), true},
    // Unit strides over many channels: products of shifted padded rows, whose
    // bands and parts cross object boundaries and whose extra columns must
    // not reach the output.
    {"5x3 dilated height, uneven padding, batch 3", 3, 23, 9, 48, 24, CConvReference::Of(5, 3, 1, 1, 2, 1, 2, 1), true},
    {"3x3 without padding, wide rows in several bands", 2, 9, 300, 32, 8, CConvReference::Of(3, 3, 1, 1, 0, 0, 1, 1),
        false},
    {"1 x 1 filter with padding", 2, 6, 5, 64, 40, CConvReference::Of(1, 1, 1, 1, 1, 2, 1, 1), true},
    {"filter as wide as the padded row", 1, 12, 3, 40, 16, CConvReference::Of(3, 5, 1, 1, 1, 1, 1, 1), true},
    // Rows too wide for the shifted-row buffers: the patch matrix again.
    {"one wide row of many channels", 1, 1, 1100, 480, 4, CConvReference::Of(3, 3, 1, 1, 1, 1, 1, 1), true},
};

// The case's output computed by the engine.
std::vector<float> Convolve(IMathEngine& engine, const CEngineConvCase& c, const std::vector<float>& input,
    const std::vector<float>& filter, const std::vector<float>& freeTerms)
{
    const CConvReference& r = c.Settings;
    CConvolutionDesc desc;
    desc.Input = ImageDesc(c.Objects, c.Height, c.Width, c.Channels);
    desc.Filter = ImageDesc(c.Filters, r.FilterHeight, r.FilterWidth, c.Channels);
    desc.Output = ImageDesc(c.Objects, r.OutputHeight(c.Height), r.OutputWidth(c.Width), c.Filters);
    desc.StrideHeight = r.StrideHeight;
    desc.StrideWidth = r.StrideWidth;
    desc.PaddingHeight = r.PaddingHeight;
    desc.PaddingWidth = r.PaddingWidth;
    desc.DilationHeight = r.DilationHeight;
    desc.DilationWidth = r.DilationWidth;
    const BObj::CPtr<CDnnBlob> inputBlob = BlobOf(engine, desc.Input, input);
    const BObj::CPtr<CDnnBlob> filterBlob = BlobOf(engine, desc.Filter, filter);
    const BObj::CPtr<CDnnBlob> freeTermBlob =
        c.WithFreeTerms ? BlobOf(engine, ImageDesc(1, 1, 1, c.Filters), freeTerms) : nullptr;
    const CFloatHandle freeTermData = freeTermBlob != nullptr ? freeTermBlob->GetData<float>() : CFloatHandle();
    // Stale values that the convolution must overwrite.
    const BObj::CPtr<CDnnBlob> output =
        BlobOf(engine, desc.Output, std::vector<float>(static_cast<std::size_t>(desc.Output.BlobSize()), 7.0f));
    engine.BlobConvolution(desc, inputBlob->GetData<float>(), filterBlob->GetData<float>(),
        freeTermBlob != nullptr ? &freeTermData : nullptr, output->GetData<float>());
    return ValuesOf(*output);
}

// Runs every case on `engine` and compares with the direct computation.
void CheckCases(IMathEngine& engine)
{
    unsigned seed = 100;
    for(const CEngineConvCase& c : Cases) {
        SCOPED_TRACE(c.Name);
        const CConvReference& r = c.Settings;
        const std::vector<float> input = RandomValues(c.Objects * c.Height * c.Width * c.Channels, seed++);
        const std::vector<float> filter = RandomValues(c.Filters * r.FilterHeight * r.FilterWidth * c.Channels, seed++);
        const std::vector<float> freeTerms = c.WithFreeTerms ? RandomValues(c.Filters, seed++) : std::vector<float>();
        // Sums of up to 4608 products of values below 1: float summation
        // order moves them by well under this.
        ExpectNear(r.Compute(input, c.Objects, c.Height, c.Width, c.Channels, filter, c.Filters, freeTerms),
            Convolve(engine, c, input, filter, freeTerms), 1e-3f);
    }
}

int ProcessThreadCount()
{
    int count = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if(tasks == nullptr) {
        return -1;
    }
    while(const dirent* entry = ::readdir(tasks)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    ::closedir(tasks);
    return count;
}

} // namespace

TEST(ConvolutionThreadsTest, MatchesDirectConvolutionAtEveryThreadCount)
{
    const int processors = BObj::GetLogicalProcessorsCount();
    // One thread, a count that divides no case's pixels evenly, and all.
    for(const int threads : {1, 3, processors}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        const TestSupport::CBlasThreads setting(threads);
        const BObj::CPtr<IMathEngine> engine = CreateCpuMathEngine();
        CheckCases(*engine);
        EXPECT_EQ(threads, openblas_get_num_threads());
    }
}

TEST(ConvolutionThreadsTest, ConcurrentCallersGetTheirResultsAndTheBlasSettingBack)
{
    const TestSupport::CBlasThreads setting(std::min(4, BObj::GetLogicalProcessorsCount()));
    const int configured = openblas_get_num_threads();
    auto caller = [] {
        const BObj::CPtr<IMathEngine> engine = CreateCpuMathEngine();
        for(int round = 0; round < 3; ++round) {
            CheckCases(*engine);
        }
    };
    std::thread first(caller);
    std::thread second(caller);
    caller();
    first.join();
    second.join();
    EXPECT_EQ(configured, openblas_get_num_threads());
}

TEST(ConvolutionThreadsTest, NoThreadOutlivesTheCall)
{
    const TestSupport::CBlasThreads setting(BObj::GetLogicalProcessorsCount());
    const BObj::CPtr<IMathEngine> engine = CreateCpuMathEngine();
    const CEngineConvCase& c = Cases[2];
    const std::vector<float> input = RandomValues(c.Objects * c.Height * c.Width * c.Channels, 1);
    const std::vector<float> filter = RandomValues(c.Filters * 9 * c.Channels, 2);
    const std::vector<float> freeTerms = RandomValues(c.Filters, 3);
    // The first call may start the BLAS's own threads.
    Convolve(*engine, c, input, filter, freeTerms);
    const int before = ProcessThreadCount();
    ASSERT_GT(before, 0);
    Convolve(*engine, c, input, filter, freeTerms);
    EXPECT_EQ(before, ProcessThreadCount());
}
