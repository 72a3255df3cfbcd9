#pragma once

#include <string>
#include <string_view>

namespace tidewell {

// The text form of an error value as debug lines and error messages show it: the case name
// alone (`commandNotFound`), or for a case that carries a text the case name followed by that
// text in parentheses, double-quoted with backslash escapes (`executionFailed("no \"x\"")`).
std::string errorTextForm(std::string_view caseName);
std::string errorTextForm(std::string_view caseName, std::string_view payload);

// A text written in double quotation marks, with backslash escapes for both quotation marks
// (\" and \'), backslashes and control characters (\n, \t, \r, \0, else \u{1B}: two
// upper-case hex digits).
std::string quotedText(std::string_view text);

}  // namespace tidewell
