// The check that an operation fails with an internal error.
#pragma once
#include "brioobj/Errors.h"
#include <gtest/gtest.h>

#define EXPECT_INTERNAL_ERROR(statement) EXPECT_THROW(statement, BObj::CInternalError)
