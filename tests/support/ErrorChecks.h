// What an operation raises, for tests that expect a failure.
#pragma once
#include "brioobj/Errors.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>

namespace TestSupport {

// The source name of the internal error that `action` raises ("?" when it
// has none), or "" when it raises none.
inline std::string InternalErrorSource(const std::function<void()>& action)
{
    try {
        action();
    } catch(const BObj::CInternalError& e) {
        return e.Source().empty() ? std::string("?") : e.Source();
    }
    return {};
}

// The identifier of the check error that `action` raises, or "".
inline std::string CheckErrorId(const std::function<void()>& action)
{
    try {
        action();
    } catch(const BObj::CCheckError& e) {
        return e.Error().Identifier();
    }
    return {};
}

// The check error that `action` raises, for tests that read its parameters;
// a test failure when it raises none.
template<class TAction>
BObj::CCheckError CheckErrorOf(TAction action)
{
    try {
        action();
    } catch(const BObj::CCheckError& e) {
        return e;
    }
    ADD_FAILURE() << "no error";
    return BObj::CCheckError(BObj::CError("none"), {}, {}, {});
}

} // namespace TestSupport
