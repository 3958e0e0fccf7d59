// The host's start-up: "imganalysis classes" (the module and its siblings
// loaded, every registered class listed, output thrown away) beside a plain
// image host that only loads OpenCV's core and image-processing libraries.
// Both are started as new processes and waited for.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <climits>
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
// waits; false when it cannot be started or fails.
bool Run(const std::vector<std::string>& arguments)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for(const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    const int started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return started == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Measure(benchmark::State& state, const std::vector<std::string>& arguments)
{
    if(!Run(arguments)) {
        state.SkipWithError(("cannot run " + arguments[0]).c_str());
        return;
    }
    for(auto _ : state) {
        Run(arguments);
    }
}

void StartupOurs(benchmark::State& state)
{
    Measure(state, {ProgramFolder() + "imganalysis", "classes"});
}

void StartupPeer(benchmark::State& state)
{
    Measure(state, {ProgramFolder() + "opencv_host"});
}

} // namespace

BENCHMARK(StartupOurs)->Name("Host start-up (classes)/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(StartupPeer)->Name("Host start-up (classes)/peer")->Unit(benchmark::kMillisecond);
