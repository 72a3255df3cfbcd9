/*
 * Byte-level UTF-8 helpers for command output: trimming, splitting, cutting by code points,
 * lower-casing for matching, parsing integers, and making outside names fit to show.
 * sequenceStartAt() is the shared decoder. utf8SequenceLength() and cutCharacterBytes() read it
 * directly, and visibleText(), isolated() and middleElided() go through utf8SequenceLength(), so
 * they agree on what counts as one character. trimmed() walks white space from the front with
 * whiteSpaceAt() and from the back with previousCharacterStart(). No function keeps state.
 */
#include "services/Text.h"

#include <algorithm>
#include <limits>

namespace tidewell::text {

namespace {

// Length of the white-space character that starts at `text[i]`, or 0.
std::size_t whiteSpaceAt(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    // Tab, line feed, vertical tab, form feed and carriage return are 0x09 to 0x0d.
    if (c == ' ' || (c >= 0x09 && c <= 0x0d)) {
        return 1;
    }
    // Bytes from i to the end, counting text[i]; the length checks below keep every read within
    // the text.
    const std::size_t left = text.size() - i;
    if (c == 0xc2 && left >= 2 && (byte(i + 1) == 0x85 || byte(i + 1) == 0xa0)) {
        return 2;  // NEL, no-break space
    }
    if (left >= 3) {
        const unsigned char b1 = byte(i + 1);
        const unsigned char b2 = byte(i + 2);
        if (c == 0xe1 && b1 == 0x9a && b2 == 0x80) {
            return 3;  // U+1680
        }
        // The b2 >= 0x80 test sets the bottom of the U+2000..U+200A range. The thin space U+2009,
        // for example, is E2 80 89.
        if (c == 0xe2 && b1 == 0x80 && (b2 <= 0x8a || b2 == 0xa8 || b2 == 0xa9 || b2 == 0xaf) && b2 >= 0x80) {
            return 3;  // U+2000..U+200A, U+2028, U+2029, U+202F
        }
        if (c == 0xe2 && b1 == 0x81 && b2 == 0x9f) {
            return 3;  // U+205F
        }
        if (c == 0xe3 && b1 == 0x80 && b2 == 0x80) {
            return 3;  // U+3000
        }
    }
    return 0;
}

// Start of the UTF-8 character that ends just before `end`.
std::size_t previousCharacterStart(std::string_view text, std::size_t end)
{
    // Needs end >= 1. Steps back over continuation bytes but stops at most four bytes before end,
    // the longest sequence.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80 && end - start < 4) {
        --start;
    }
    return start;
}

template <typename T>
std::optional<T> parseInteger(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    // Accumulate towards the negative side, which holds one more value than the positive one.
    T value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const T digit = static_cast<T>(c - '0');
        // Exact bound, because integer division truncates toward zero. For int32 with value
        // -214748364: digit 8 passes and gives the minimum -2147483648, while digit 9 fails, since
        // (min + 9) / 10 is -214748363.
        if (value < (std::numeric_limits<T>::min() + digit) / 10) {
            return std::nullopt;
        }
        value = static_cast<T>(value * 10 - digit);
    }
    if (!negative) {
        // Positive "2147483648" for int32 reaches the minimum, which has no positive counterpart.
        if (value == std::numeric_limits<T>::min()) {
            return std::nullopt;
        }
        value = static_cast<T>(-value);
    }
    return value;
}

}  // namespace

std::string trimmed(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t n = whiteSpaceAt(text, begin);
        if (n == 0) {
            break;
        }
        begin += n;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t start = previousCharacterStart(text, end);
        // start < begin keeps the back walk out of what the front walk removed. A length mismatch
        // means the last character is not white space or is malformed.
        if (start < begin || whiteSpaceAt(text, start) != end - start) {
            break;
        }
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string lowercasedForMatch(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c - 'A' + 'a');
        } else if (text.substr(i, 3) == "\xe2\x84\xaa") {  // KELVIN SIGN
            out += 'k';
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> splitDroppingEmpty(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // Using <= handles a trailing separator and empty text in the same loop. "a\n\nb\n" gives "a"
    // and "b", and an empty text gives no pieces.
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (end > start) {
            pieces.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}

std::string prefixCharacters(std::string_view text, std::size_t count)
{
    std::size_t i = 0;
    for (std::size_t taken = 0; taken < count && i < text.size(); ++taken) {
        // Each step takes one byte of any kind plus the continuation bytes after it, so a stray
        // continuation byte at the start counts as one character.
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xc0) == 0x80) {
            ++i;
        }
    }
    return std::string(text.substr(0, i));
}

std::string middleElided(std::string_view text, std::size_t count)
{
    // Where each character starts, so that both ends are cut between characters.
    std::vector<std::size_t> starts;
    // A malformed byte reports 0 and is stepped over as a one-byte character.
    for (std::size_t i = 0; i < text.size(); i += std::max<std::size_t>(1, utf8SequenceLength(text, i))) {
        starts.push_back(i);
    }
    if (starts.size() <= count) {
        return std::string(text);
    }
    if (count == 0) {
        return {};
    }
    // One place goes to the ellipsis, and the head gets the odd one. For 10 characters
    // "abcdefghij" with count 5: kept 4, head 2, tail 2, giving "ab…ij". Count 4 gives "ab…j", and
    // count 1 gives only "…".
    const std::size_t kept = count - 1;
    const std::size_t head = (kept + 1) / 2;
    const std::size_t tail = kept - head;
    std::string result(text.substr(0, starts[head]));
    result += "\u2026";
    if (tail > 0) {
        // starts[size - tail] is where the tail-th character from the end begins.
        result += text.substr(starts[starts.size() - tail]);
    }
    return result;
}

