// The host's start-up: "imganalysis classes" (the module and its siblings
// loaded, every registered class listed, output thrown away) beside a plain
// image host that only loads OpenCV's core and image-processing libraries.
// Both are started as new processes and waited for, in turn; each reports
// the libraries its process starts.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The folder of this program, where the build puts the host and the peer.
std::string ProgramFolder()
{
    char path[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    const std::string self(path, length > 0 ? static_cast<std::size_t>(length) : 0);
    return self.substr(0, self.rfind('/') + 1);
}

// Starts the program with its arguments, its output to /dev/null, and
// waits; false when it cannot be started or fails. With `loaderAccount`, the
// loader's account of the libraries it starts goes there (standard error).
bool Run(const std::vector<std::string>& arguments, const char* loaderAccount = nullptr)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> environment;
    for(char** variable = environ; *variable != nullptr; ++variable) {
        environment.push_back(*variable);
    }
    std::string debug = "LD_DEBUG=files";
    if(loaderAccount != nullptr) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, loaderAccount, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        environment.push_back(debug.data());
    }
    environment.push_back(nullptr);
    std::vector<char*> argv;
    for(const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    const int started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return started == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The libraries the program's process starts (the loader's "calling init"
// lines), or -1 when that cannot be told.
int LoadedLibraries(const std::vector<std::string>& arguments)
{
    char path[] = "/tmp/peers-startup-XXXXXX";
    const int file = ::mkstemp(path);
    if(file < 0) {
        return -1;
    }
    ::close(file);
    int count = -1;
    if(Run(arguments, path)) {
        count = 0;
        std::ifstream account(path);
        for(std::string line; std::getline(account, line);) {
            count += line.find("calling init:") != std::string::npos ? 1 : 0;
        }
    }
    std::remove(path);
    return count;
}

// Each iteration runs the other side's program (untimed) and then this
// side's (timed), so that both sides are measured in turn under the same
// load of the shared machine. Reports the fastest run beside the mean.
void Measure(benchmark::State& state, const std::vector<std::string>& arguments, const std::vector<std::string>& other)
{
    if(!Run(arguments) || !Run(other)) {
        state.SkipWithError(("cannot run " + arguments[0] + " or " + other[0]).c_str());
        return;
    }
    double fastest = std::numeric_limits<double>::infinity();
    for(auto _ : state) {
        state.PauseTiming();
        Run(other);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        Run(arguments);
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        fastest = std::min(fastest, elapsed.count());
    }
    state.counters["fastest_ms"] = fastest;
    state.counters["libraries"] = LoadedLibraries(arguments);
}

const std::vector<std::string> OurHost = {ProgramFolder() + "imganalysis", "classes"};
const std::vector<std::string> PeerHost = {ProgramFolder() + "opencv_host"};

void StartupOurs(benchmark::State& state)
{
    Measure(state, OurHost, PeerHost);
}

void StartupPeer(benchmark::State& state)
{
    Measure(state, PeerHost, OurHost);
}

} // namespace

BENCHMARK(StartupOurs)->Name("Host start-up (classes)/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(StartupPeer)->Name("Host start-up (classes)/peer")->Unit(benchmark::kMillisecond);
