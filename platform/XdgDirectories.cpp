#include "platform/XdgDirectories.h"

#include <QDir>

namespace tidewell {

namespace {

QString baseDirectory(const char* variable, const QString& underHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) {
        return QDir::cleanPath(value);
    }
    return QDir(QDir::homePath()).filePath(underHome);
}

}  // namespace

QString XdgDirectories::configHome()
{
    return baseDirectory("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString XdgDirectories::stateHome()
{
    return baseDirectory("XDG_STATE_HOME", QStringLiteral(".local/state"));
}

}  // namespace tidewell
