#include "platform/UrlOpener.h"

#include <QDesktopServices>

#include <mutex>

namespace tidewell {

namespace {

class DesktopUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

std::mutex& openerMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<UrlOpener>& currentOpener()
{
    static std::shared_ptr<UrlOpener> opener;
    return opener;
}

}  // namespace

std::shared_ptr<UrlOpener> UrlOpener::shared()
{
    const std::lock_guard lock(openerMutex());
    auto& opener = currentOpener();
    if (!opener) {
        opener = std::make_shared<DesktopUrlOpener>();
    }
    return opener;
}

std::shared_ptr<UrlOpener> UrlOpener::install(std::shared_ptr<UrlOpener> opener)
{
    const std::lock_guard lock(openerMutex());
    auto& current = currentOpener();
    auto previous = std::move(current);
    current = std::move(opener);
    return previous;
}

}  // namespace tidewell
