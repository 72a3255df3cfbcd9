/*
 * Resolves XDG base directories from the environment on every call, keeping no state: each home
 * folder comes from one variable through baseDirectory, and the data search list from
 * XDG_DATA_DIRS.
 */
#include "platform/XdgDirectories.h"

#include <QDir>

namespace tidewell {

namespace {

// Unset, empty or relative values fall back to the folder under home, so XDG_CONFIG_HOME=conf
// gives <home>/.config; an absolute value is cleaned, so /a//b/ gives /a/b.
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

QString XdgDirectories::dataHome()
{
    return baseDirectory("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString XdgDirectories::cacheHome()
{
    return baseDirectory("XDG_CACHE_HOME", QStringLiteral(".cache"));
}

QStringList XdgDirectories::dataDirs()
{
    QStringList directories;
    const QStringList listed = qEnvironmentVariable("XDG_DATA_DIRS").split(u':', Qt::SkipEmptyParts);
    for (const QString& directory : listed) {
        if (QDir::isAbsolutePath(directory)) {
            directories.append(QDir::cleanPath(directory));
        }
    }
    // Also reached when every listed entry was relative, as with XDG_DATA_DIRS=share:lib.
    if (directories.isEmpty()) {
        directories = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    }
    return directories;
}

}  // namespace tidewell
