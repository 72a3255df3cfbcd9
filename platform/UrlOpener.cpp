/*
 * Backs the process-wide opener with a Swappable holder whose default is a private opener that
 * passes each address to QDesktopServices; shared and install only forward to that holder.
 */
#include "platform/UrlOpener.h"

#include <QDesktopServices>

#include "platform/Swappable.h"

namespace tidewell {

namespace {

class DesktopUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

}  // namespace

using SharedOpener = Swappable<UrlOpener, DesktopUrlOpener>;

std::shared_ptr<UrlOpener> UrlOpener::shared()
{
    return SharedOpener::shared();
}

std::shared_ptr<UrlOpener> UrlOpener::install(std::shared_ptr<UrlOpener> opener)
{
    return SharedOpener::install(std::move(opener));
}

}  // namespace tidewell
