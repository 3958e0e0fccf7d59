// The check error that an action raises; a test failure when it raises none.
#pragma once
#include "brioobj/Errors.h"
#include <gtest/gtest.h>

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
