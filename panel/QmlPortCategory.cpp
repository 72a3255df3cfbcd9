/*
 * Maps an int from QML back to a Port::Category case and returns that case's display text.
 */
#include "panel/QmlPortCategory.h"

#include <algorithm>

namespace tidewell {

QmlPortCategory::QmlPortCategory(QObject* parent)
    : QObject(parent)
{
}

QString QmlPortCategory::label(int category) const
{
    const auto& all = Port::allCategories;
    // A linear search over all cases, so an int that matches no case yields an empty string.
    const auto found = std::find_if(all.begin(), all.end(), [&](Port::Category c) { return int(c) == category; });
    if (found == all.end()) {
        return {};
    }
    const std::string_view text = toString(*found);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace tidewell
