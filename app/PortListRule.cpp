/*
 * Decides which scanned ports the panel lists, in what order, and how a listed vector splits into
 * category groups. list() works on pointers into the ports: it keeps those a Search matches when
 * there is search text, drops ports whose process isCritical() reports unless system processes are
 * shown, drops non-favourites when asked, sorts, and copies the survivors once. Search prepares
 * its lowered query and which category names it matches, so each port needs only substring tests.
 * groups() returns positions into an already listed vector, so each group keeps list()'s order.
 */
#include "app/PortListRule.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>

#include "services/SystemProcesses.h"

namespace tidewell {

namespace {

// Only A-Z change; every other byte passes as it is.
constexpr char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// True for empty text as well, which then takes the in-place path.
bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// 24 bytes hold any 64-bit value in decimal: at most 19 digits and a minus sign.
bool decimalContains(std::int64_t value, const std::string& query)
{
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string_view(buffer, static_cast<std::size_t>(end - buffer)).find(query) != std::string_view::npos;
}

}  // namespace

const std::array<std::int64_t, 43>& PortListRule::developerPorts()
{
    // Built once, on the first call, in the role table's order.
    static const std::array<std::int64_t, 43> numbers = [] {
        std::array<std::int64_t, 43> all{};
        std::ranges::transform(Port::developerPortTable(), all.begin(), &Port::DeveloperPort::number);
        return all;
    }();
    return numbers;
}

bool PortListRule::isDeveloperPort(std::int64_t number)
{
    // The list is exactly the numbers that the role table names.
    return Port::categoryForPortNumber(number) != Port::Category::other;
}

// Each category's name is matched once per search, so matches() tests a port's role with one array
// lookup.
PortListRule::Search::Search(const QString& text)
    : text_(text), asTyped_(text.toStdString()), lowered_(text.toLower()), loweredUtf8_(lowered_.toStdString())
{
    for (Port::Category category : Port::allCategories) {
        roleMatches_[static_cast<std::size_t>(category)] = loweredContains(toString(category));
    }
}

// Whether `text`, lower-cased, contains the lower-cased query. On ASCII text lower-casing is
// A-Z to a-z alone, which is done here in place without building a string.
bool PortListRule::Search::loweredContains(std::string_view text) const
{
    // Other text falls back to Qt's full lower-casing, so a query "é" finds a name containing "É".
    if (isAscii(text)) {
        const std::string_view needle = loweredUtf8_;
        if (needle.size() > text.size()) {
            return false;
        }
        for (std::size_t start = 0; start + needle.size() <= text.size(); ++start) {
            std::size_t i = 0;
            // The needle is already lower-cased, so only the text side is folded.
            while (i < needle.size() && asciiLower(text[start + i]) == needle[i]) {
                ++i;
            }
            if (i == needle.size()) {
                return true;
            }
        }
        return false;
    }
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().contains(lowered_);
}

bool PortListRule::Search::matches(const Port& port) const
{
    // Number and PID are compared with the query as typed, not lowered: "80" finds ports 80, 3080
    // and 8080.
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
    // A query that is part of a role's name lists every port of that role.
    if (roleMatches_[static_cast<std::size_t>(port.category())]) {
        return true;
    }
    // Container fields count only for ports whose process has Docker information.
    if (process && process->dockerInfo) {
        const DockerInfo& docker = *process->dockerInfo;
        return loweredContains(docker.containerName) || loweredContains(docker.imageName) ||
               loweredContains(docker.containerID);
    }
    return false;
}

// Counts grapheme clusters, so an "é" typed as "e" plus a combining accent counts 1, where
// QString::size() gives 2.
qint64 PortListRule::Search::length() const
{
    qint64 count = 0;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text_);
    while (graphemes.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

PortListRule::Listed PortListRule::list(const std::vector<Port>& ports, const Filters& filters)
{
    Listed listed;

    // The passes work on pointers into `ports`; only the survivors are copied, once, at the end.
    std::vector<const Port*> kept;
    kept.reserve(ports.size());

    if (filters.searchText.isEmpty()) {
        for (const Port& port : ports) {
            kept.push_back(&port);
        }
    } else {
        const Search search(filters.searchText);
        for (const Port& port : ports) {
            if (search.matches(port)) {
                kept.push_back(&port);
            }
        }
        // Set only for a non-empty search; the count is of matches before the system-process and
        // favourites filters.
        listed.search = SearchCount{search.length(), static_cast<qint64>(kept.size())};
    }

    if (!filters.showSystemProcesses) {
        // Ports without process information are always kept.
        std::erase_if(kept, [](const Port* port) {
            return port->processInfo && isCritical(*port->processInfo);
        });
    }

    if (filters.showOnlyFavorites) {
        std::erase_if(kept, [&](const Port* port) { return !filters.favorites.contains(port->number); });
    }

    if (filters.developerOrder) {
        // Developer ports first; within each group by number.
        std::stable_sort(kept.begin(), kept.end(), [](const Port* a, const Port* b) {
            const bool aFirst = isDeveloperPort(a->number);
            const bool bFirst = isDeveloperPort(b->number);
            if (aFirst != bFirst) {
                return aFirst;
            }
            return a->number < b->number;
        });
    } else {
        std::stable_sort(kept.begin(), kept.end(), [](const Port* a, const Port* b) { return a->number < b->number; });
    }

    listed.ports.reserve(kept.size());
    for (const Port* port : kept) {
        listed.ports.push_back(*port);
    }
    return listed;
}

std::vector<PortListRule::PortGroup> PortListRule::groups(const std::vector<Port>& ports, bool grouped)
{
    // Ungrouped: a single group labelled other, holding every position in order.
    if (!grouped) {
        PortGroup all{Port::Category::other, {}};
        all.positions.reserve(ports.size());
        for (std::size_t position = 0; position < ports.size(); ++position) {
            all.positions.push_back(position);
        }
        return {std::move(all)};
    }
    // The map only collects; the output order is categoryOrder's, and a category without ports
    // yields no group.
    std::map<Port::Category, std::vector<std::size_t>> byCategory;
    for (std::size_t position = 0; position < ports.size(); ++position) {
        byCategory[ports[position].category()].push_back(position);
    }
    std::vector<PortGroup> result;
    for (Port::Category category : categoryOrder) {
        auto found = byCategory.find(category);
        if (found != byCategory.end()) {
            result.push_back(PortGroup{category, std::move(found->second)});
        }
    }
    return result;
}

}  // namespace tidewell
