/*
 * Holds the info dictionary and resolves images by name for a bundle. The main bundle's dictionary
 * is built once from the compiled-in strings, leaving out any that are empty.
 */
#include "platform/Bundle.h"

#include "resources/BundleInfo.h"

#include <QMetaType>

#include <utility>

namespace tidewell {

namespace {

QVariantMap compiledInfoDictionary()
{
    QVariantMap info;
    const auto add = [&info](const QString& key, const char* value) {
        const QString text = QString::fromUtf8(value);
        // An empty compiled-in string leaves its key out, so infoString reports it absent rather
        // than empty.
        if (!text.isEmpty()) {
            info.insert(key, text);
        }
    };
    add(Bundle::shortVersionStringKey, bundleinfo::shortVersionString);
    add(Bundle::versionKey, bundleinfo::bundleVersion);
    return info;
}

}  // namespace

Bundle::Bundle(QVariantMap infoDictionary) : info_(std::move(infoDictionary)) {}

const Bundle& Bundle::main()
{
    // A function-local static is built on the first call only, and every later call returns the
    // same object.
    static const Bundle bundle(compiledInfoDictionary());
    return bundle;
}

std::optional<QString> Bundle::infoString(const QString& key) const
{
    const auto it = info_.constFind(key);
    // Only a value stored as QString counts; a number under the key reads as absent.
    if (it == info_.cend() || it.value().metaType() != QMetaType::fromType<QString>()) {
        return std::nullopt;
    }
    return it.value().toString();
}

QString Bundle::imageResourcePath(const QString& name)
{
    return QStringLiteral(":/bundle/images/") + name + QStringLiteral(".png");
}

QImage Bundle::image(const QString& name) const
{
    return QImage(imageResourcePath(name));
}

}  // namespace tidewell
