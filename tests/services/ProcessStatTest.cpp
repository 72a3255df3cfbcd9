/*
 * Tests ProcessStat::parse on stat lines built by statLine, and ProcessStat::read on live process
 * IDs. The parse tests check that the name is taken up to the last closing parenthesis, so names
 * holding spaces, parentheses or raw bytes still leave the state, group and start time in place.
 * They also check that malformed lines give an empty optional. The read test checks the group
 * against getpgrp and reads the same process twice to compare start times.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <limits>
#include <optional>
#include <string>

#include "services/ProcessStat.h"

namespace tidewell {
namespace {

// A stat line as the kernel writes it: PID, name, state, parent, group, session, ..., start
// time (22nd field), then the rest.
std::string statLine(const std::string& name, const std::string& state = "S", const std::string& group = "4242",
                     const std::string& startTime = "987654321")
{
    // The name is field 2, the state field 3, the group field 5, and field 9 ends this literal;
    // the loop then adds fields 10 to 21 as zeros, so the start time lands as the 22nd field.
    std::string line = "4242 " + name + " " + state + " 1 " + group + " 7 0 -1 4194560";
    for (int field = 10; field <= 21; ++field) {
        line += " 0";
    }
    // More fields follow the start time, so the parser cannot assume that the start time is the
    // last field.
    return line + " " + startTime + " 8192000 150 18446744073709551615 1 1 0 0 0";
}

TEST(ProcessStatParse, CountsTheFieldsFromTheLastParenthesis)
{
    const struct {
        std::string title;
        std::string field;
        std::string name;
    } names[] = {
        {"plain", "(node)", "node"},
        {"spaces", "(a b c)", "a b c"},
        {"parentheses and a fake field list", "(x) R 1 1 1 (y))", "x) R 1 1 1 (y)"},
        {"empty", "()", ""},
        {"a line feed, and a character cut after 15 bytes", "(a\nb\xf0\x9f)", "a\nb\xf0\x9f"},
    };
    // In the third case, a parser that stopped at the first closing parenthesis would read R as
    // the state and 1 as the group, so the expectations below would fail.
    for (const auto& [title, field, name] : names) {
        SCOPED_TRACE(title);
        const auto stat = ProcessStat::parse(statLine(field));
        ASSERT_TRUE(stat.has_value());
        EXPECT_EQ(stat->name, name);
        EXPECT_EQ(stat->state, 'S');
        EXPECT_EQ(stat->processGroup, 4242);
        EXPECT_EQ(stat->startTime, 987654321u);
    }
}

TEST(ProcessStatParse, LinesThatAreNotStatLinesGiveNothing)
{
    // The cut case keeps everything before " 987654321", so the line ends at field 21 with no
    // start time.
    const std::string whole = statLine("(a)");
    const std::pair<std::string, std::string> cases[] = {
        {"empty", ""},
        {"no name in parentheses", "4242 a S 1 4242 7"},
        {"cut before the start time", whole.substr(0, whole.find(" 987654321"))},
        {"a state of two letters", statLine("(a)", "SS")},
        {"a group that is no number", statLine("(a)", "S", "x")},
        {"a start time that is no number", statLine("(a)", "S", "1", "-5")},
    };
    // A start time of -5 is rejected, so the start time must be unsigned digits.
    for (const auto& [title, line] : cases) {
        EXPECT_FALSE(ProcessStat::parse(line).has_value()) << title;
    }
}

TEST(ProcessStatRead, ReadsALiveProcessAndNothingForAMissingOne)
{
    const auto own = ProcessStat::read(static_cast<std::int32_t>(::getpid()));
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->processGroup, ::getpgrp());
    EXPECT_GT(own->startTime, 0u);
    // A second read of the same process must give the same start time.
    EXPECT_EQ(ProcessStat::read(static_cast<std::int32_t>(::getpid()))->startTime, own->startTime);

    // The IDs 0 and -1 must give nothing, and so must the largest int32, which is expected to name
    // no live process.
    EXPECT_FALSE(ProcessStat::read(0).has_value());
    EXPECT_FALSE(ProcessStat::read(-1).has_value());
    EXPECT_FALSE(ProcessStat::read(std::numeric_limits<std::int32_t>::max()).has_value());
}

}  // namespace
}  // namespace tidewell
