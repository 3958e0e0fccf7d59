// Runs every registered workload and prints one row per workload: our time,
// the peer's time and their ratio (above 1 is slower than the peer). With
// repetitions, the times are each side's fastest and the two ratios those of
// the fastest and of the median runs: on a shared machine a single run's
// ratio swings widely.
//
// A workload registers two benchmarks named "<workload>/ours" and
// "<workload>/peer"; rows keep the order of first registration.
#include "vexml/BlasStart.h"
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

struct CRow {
    std::vector<double> Ours;
    std::vector<double> Peer;
};

double Fastest(const std::vector<double>& times)
{
    return times.empty() ? -1 : *std::min_element(times.begin(), times.end());
}

double Median(std::vector<double> times)
{
    if(times.empty()) {
        return -1;
    }
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    return n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

void PrintRatio(double ours, double peer)
{
    if(ours > 0 && peer > 0) {
        std::printf(" %8.2f", ours / peer);
    } else {
        std::printf(" %8s", "-");
    }
}

class CPeersReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for(const Run& run : runs) {
            if(run.error_occurred || run.run_type != Run::RT_Iteration) {
                continue;
            }
            const std::string name = run.benchmark_name();
            const size_t slash = name.rfind('/');
            if(slash == std::string::npos) {
                continue;
            }
            const std::string workload = name.substr(0, slash);
            const std::string side = name.substr(slash + 1);
            if(side != "ours" && side != "peer") {
                continue;
            }
            if(rows.find(workload) == rows.end()) {
                order.push_back(workload);
            }
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            (side == "ours" ? rows[workload].Ours : rows[workload].Peer).push_back(seconds);
        }
    }

    void PrintTable() const
    {
        std::printf("\n%-56s %14s %14s %8s %8s\n", "workload", "ours", "peer", "ratio", "median");
        for(const std::string& workload : order) {
            const CRow& row = rows.at(workload);
            std::printf("%-56s %14s %14s", workload.c_str(), Format(Fastest(row.Ours)).c_str(),
                        Format(Fastest(row.Peer)).c_str());
            PrintRatio(Fastest(row.Ours), Fastest(row.Peer));
            PrintRatio(Median(row.Ours), Median(row.Peer));
            std::printf("\n");
        }
    }

private:
    std::map<std::string, CRow> rows;
    std::vector<std::string> order;

    static std::string Format(double seconds)
    {
        if(seconds < 0) {
            return "-";
        }
        char text[32];
        if(seconds >= 1) {
            std::snprintf(text, sizeof(text), "%.3f s", seconds);
        } else if(seconds >= 1e-3) {
            std::snprintf(text, sizeof(text), "%.3f ms", seconds * 1e3);
        } else if(seconds >= 1e-6) {
            std::snprintf(text, sizeof(text), "%.3f us", seconds * 1e6);
        } else {
            std::snprintf(text, sizeof(text), "%.1f ns", seconds * 1e9);
        }
        return text;
    }
};

} // namespace

int main(int argc, char** argv)
{
    // The BLAS read its start settings when the program loaded it: the
    // program starts again once with the settings a host makes.
    if(std::getenv("IA_PEERS_BLAS_STARTED") == nullptr) {
        ::setenv("IA_PEERS_BLAS_STARTED", "1", 1);
        VexML::PrepareBlasStart();
        ::execv("/proc/self/exe", argv);
    }
    benchmark::Initialize(&argc, argv);
    if(benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    CPeersReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintTable();
    benchmark::Shutdown();
    return 0;
}
