/*
 * Returns three strings fixed at build time by TIDEWELL_* macros, exposed to QML as constant
 * properties of a singleton.
 */
#include "settings/BuildSettings.h"

namespace tidewell {

BuildSettings::BuildSettings(QObject* parent) : QObject(parent) {}

QString BuildSettings::websiteURL()
{
    return QStringLiteral(TIDEWELL_WEBSITE_URL);
}

QString BuildSettings::supportEmail()
{
    return QStringLiteral(TIDEWELL_SUPPORT_EMAIL);
}

QString BuildSettings::releasesURL()
{
    return QStringLiteral(TIDEWELL_RELEASES_URL);
}

}  // namespace tidewell