namespace {

// How the bytes from `text[i]` on begin a UTF-8 sequence: the length its lead byte announces (0
// for a byte that leads none) and how many of its bytes are there and fit.
struct SequenceStart {
    std::size_t length = 0;
    std::size_t fitting = 0;
};

SequenceStart sequenceStartAt(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        return {1, 1};
    }
    std::size_t length = 0;
    // The range allowed for the second byte, narrowed for E0, ED, F0 and F4; every later byte
    // takes 0x80 to 0xBF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            low = 0xA0;  // overlong
        } else if (lead == 0xED) {
            high = 0x9F;  // surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;  // overlong
        } else if (lead == 0xF4) {
            high = 0x8F;  // above U+10FFFF
        }
    } else {
        // C0, C1, F5 to FF and lone continuation bytes lead nothing: {0, 0}.
        return {};
    }
    std::size_t fitting = 1;
    // A bad second byte leaves fitting at 1. Otherwise counting stops at the first byte outside
    // 0x80..0xBF, at the announced length, or at the end of the text.
    if (i + 1 < text.size() && byte(i + 1) >= low && byte(i + 1) <= high) {
        fitting = 2;
        while (fitting < length && i + fitting < text.size() && byte(i + fitting) >= 0x80 &&
               byte(i + fitting) <= 0xBF) {
            ++fitting;
        }
    }
    return {length, fitting};
}

}  // namespace

std::size_t utf8SequenceLength(std::string_view text, std::size_t i)
{
    const SequenceStart start = sequenceStartAt(text, i);
    // An invalid lead gives {0, 0}, which compares equal and also returns 0. E2 80 at the end
    // gives {3, 2} and returns 0.
    return start.fitting == start.length ? start.length : 0;
}

std::size_t cutCharacterBytes(std::string_view text)
{
    // A character has at most four bytes, so its beginning lies among the last three.
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, text.size()); ++back) {
        const std::size_t i = text.size() - back;
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            const SequenceStart start = sequenceStartAt(text, i);
            // For a text ending in E2 80, back 2 finds the lead E2, which announces 3 with both
            // bytes fitting, so the result is 2. A complete last character or a malformed tail
            // gives 0.
            return start.length > back && start.fitting == back ? back : 0;
        }
    }
    return 0;
}

std::string visibleText(std::string_view text)
{
    static constexpr std::string_view replacement = "\xef\xbf\xbd";  // U+FFFD
    static constexpr std::string_view lineSeparator = "\xe2\x80\xa8";       // U+2028
    static constexpr std::string_view paragraphSeparator = "\xe2\x80\xa9";  // U+2029
    // A character cut short at the end was cut by whoever kept only so many bytes of the name;
    // it is gone, not broken.
    text.remove_suffix(cutCharacterBytes(text));
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = utf8SequenceLength(text, i);
        const auto c = static_cast<unsigned char>(text[i]);
        if (length == 0) {
            out += replacement;
            ++i;
            continue;
        }
        // Every byte below 0x80 has length 1, so each control character is mapped as a whole
        // character.
        if (c < 0x20 || c == 0x7f) {
            // U+2400 + c, and U+2421 for DEL: E2 90 80+c, E2 90 A1.
            out += "\xe2\x90";
            // Tab (0x09) becomes E2 90 89, which is U+2409.
            out += static_cast<char>(c == 0x7f ? 0xa1 : 0x80 + c);
        } else if ((c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0) ||
                   text.substr(i, length) == lineSeparator || text.substr(i, length) == paragraphSeparator) {
            out += replacement;  // U+0080 to U+009F, and the two separators that break a line
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

std::string isolated(std::string_view name)
{
    static constexpr std::string_view firstStrongIsolate = "\xe2\x81\xa8";  // U+2068
    static constexpr std::string_view popDirectionalIsolate = "\xe2\x81\xa9";  // U+2069
    std::string out(firstStrongIsolate);
    out.reserve(name.size() + 2 * firstStrongIsolate.size());
    std::size_t i = 0;
    while (i < name.size()) {
        // A malformed byte is taken alone and copied through unchanged.
        const std::size_t length = std::max<std::size_t>(utf8SequenceLength(name, i), 1);
        const std::string_view character = name.substr(i, length);
        i += length;
        if (character == "\n" || character == "\r" || character == "\x1c" || character == "\x1d" ||
            character == "\x1e" || character == "\xc2\x85" || character == "\xe2\x80\xa9") {
            out += ' ';
        } else if (character.size() != 3 || !character.starts_with("\xe2\x81") ||
                   static_cast<unsigned char>(character[2]) < 0xa6 || static_cast<unsigned char>(character[2]) > 0xa9) {
            // Reached for every character except the isolate marks U+2066 to U+2069 (E2 81 A6 to
            // A9), which are dropped by matching neither branch.
            out.append(character);
        }
    }
    out += popDirectionalIsolate;
    return out;
}

std::optional<std::int64_t> parseInt64(std::string_view text)
{
    // Both wrappers accept "-0" and "+0" as 0 and reject any surrounding white space.
    return parseInteger<std::int64_t>(text);
}

std::optional<std::int32_t> parseInt32(std::string_view text)
{
    return parseInteger<std::int32_t>(text);
}

}  // namespace tidewell::text
