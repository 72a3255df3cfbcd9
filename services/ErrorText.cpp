/*
 * Builds the text forms of error values: the bare case name, or the name with its payload in
 * parentheses, escaped by quotedText so that quotes, backslashes and control bytes stay visible.
 */
#include "services/ErrorText.h"

#include <cstdio>

namespace tidewell {

std::string quotedText(std::string_view text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\'': out += "\\'"; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\0': out += "\\0"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char buffer[16];
                std::snprintf(buffer, sizeof buffer, "\\u{%02X}", static_cast<unsigned>(c));
                out += buffer;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

std::string errorTextForm(std::string_view caseName)
{
    return std::string(caseName);
}

std::string errorTextForm(std::string_view caseName, std::string_view payload)
{
    return std::string(caseName) + "(" + quotedText(payload) + ")";
}

}  // namespace tidewell
