// Runs the host program as a person runs it, collecting its output, its
// errors and its exit status.
#pragma once
#include <gtest/gtest.h>
#include <array>
#include <cstdio>
#include <string>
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

inline int LinesOf(const std::string& text)
{
    int lines = 0;
    for(const char ch : text) {
        lines += ch == '\n' ? 1 : 0;
    }
    return lines;
}

// A failure of the host: the status, nothing on standard output and one
// line of error that names the part.
inline void ExpectOneErrorLine(const CRun& run, int status, const std::string& part)
{
    EXPECT_EQ(run.Status, status) << run.Errors;
    EXPECT_EQ(run.Output, "");
    EXPECT_EQ(LinesOf(run.Errors), 1) << run.Errors;
    EXPECT_EQ(run.Errors.rfind("imganalysis: ", 0), 0u) << run.Errors;
    EXPECT_NE(run.Errors.find(part), std::string::npos) << run.Errors;
}

} // namespace HostTest
