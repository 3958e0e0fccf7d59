// Guards tests of code that could deadlock: the body runs on a thread of its
// own, and a body still running after a generous while fails the test and
// ends the process instead of blocking the test run forever.
#pragma once
#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <utility>

template<class TBody>
void RunWithWatchdog(TBody body)
{
    std::future<void> done = std::async(std::launch::async, std::move(body));
    if(done.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
        ADD_FAILURE() << "still running after two minutes: the threads wait for each other";
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE); // the stuck threads would block the future's destruction
    }
    done.get();
}
