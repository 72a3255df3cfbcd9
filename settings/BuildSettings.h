#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tidewell {

// The addresses of the product's release, settings of the build, as the singleton
// `BuildSettings` of Tidewell.Settings: the website, the support e-mail address and the page
// from which new releases are downloaded.
class BuildSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString websiteURL READ websiteURL CONSTANT)
    Q_PROPERTY(QString supportEmail READ supportEmail CONSTANT)
    Q_PROPERTY(QString releasesURL READ releasesURL CONSTANT)

public:
    explicit BuildSettings(QObject* parent = nullptr);

    static QString websiteURL();
    static QString supportEmail();
    static QString releasesURL();
};

}  // namespace tidewell
