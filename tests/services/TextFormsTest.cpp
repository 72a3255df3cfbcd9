/*
 * Tests four text helpers by table: shellWord quotes a value for a shell, errorTextForm writes an
 * error case with its escaped text, text::visibleText makes raw bytes printable, and
 * text::middleElided shortens text to a character count. Each table pairs an input with its exact
 * expected output. Only the ShellWord round trip runs a real shell, so it needs /bin/sh and
 * printf.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "services/ErrorText.h"
#include "services/ShellWord.h"
#include "services/Text.h"

namespace tidewell {
namespace {

struct ShellCase {
    std::string value;
    std::string word;
};

TEST(ShellWord, QuotesEverythingButLettersAndDigits)
{
    // Any value with a character other than a letter or digit is single-quoted, even a harmless
    // "a-b". The empty value becomes '' so that it still counts as one word. An embedded quote
    // closes the quoting, adds \' and reopens it.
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
        // popen hands the line to /bin/sh -c. A bad quoting would split the value into several
        // bracketed lines or run the embedded command and add its output.
        FILE* pipe = ::popen(("printf '[%s]\\n' " + shellWord(value)).c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[256];
        // fgets returns at most 255 bytes a call, so it loops to end of file. Every line is then
        // collected, which the one-line check depends on.
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        ::pclose(pipe);
        EXPECT_EQ(output, "[" + value + "]\n") << value;
    }
}

TEST(ErrorTextForm, NamesTheCaseAndEscapesItsText)
{
    // With no text argument the form is the bare case name, without parentheses.
    EXPECT_EQ(errorTextForm("commandNotFound"), "commandNotFound");
    // NUL is written as \0 and not in hex form. Valid multi-byte UTF-8 passes through unescaped.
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

TEST(VisibleText, InvalidUtf8AndControlCharactersBecomeVisible)
{
    // Each byte of a broken sequence becomes its own U+FFFD, so a three-byte surrogate gives
    // three. C0 controls and DEL map to their Control Pictures symbols, for example \n becomes
    // U+240A.
    const std::pair<std::string, std::string> cases[] = {
        {"node", "node"},
        {"p\u00e4f \u65e5\u672c \U0001F40B", "p\u00e4f \u65e5\u672c \U0001F40B"},  // unchanged
        // A character cut short at the end (a name cut after 15 bytes) goes; one cut short
        // before the end is broken.
        {"p\xc3", "p"},
        {"a\U0001F680\U0001F680\U0001F680\xf0\x9f", "a\U0001F680\U0001F680\U0001F680"},
        {"ab\xe6\x97", "ab"},
        {"\xe6\x97x", "\uFFFD\uFFFDx"},
        {"x\xf0\x8f", "x\uFFFD\uFFFD"},  // not the beginning of any character: an overlong form
        {"sep\u2028ar\u2029ate", "sep\uFFFDar\uFFFDate"},
        {"a\xff" "b\xc0\xaf" "c", "a\uFFFDb\uFFFD\uFFFDc"},  // a stray byte, an overlong "/"
        {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},                         // a surrogate
        {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},              // above U+10FFFF
        {std::string("line\nbrk\t\0\x1b\x7f", 12), "line\u240Abrk\u2409\u2400\u241B\u2421"},
        {"c1\xc2\x85", "c1\uFFFD"},                                       // NEL, a C1 control
        {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},
    };
    for (const auto& [raw, shown] : cases) {
        EXPECT_EQ(text::visibleText(raw), shown) << raw;
    }
}

TEST(MiddleElided, KeepsBothEndsAndCutsBetweenCharacters)
{
    // The count is in characters and includes the ellipsis mark. An odd remainder goes to the
    // front: 6 characters of "abcdefghij" keep 3 in front, the mark and 2 at the end.
    const struct {
        const char* name;
        std::string text;
        std::size_t count;
        std::string elided;
    } cases[] = {
        {"short enough", "postgres", 8, "postgres"},
        {"empty", "", 3, ""},
        {"one over", "abcdefghi", 8, "abcd\u2026ghi"},
        {"odd room", "abcdefghij", 6, "abc\u2026ij"},
        {"room for the mark only", "abc", 1, "\u2026"},
        {"no room", "abc", 0, ""},
        {"multi-byte characters", "\u65e5\u672c\u8a9e\U0001F40B\u00e4\u00f6\u00fc", 5, "\u65e5\u672c\u2026\u00f6\u00fc"},
        {"a stray byte counts as one", "a\xff" "bcdef", 4, "a\xff\u2026f"},
        {"ten thousand characters", std::string(5000, 'a') + std::string(5000, 'z'), 60,
         std::string(30, 'a') + "\u2026" + std::string(29, 'z')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::middleElided(c.text, c.count), c.elided);
    }
}

}  // namespace
}  // namespace tidewell
