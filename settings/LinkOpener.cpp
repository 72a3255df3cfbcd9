#include "settings/LinkOpener.h"

#include <QUrl>

#include "platform/Workspace.h"

namespace tidewell {

LinkOpener::LinkOpener(QObject* parent) : QObject(parent) {}

bool LinkOpener::open(const QString& address) const
{
    // Strict parsing: text with spaces, stray percent signs or other characters that an
    // address cannot hold does not parse, rather than being quietly repaired into one.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid()) {
        return false;
    }
    return Workspace::shared()->openUrl(url);
}

}  // namespace tidewell
