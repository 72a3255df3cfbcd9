/*
 * Both functions forward to Swappable with AnalyticsClientFile as its second type argument. The
 * default and replacement behaviour the header describes happens there.
 */
#include "platform/AnalyticsClient.h"

#include "platform/AnalyticsClientFile.h"
#include "platform/Swappable.h"

namespace tidewell {

using SharedClient = Swappable<AnalyticsClient, AnalyticsClientFile>;

std::shared_ptr<AnalyticsClient> AnalyticsClient::shared()
{
    return SharedClient::shared();
}

std::shared_ptr<AnalyticsClient> AnalyticsClient::install(std::shared_ptr<AnalyticsClient> client)
{
    return SharedClient::install(std::move(client));
}

}  // namespace tidewell
