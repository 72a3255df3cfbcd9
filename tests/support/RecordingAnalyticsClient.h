#pragma once

// A usage-analytics client for tests: keeps every event and user property in the order in which
// it arrives. `ScopedRecordingAnalytics` installs a fresh one as the process-wide client and puts
// the previous client back when it goes away:
//
//     tidewell::test::ScopedRecordingAnalytics analytics;
//     ... code under test ...
//     EXPECT_EQ(analytics->events, (std::vector<RecordedEvent>{{"click", QVariantMap{...}}}));
//
// Parameter maps compare strictly: same keys, and for each key the same value kind (QString,
// qint64, double, bool) and the same value. Write expected integers as qint64(...).

#include "platform/AnalyticsClient.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tidewell::test {

// True when both maps hold the same keys with values of the same kind and equal value.
inline bool sameParameters(const QVariantMap& a, const QVariantMap& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const auto other = b.constFind(it.key());
        if (other == b.cend() || it.value().metaType() != other.value().metaType() || it.value() != other.value()) {
            return false;
        }
    }
    return true;
}

// Readable form of a parameter map for failure messages: each value with its kind.
inline std::string describeParameters(const QVariantMap& parameters)
{
    std::string text = "{";
    bool first = true;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        if (!first) {
            text += ", ";
        }
        first = false;
        text += '"' + it.key().toStdString() + "\": " + it.value().metaType().name() + '(' +
                it.value().toString().toStdString() + ')';
    }
    return text + "}";
}

struct RecordedEvent {
    QString name;
    std::optional<QVariantMap> parameters;

    friend bool operator==(const RecordedEvent& a, const RecordedEvent& b)
    {
        if (a.name != b.name || a.parameters.has_value() != b.parameters.has_value()) {
            return false;
        }
        return !a.parameters || sameParameters(*a.parameters, *b.parameters);
    }

    friend void PrintTo(const RecordedEvent& event, std::ostream* out)
    {
        *out << '"' << event.name.toStdString() << '"';
        if (event.parameters) {
            *out << ' ' << describeParameters(*event.parameters);
        } else {
            *out << " (no parameters)";
        }
    }
};

struct RecordedUserProperty {
    QString name;
    QString value;

    friend bool operator==(const RecordedUserProperty&, const RecordedUserProperty&) = default;

    friend void PrintTo(const RecordedUserProperty& property, std::ostream* out)
    {
        *out << property.name.toStdString() << '=' << '"' << property.value.toStdString() << '"';
    }
};

class RecordingAnalyticsClient : public AnalyticsClient {
public:
    void configure() override
    {
        ++configureCount;
        journal.append(QStringLiteral("configure"));
    }
    void setCollectionEnabled(bool enabled) override
    {
        collectionEnabled = enabled;
        journal.append(QStringLiteral("collection ") + (enabled ? "on" : "off"));
    }
    void logEvent(const QString& name, const std::optional<QVariantMap>& parameters = std::nullopt) override
    {
        events.push_back({name, parameters});
        journal.append(QStringLiteral("event ") + name);
    }
    void setUserProperty(const QString& name, const QString& value) override
    {
        userProperties.push_back({name, value});
        journal.append(QStringLiteral("property ") + name);
    }

    // The names of the recorded events, in order.
    QStringList eventNames() const
    {
        QStringList names;
        for (const auto& event : events) {
            names.append(event.name);
        }
        return names;
    }

    // The recorded events with each one's "timestamp" parameter taken out: the facade stamps
    // the time itself, so a test compares everything else.
    std::vector<RecordedEvent> eventsWithoutTimestamps() const
    {
        std::vector<RecordedEvent> result = events;
        for (RecordedEvent& event : result) {
            if (event.parameters) {
                event.parameters->remove(QStringLiteral("timestamp"));
            }
        }
        return result;
    }

    void clear()
    {
        events.clear();
        userProperties.clear();
        journal.clear();
    }

    int configureCount = 0;
    std::optional<bool> collectionEnabled;
    std::vector<RecordedEvent> events;
    std::vector<RecordedUserProperty> userProperties;
    // Every call in arrival order: "configure", "collection on", "property <name>", "event <name>".
    QStringList journal;
};

// The recorded events with the click and page-view timestamps left out, which no test can predict.
inline std::vector<RecordedEvent> eventsWithoutTimestamps(const RecordingAnalyticsClient& client)
{
    std::vector<RecordedEvent> events = client.events;
    for (RecordedEvent& event : events) {
        if (event.parameters) {
            event.parameters->remove(QStringLiteral("timestamp"));
        }
    }
    return events;
}

// Installs a fresh RecordingAnalyticsClient for its lifetime, then restores the previous client.
class ScopedRecordingAnalytics {
public:
    ScopedRecordingAnalytics()
        : client_(std::make_shared<RecordingAnalyticsClient>()), previous_(AnalyticsClient::install(client_))
    {
    }
    ~ScopedRecordingAnalytics() { AnalyticsClient::install(std::move(previous_)); }
    ScopedRecordingAnalytics(const ScopedRecordingAnalytics&) = delete;
    ScopedRecordingAnalytics& operator=(const ScopedRecordingAnalytics&) = delete;

    RecordingAnalyticsClient& client() { return *client_; }
    RecordingAnalyticsClient* operator->() { return client_.get(); }

private:
    std::shared_ptr<RecordingAnalyticsClient> client_;
    std::shared_ptr<AnalyticsClient> previous_;
};

}  // namespace tidewell::test
