// Runs a clean-up when the scope is left, by return or by exception.
//   const BObj::CScopeExit releaseLine([&]() noexcept { reader->ReleaseLine(y); });
#pragma once
#include <utility>

namespace BObj {

template<class TCleanUp>
class CScopeExit {
public:
    explicit CScopeExit(TCleanUp action) : cleanUp(std::move(action)) {}
    ~CScopeExit() { cleanUp(); }
    CScopeExit(const CScopeExit&) = delete;
    CScopeExit& operator=(const CScopeExit&) = delete;

private:
    TCleanUp cleanUp;
};

} // namespace BObj
