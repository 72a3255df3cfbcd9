#pragma once

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace tidewell {

// The usage-analytics client: receives named events with optional parameters and keeps named
// text user properties that go with every later event. One client serves the whole process;
// the application configures it and switches collection on once at launch, and otherwise only
// logs events and sets user properties. Parameter values are QString, qint64, double or bool.
//
// Clients report no failures: an event that cannot be kept is dropped.
class AnalyticsClient {
public:
    // The client's predefined screen-view event and its parameters.
    static inline const QString screenViewEvent = QStringLiteral("screen_view");
    static inline const QString screenNameParameter = QStringLiteral("screen_name");
    static inline const QString screenClassParameter = QStringLiteral("screen_class");

    virtual ~AnalyticsClient() = default;

    virtual void configure() = 0;
    virtual void setCollectionEnabled(bool enabled) = 0;
    virtual void logEvent(const QString& name, const std::optional<QVariantMap>& parameters = std::nullopt) = 0;
    virtual void setUserProperty(const QString& name, const QString& value) = 0;

    // The process-wide client; the file client unless another one has been installed.
    // Installing and reading may happen on any thread; the client's operations are meant
    // for the GUI thread.
    static std::shared_ptr<AnalyticsClient> shared();

    // Makes `client` the process-wide client and returns the one it replaces (null when the
    // default had not been created yet). Installing null brings back the default file client.
    static std::shared_ptr<AnalyticsClient> install(std::shared_ptr<AnalyticsClient> client);
};

}  // namespace tidewell
