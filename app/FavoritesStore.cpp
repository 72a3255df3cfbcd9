#include "app/FavoritesStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

#include "platform/UserDefaults.h"

namespace tidewell {

namespace {

const QString favoritesKey = QStringLiteral("favorites");

}  // namespace

std::optional<QSet<qint64>> FavoritesStore::load() const
{
    const std::optional<QByteArray> data = defaults_.dataValue(favoritesKey);
    if (!data) {
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    QSet<qint64> loaded;
    for (const QJsonValue& element : document.array()) {
        // An integer is a number that converts to a 64-bit integer without loss; the two
        // fallbacks differ, so a value that does not convert shows as a disagreement.
        const qint64 value = element.toInteger(0);
        if (!element.isDouble() || value != element.toInteger(1)) {
            return std::nullopt;
        }
        loaded.insert(value);
    }
    return loaded;
}

void FavoritesStore::save(const QSet<qint64>& favorites)
{
    QJsonArray numbers;
    for (qint64 number : favorites) {
        numbers.append(number);
    }
    defaults_.setData(favoritesKey, QJsonDocument(numbers).toJson(QJsonDocument::Compact));
}

}  // namespace tidewell
