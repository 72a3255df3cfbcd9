#pragma once

#include "platform/AnalyticsClient.h"

namespace tidewell::bench {

// Drops every event: the benchmarks measure the program's work, not the event store.
class NullAnalyticsClient : public AnalyticsClient {
public:
    void configure() override {}
    void setCollectionEnabled(bool) override {}
    void logEvent(const QString&, const std::optional<QVariantMap>&) override {}
    void setUserProperty(const QString&, const QString&) override {}
};

}  // namespace tidewell::bench
