#include "platform/AnalyticsClient.h"

#include "platform/AnalyticsClientFile.h"

#include <mutex>

namespace tidewell {

namespace {

std::mutex& clientMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<AnalyticsClient>& currentClient()
{
    static std::shared_ptr<AnalyticsClient> client;
    return client;
}

}  // namespace

std::shared_ptr<AnalyticsClient> AnalyticsClient::shared()
{
    const std::lock_guard lock(clientMutex());
    auto& client = currentClient();
    if (!client) {
        client = std::make_shared<AnalyticsClientFile>();
    }
    return client;
}

std::shared_ptr<AnalyticsClient> AnalyticsClient::install(std::shared_ptr<AnalyticsClient> client)
{
    const std::lock_guard lock(clientMutex());
    auto& current = currentClient();
    auto previous = std::move(current);
    current = std::move(client);
    return previous;
}

}  // namespace tidewell
