/*
 * Checks two Port records field by field, nested process information included, so each differing
 * field is reported on its own instead of one failed equality.
 */
#pragma once

#include <gtest/gtest.h>

#include "services/Port.h"

namespace tidewell::test {

// The records' equality looks at a few fields only; this compares every field.
inline void expectSameFields(const Port& actual, const Port& expected)
{
    EXPECT_EQ(actual.number, expected.number);
    EXPECT_EQ(actual.address, expected.address);
    EXPECT_EQ(actual.state, expected.state);
    EXPECT_EQ(actual.ipVersion, expected.ipVersion);
    // ASSERT returns from the helper when only one side has process information, so the
    // dereference of expected below never meets an empty optional.
    ASSERT_EQ(actual.processInfo.has_value(), expected.processInfo.has_value());
    if (actual.processInfo) {
        const ProcessInfo& a = *actual.processInfo;
        const ProcessInfo& e = *expected.processInfo;
        EXPECT_EQ(a.pid, e.pid);
        EXPECT_EQ(a.name, e.name);
        EXPECT_EQ(a.path, e.path);
        EXPECT_EQ(a.user, e.user);
        EXPECT_EQ(a.command, e.command);
        EXPECT_EQ(a.isSystemProcess, e.isSystemProcess);
        EXPECT_EQ(a.dockerInfo, e.dockerInfo);
    }
}

}  // namespace tidewell::test
