/*
 * Holds the port list's search test. The constructor prepares the text three ways (as typed for
 * numbers, lower-cased as QString, and the same as UTF-8) and answers the role-label test once per
 * category, so that matches only looks that answer up in a table. matches tries the port number,
 * the process name, the PID, the role and the container fields in turn, and stops at the first
 * hit. loweredContains compares ASCII text byte by byte and hands any other text to Qt's
 * lower-casing. length counts grapheme clusters.
 */
#include "app/PortSearch.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <charconv>
#include <string_view>

namespace tidewell {

namespace {

constexpr char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool decimalContains(std::int64_t value, const std::string& query)
{
    // Holds any int64 in decimal: 19 digits and a sign. For port 8080 and query "80", "8080"
    // contains "80". An empty query is found at offset 0, so it matches every port.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string_view(buffer, static_cast<std::size_t>(end - buffer)).find(query) != std::string_view::npos;
}

}  // namespace

PortSearch::PortSearch(const QString& text)
    : text_(text), asTyped_(text.toStdString()), lowered_(text.toLower()), loweredUtf8_(lowered_.toStdString())
{
    for (Port::Category category : Port::allCategories) {
        roleMatches_[static_cast<std::size_t>(category)] = loweredContains(toString(category));
    }
}

// Whether `text`, lower-cased, contains the lower-cased query. On ASCII text lower-casing is
// A-Z to a-z alone, which is done here in place without building a string.
bool PortSearch::loweredContains(std::string_view text) const
{
    // Unicode lower-cases ASCII letters only to a-z, so byte-wise lowering is exact here. A needle
    // holding non-ASCII bytes simply never matches ASCII text.
    if (isAscii(text)) {
        const std::string_view needle = loweredUtf8_;
        if (needle.size() > text.size()) {
            return false;
        }
        // Tries each start offset. For text "Postgres" and needle "gre", offsets 0 to 2 fail and
        // offset 3 matches 'g', 'r' and 'e'.
        for (std::size_t start = 0; start + needle.size() <= text.size(); ++start) {
            std::size_t i = 0;
            while (i < needle.size() && asciiLower(text[start + i]) == needle[i]) {
                ++i;
            }
            if (i == needle.size()) {
                return true;
            }
        }
        return false;
    }
    // Non-ASCII text is decoded and lower-cased as a whole, so letters beyond ASCII fold the same
    // way the query did.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().contains(lowered_);
}

bool PortSearch::matches(const Port& port) const
{
    // A port matches as soon as one test succeeds; the later tests are then skipped.
    if (decimalContains(port.number, asTyped_)) {
        return true;
    }
    const auto& process = port.processInfo;
    if (process && loweredContains(process->name)) {
        return true;
    }
    if (process && decimalContains(process->pid, asTyped_)) {
        return true;
    }
    // Indexed by the category's numeric value, as filled in the constructor.
    if (roleMatches_[static_cast<std::size_t>(port.category())]) {
        return true;
    }
    if (process && process->dockerInfo) {
        const DockerInfo& docker = *process->dockerInfo;
        return loweredContains(docker.containerName) || loweredContains(docker.imageName) ||
               loweredContains(docker.containerID);
    }
    // A port without a process, or a process without a container, that failed the earlier tests
    // does not match.
    return false;
}

qint64 PortSearch::length() const
{
    qint64 count = 0;
    // Each boundary ends one cluster, so "e" followed by a combining accent, two UTF-16 units,
    // counts as 1.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text_);
    while (graphemes.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

}  // namespace tidewell
