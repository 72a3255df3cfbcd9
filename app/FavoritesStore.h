#pragma once

#include <QSet>
#include <QtGlobal>

#include <optional>

namespace tidewell {

class UserDefaults;

// The favourite port numbers in the user defaults: a JSON array of integers stored as data
// under "favorites".
class FavoritesStore {
public:
    explicit FavoritesStore(UserDefaults& defaults) : defaults_(defaults) {}

    // The stored numbers; nothing when none are stored or the stored data is not an array of
    // integers.
    std::optional<QSet<qint64>> load() const;
    void save(const QSet<qint64>& favorites);

private:
    UserDefaults& defaults_;
};

}  // namespace tidewell
