#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Small text helpers for reading command output.
namespace tidewell::text {

// Removes white space and line breaks at both ends: ASCII tab, line feed, vertical tab, form
// feed, carriage return and space, NEL, and the Unicode space, line and paragraph separators.
std::string trimmed(std::string_view text);

// Lower-cases a name for substring tests against lower-case ASCII words ("docker",
// "orbstack"): ASCII letters, and the Kelvin sign, which lower-cases to "k".
std::string lowercasedForMatch(std::string_view text);

// The pieces of `text` between `separator`s, empty pieces dropped.
std::vector<std::string> splitDroppingEmpty(std::string_view text, char separator);

// The first `count` characters (code points) of a UTF-8 text; the whole text when shorter.
std::string prefixCharacters(std::string_view text, std::size_t count);

// `text` cut in the middle to at most `count` characters (code points), the cut marked by "…"
// (which counts as one of them): the first half of what fits, "…", the rest from the end. Text
// of `count` characters or fewer comes back unchanged; a byte outside a well-formed sequence
// counts as one character.
std::string middleElided(std::string_view text, std::size_t count);

// The length of the well-formed UTF-8 sequence that begins at `text[i]`, or 0 when none does
// (a stray continuation byte, an overlong form, a surrogate, a value above U+10FFFF, a sequence
// cut short).
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

// The number of bytes (0 to 3) at the end of `text` that begin a well-formed UTF-8 sequence
// but stop before its end: what is left of a character when a text is cut after so many bytes.
std::size_t cutCharacterBytes(std::string_view text);

// A name from outside made fit to show: a character cut short at the end (cutCharacterBytes) is
// dropped; each other byte outside a well-formed UTF-8 sequence becomes U+FFFD, each C0 control
// character and DEL its visible symbol (U+2400 to U+241F, U+2421), and each C1 control
// character and the line and paragraph separators (U+2028, U+2029) U+FFFD. Text without such
// bytes comes back unchanged.
std::string visibleText(std::string_view text);

// A name from outside set apart for a sentence: the name between U+2068 FIRST STRONG ISOLATE
// and U+2069 POP DIRECTIONAL ISOLATE, so that whatever direction marks it holds (U+202E, say)
// cannot reorder the sentence around it. Isolate marks of its own (U+2066 to U+2069) are
// dropped and paragraph breaks (line feed, carriage return, U+001C to U+001E, NEL, U+2029)
// become spaces, since either would end the isolation early.
std::string isolated(std::string_view name);

// An optional "+" or "-" followed by one or more decimal digits, within the range of T.
std::optional<std::int64_t> parseInt64(std::string_view text);
std::optional<std::int32_t> parseInt32(std::string_view text);

}  // namespace tidewell::text
