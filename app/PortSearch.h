#pragma once

#include <QString>

#include <array>
#include <string>

#include "services/Port.h"

namespace tidewell {

// The search test of the port list for one search text, tried in this order: the port number
// as typed, the process name, the PID as typed, the role's label, and the container's name,
// image and ID. Names and labels are compared lower-cased (Unicode's default mapping,
// independent of the locale); numbers as decimal text.
class PortSearch {
public:
    explicit PortSearch(const QString& text);

    bool matches(const Port& port) const;

    // The search text's length in characters as the user sees them (grapheme clusters), not
    // bytes or UTF-16 units.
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

}  // namespace tidewell
