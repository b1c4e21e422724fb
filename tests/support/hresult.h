// HRESULT checks for tests: a failure prints both codes in hex.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/com.h"

inline std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

#define EXPECT_HR(expected, actual) EXPECT_EQ(Hex(expected), Hex(actual))
#define ASSERT_HR(expected, actual) ASSERT_EQ(Hex(expected), Hex(actual))
