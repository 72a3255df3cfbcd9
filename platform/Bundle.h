#pragma once

#include <QImage>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tidewell {

// The application's bundle: its info dictionary (values under text keys, compiled in at build
// time) and its images, kept in the Qt resource system under ":/bundle/images/<name>.png".
class Bundle {
public:
    static inline const QString shortVersionStringKey = QStringLiteral("CFBundleShortVersionString");
    static inline const QString versionKey = QStringLiteral("CFBundleVersion");

    // A bundle with the given info dictionary (tests); images come from the same resources.
    explicit Bundle(QVariantMap infoDictionary);

    // The application's own bundle: "CFBundleShortVersionString" is the project version and
    // "CFBundleVersion" the build number of the build.
    static const Bundle& main();

    // The value under `key` when it is present and text; absent otherwise.
    std::optional<QString> infoString(const QString& key) const;

    // The bundle image named `name`; a null image when there is none.
    QImage image(const QString& name) const;

    static QString imageResourcePath(const QString& name);

private:
    QVariantMap info_;
};

}  // namespace tidewell
