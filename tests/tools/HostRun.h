// Runs the host program as a person runs it, collecting its output, its
// errors and its exit status.
#pragma once
#include <gtest/gtest.h>
#include <array>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <vector>
#include <cstdio>
#include <string>
#include <cerrno>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace HostTest {

struct CRun {
    int Status = -1;
    std::string Output;
    std::string Errors;
};

// Runs the host with the arguments (shell words), collecting both outputs;
// `prefix` (shell words) comes before the host: limits or variables for it.
inline CRun RunHost(const std::string& arguments, const std::string& host = IA_HOST_PATH,
                    const std::string& prefix = "")
{
    char errorsPath[] = "/tmp/imganalysis-errors-XXXXXX";
    const int errorsFile = mkstemp(errorsPath);
    EXPECT_GE(errorsFile, 0);
    close(errorsFile);
    const std::string command = prefix + "'" + host + "' " + arguments + " 2>'" + errorsPath + "'";
    CRun run;
    FILE* output = popen(command.c_str(), "r");
    EXPECT_NE(output, nullptr);
    std::array<char, 4096> buffer;
    std::size_t count = 0;
    while((count = std::fread(buffer.data(), 1, buffer.size(), output)) > 0) {
        run.Output.append(buffer.data(), count);
    }
    const int status = pclose(output);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if(FILE* errors = std::fopen(errorsPath, "r")) {
        while((count = std::fread(buffer.data(), 1, buffer.size(), errors)) > 0) {
            run.Errors.append(buffer.data(), count);
        }
        std::fclose(errors);
    }
    std::remove(errorsPath);
    return run;
}

// True for a line "WORD N of M: ...", WORD in small letters.
inline bool IsProgressLine(const std::string& line)
{
    std::size_t i = 0;
    const auto run = [&](auto accepts) {
        const std::size_t from = i;
        while(i < line.size() && accepts(line[i])) {
            ++i;
        }
        return i > from;
    };
    const auto text = [&](const char* expected) {
        const std::string part(expected);
        if(line.compare(i, part.size(), part) != 0) {
            return false;
        }
        i += part.size();
        return true;
    };
    const auto letter = [](char ch) { return ch >= 'a' && ch <= 'z'; };
    const auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
    return run(letter) && text(" ") && run(digit) && text(" of ") && run(digit) && text(": ");
}

// The text without the plain progress lines of the long jobs
// ("image 3 of 10: NAME", one a line, when standard error is no terminal).
inline std::string WithoutProgress(const std::string& errors)
{
    std::string kept;
    std::size_t start = 0;
    while(start < errors.size()) {
        std::size_t end = errors.find('\n', start);
        end = end == std::string::npos ? errors.size() : end + 1;
        const std::string line = errors.substr(start, end - start);
        if(!IsProgressLine(line)) {
            kept += line;
        }
        start = end;
    }
    return kept;
}

// Runs the host program on a terminal of its own (a pseudo-terminal), as a
// person at a terminal sees it: standard output and standard error are the
// terminal, whose text (with its line ends as "\r\n") is the run's Output.
inline CRun RunHostOnTerminal(const std::string& arguments, const std::string& host = IA_HOST_PATH)
{
    CRun run;
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    EXPECT_GE(child, 0);
    if(child == 0) {
        const std::string command = "'" + host + "' " + arguments;
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::array<char, 4096> buffer;
    for(;;) {
        const ssize_t count = read(terminal, buffer.data(), buffer.size());
        if(count > 0) {
            run.Output.append(buffer.data(), static_cast<std::size_t>(count));
        } else if(count < 0 && errno == EINTR) {
            continue;
        } else {
            // EIO once the program and its children have closed the terminal.
            break;
        }
    }
    close(terminal);
    int status = 0;
    waitpid(child, &status, 0);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

inline int LinesOf(const std::string& text)
{
    int lines = 0;
    for(const char ch : text) {
        lines += ch == '\n' ? 1 : 0;
    }
    return lines;
}

// A failure of the host: the status, nothing on standard output and one
// line of error (beside the progress lines) that names the part.
inline void ExpectOneErrorLine(const CRun& run, int status, const std::string& part)
{
    EXPECT_EQ(run.Status, status) << run.Errors;
    EXPECT_EQ(run.Output, "");
    // Beside the progress lines of a long job that failed on its way.
    const std::string errors = WithoutProgress(run.Errors);
    EXPECT_EQ(LinesOf(errors), 1) << run.Errors;
    EXPECT_EQ(errors.rfind("imganalysis: ", 0), 0u) << run.Errors;
    EXPECT_NE(run.Errors.find(part), std::string::npos) << run.Errors;
}

// The entries of a folder whose names hold the part.
inline std::vector<std::filesystem::path> EntriesNamed(const std::string& folder, const std::string& part)
{
    std::vector<std::filesystem::path> entries;
    for(const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
        if(entry.path().filename().string().find(part) != std::string::npos) {
            entries.push_back(entry.path());
        }
    }
    return entries;
}

// Starts the host with the arguments and the temporary folder TMPDIR; sends
// the signal once a new entry whose name holds `part` is in `watched` (the
// folder the run works in), and gives the run's wait status.
inline int InterruptedRun(const std::vector<std::string>& arguments, const std::string& temporary, const std::string& watched,
                   const std::string& part, int signal)
{
    // The run's own entry is one more than those already there.
    const std::size_t already = EntriesNamed(watched, part).size();
    const pid_t child = fork();
    if(child == 0) {
        setenv("TMPDIR", temporary.c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(IA_HOST_PATH)};
        for(const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(IA_HOST_PATH, argv.data());
        _exit(127);
    }
    for(int tries = 0; tries < 1200 && EntriesNamed(watched, part).size() <= already; ++tries) {
        usleep(50000);
    }
    EXPECT_GT(EntriesNamed(watched, part).size(), already) << "the run made no " << part;
    usleep(300000);
    kill(child, signal);
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

} // namespace HostTest
