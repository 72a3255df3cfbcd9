#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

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
    const std::pair<std::string, std::string> cases[] = {
        {"", "\"\""},
        {"lsof: no\n", "\"lsof: no\\n\""},
        {"say \"hi\" \\ \t\r", "\"say \\\"hi\\\" \\\\ \\t\\r\""},
        // Both quotation marks are escaped.
        {"lsof: can't stat()", "\"lsof: can\\'t stat()\""},
        // Other control characters: two upper-case hex digits.
        {std::string("a\0b\x1b\x07\x7f", 6), "\"a\\0b\\u{1B}\\u{07}\\u{7F}\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
    };
    for (const auto& [payload, quoted] : cases) {
        EXPECT_EQ(errorTextForm("executionFailed", payload), "executionFailed(" + quoted + ")") << payload;
    }
}

}  // namespace
}  // namespace tidewell
