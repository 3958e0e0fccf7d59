// The lines tracker on a synthetic page of word objects (rows 2000 wide at a
// pitch of 40, words 40 to 100 long), 1,000 and 5,000 words: the time of one
// Track, the lines found and the words a second.
#include "textdetect/SyntheticWords.h"
#include "textdetect/LinesTracker.h"
#include <benchmark/benchmark.h>

namespace {

void TrackPage(benchmark::State& state)
{
    const int wordCount = static_cast<int>(state.range(0));
    const BObj::CPtr<Image::IDetectedObjects> words =
        LinesTrackerTest::Collection(LinesTrackerTest::PageOfWords(wordCount, 2000));
    const Image::CLinesTracker tracker;
    int lineCount = 0;
    for(auto _ : state) {
        BObj::CArray<BObj::CArray<int>> lines;
        tracker.Track(Image::CLinesTrackerParams{}, *words, lines, {});
        lineCount = lines.Size();
        benchmark::DoNotOptimize(lines.GetPtr());
    }
    state.counters["lines"] = lineCount;
    state.counters["words/s"] =
        benchmark::Counter(static_cast<double>(wordCount) * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(TrackPage)->Name("LinesTracker/track")->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
