#include "services/ShellWord.h"

#include <algorithm>

namespace tidewell {

namespace {
bool isAsciiAlphanumeric(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
}  // namespace

std::string shellWord(std::string_view value)
{
    if (!value.empty() && std::all_of(value.begin(), value.end(), isAsciiAlphanumeric)) {
        return std::string(value);
    }
    std::string quoted = "'";
    for (char c : value) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

}  // namespace tidewell
