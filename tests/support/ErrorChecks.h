// What an operation raises, for tests that expect a failure.
#pragma once
#include "brioobj/Errors.h"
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

} // namespace TestSupport
