#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "services/ErrorText.h"
#include "services/ShellWord.h"

namespace tidewell {
namespace {

struct ShellCase {
    std::string value;
    std::string word;
};

TEST(ShellWord, QuotesEverythingButLettersAndDigits)
{
    const ShellCase cases[] = {
        {"abc123DEF456", "abc123DEF456"},
        {"", "''"},
        {"a b", "'a b'"},
        {"x;touch /tmp/pwn", "'x;touch /tmp/pwn'"},
        {"$(id)", "'$(id)'"},
        {"`id`", "'`id`'"},
        {"it's", "'it'\\''s'"},
        {"a-b", "'a-b'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shellWord(c.value), c.word) << c.value;
    }
}

TEST(ShellWord, ShellReadsBackTheSameSingleWord)
{
    // printf prints one bracketed line per argument: one line back means one word, unchanged.
    for (const std::string value : {"a b", "x;echo hacked", "$(echo hacked)", "it's \"q\"", "\\n*"}) {
        FILE* pipe = ::popen(("printf '[%s]\\n' " + shellWord(value)).c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        ::pclose(pipe);
        EXPECT_EQ(output, "[" + value + "]\n") << value;
    }
}

TEST(ErrorTextForm, NamesTheCaseAndEscapesItsText)
{
    EXPECT_EQ(errorTextForm("commandNotFound"), "commandNotFound");
    EXPECT_EQ(errorTextForm("executionFailed", ""), "executionFailed(\"\")");
    EXPECT_EQ(errorTextForm("executionFailed", "lsof: no\n"), "executionFailed(\"lsof: no\\n\")");
    EXPECT_EQ(errorTextForm("killFailed", "say \"hi\" \\ \t\r"),
              "killFailed(\"say \\\"hi\\\" \\\\ \\t\\r\")");
    EXPECT_EQ(errorTextForm("x", std::string("a\0b\x1b", 4)), "x(\"a\\0b\\u{1b}\")");
    EXPECT_EQ(errorTextForm("x", "caf\xc3\xa9"), "x(\"caf\xc3\xa9\")");
}

}  // namespace
}  // namespace tidewell
