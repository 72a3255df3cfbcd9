#pragma once

#include <QSet>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/Port.h"

namespace tidewell {

// Why a port is listed, where, and under which header: the ports the panel lists and their
// groups, worked out from the port records and the state's filter flags alone. The state
// keeps the list (AppState::applyFilters), the port list model the groups; neither decides
// anything of its own.
class PortListRule {
public:
    PortListRule() = delete;

    // The 43 port numbers that come first in the developer order, in the order the settings
    // show them: exactly the numbers to which the port role table gives a role.
    static const std::array<std::int64_t, 43>& developerPorts();
    static bool isDeveloperPort(std::int64_t number);

    // The flags the list depends on, as the state holds them.
    struct Filters {
        QString searchText;
        bool showSystemProcesses = true;
        bool showOnlyFavorites = false;
        QSet<qint64> favorites;
        // Developer ports first; the list is also grouped by role while this is on.
        bool developerOrder = true;
    };

    // The search test for one search text, tried in this order: the port number as typed, the
    // process name, the PID as typed, the role's label, and the container's name, image and ID.
    // Names and labels are compared lower-cased (Unicode's default mapping, independent of the
    // locale); numbers as decimal text.
    class Search {
    public:
        explicit Search(const QString& text);

        bool matches(const Port& port) const;

        // The search text's length in characters as the user sees them (grapheme clusters),
        // not bytes or UTF-16 units.
        qint64 length() const;

    private:
        bool loweredContains(std::string_view text) const;

        QString text_;
        std::string asTyped_;  // UTF-8, for the port number and PID
        QString lowered_;      // for names with letters beyond ASCII
        std::string loweredUtf8_;
        // The role test depends on the role alone: answered once for each of the eight.
        std::array<bool, Port::allCategories.size()> roleMatches_{};
    };

    // What a search found, for its usage event: the text's length and how many ports it
    // matched before the other filters.
    struct SearchCount {
        qint64 queryLength = 0;
        qint64 results = 0;
    };

    struct Listed {
        std::vector<Port> ports;
        // None for an empty search text, which filters nothing.
        std::optional<SearchCount> search;
    };

    // The search, the system-process filter and the favourites filter, one pass each, then
    // the order: by number, developer ports first in developer order. Ports of one number keep
    // the order they were scanned in.
    static Listed list(const std::vector<Port>& ports, const Filters& filters);

    // Whether the list is shown in groups by role: while it is in developer order.
    static constexpr bool grouped(bool developerOrder) { return developerOrder; }

    // The order in which groups are listed.
    static constexpr std::array<Port::Category, 8> categoryOrder = {
        Port::Category::backend,      Port::Category::frontend, Port::Category::database,
        Port::Category::messageQueue, Port::Category::cache,    Port::Category::proxy,
        Port::Category::othersDocker, Port::Category::other,
    };

    // A group of the list: its role and the positions of its ports in the list, in list order.
    struct PortGroup {
        Port::Category category;
        std::vector<std::size_t> positions;
    };

    // Not grouped: one `other` group of all ports in their order (empty for no ports).
    // Grouped: one group per category of `categoryOrder` that has ports, each port under
    // `Port::category()`, keeping the ports' relative order.
    static std::vector<PortGroup> groups(const std::vector<Port>& ports, bool grouped);
};

}  // namespace tidewell
