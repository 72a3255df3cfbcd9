#include "platform/Workspace.h"

#include "platform/DesktopEntry.h"
#include "platform/UrlOpener.h"
#include "platform/XdgDirectories.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace tidewell {

namespace {

// The paths under which an executable is known: as found, and with links followed (a process
// listing may give either). Empty when `program` is not an executable file, or, as a bare name,
// is found in none of the folders of `searchPath`.
QStringList executablePaths(const QString& program, const QStringList& searchPath)
{
    if (program.isEmpty()) {
        return {};
    }
    const QString found = QStandardPaths::findExecutable(program, searchPath);
    if (found.isEmpty()) {
        return {};
    }
    QStringList paths{QDir::cleanPath(found)};
    const QString canonical = QFileInfo(found).canonicalFilePath();
    if (!canonical.isEmpty() && canonical != paths.first()) {
        paths.append(canonical);
    }
    return paths;
}

// The `*.desktop` files under `directory` by desktop-file ID (the path below the folder with
// each "/" turned into "-"), in the order of their IDs so that the first-entry rule does not
// depend on the order in which the file system lists them.
QList<std::pair<QString, QString>> desktopFilesById(const QString& directory)
{
    QList<std::pair<QString, QString>> files;
    const QDir root(directory);
    QDirIterator it(directory, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.append({root.relativeFilePath(path).replace(u'/', u'-'), path});
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The image of a desktop entry's Icon value: an absolute image path, or a name in the icon theme.
QIcon entryIcon(const QString& icon)
{
    if (QDir::isAbsolutePath(icon)) {
        return QIcon(icon);
    }
    return QIcon::fromTheme(icon);
}

}  // namespace

Workspace::Workspace(QObject* parent)
    : QObject(parent)
    , searchPath_(qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts))
{
    connect(&indexWatcher_, &QFutureWatcherBase::finished, this, [this] {
        applicationIcons_ = indexWatcher_.result();
        iconCache_.clear();
        emit iconsChanged();
    });
    // The worker gets copies of everything it reads; it never touches this object, so a
    // workspace destroyed before it finishes only drops the result (with the watcher).
    indexWatcher_.setFuture(QtConcurrent::run(&Workspace::readApplicationIcons, applicationDirectories(), searchPath_));
}

Workspace::~Workspace() = default;

Workspace* Workspace::shared()
{
    static QPointer<Workspace> workspace;
    if (!workspace) {
        workspace = new Workspace(QCoreApplication::instance());
    }
    return workspace;
}

namespace {

QPointer<Workspace>& installedWorkspace()
{
    static QPointer<Workspace> workspace;
    return workspace;
}

}  // namespace

Workspace* Workspace::current()
{
    return installedWorkspace() ? installedWorkspace().data() : shared();
}

Workspace* Workspace::install(Workspace* workspace)
{
    Workspace* previous = installedWorkspace();
    installedWorkspace() = workspace;
    return previous;
}

QIcon Workspace::applicationIcon(const QString& path)
{
    if (path.isEmpty()) {
        return {};
    }
    const auto cached = iconCache_.constFind(path);
    if (cached != iconCache_.cend()) {
        return *cached;
    }
    const QIcon icon = lookUpIcon(path);
    iconCache_.insert(path, icon);
    return icon;
}

bool Workspace::isIconIndexReady() const
{
    return applicationIcons_.has_value();
}

QIcon Workspace::lookUpIcon(const QString& path) const
{
    if (applicationIcons_) {
        for (const QString& known : executablePaths(path, searchPath_)) {
            const auto found = applicationIcons_->constFind(known);
            if (found == applicationIcons_->cend()) {
                continue;
            }
            return entryIcon(*found);  // null when the theme lacks the application's icon
        }
    }
    return {};
}

bool Workspace::openUrl(const QUrl& url) const
{
    if (url.isEmpty() || !url.isValid() || url.isRelative()) {
        return false;
    }
    return UrlOpener::shared()->openUrl(url);
}

QStringList Workspace::applicationDirectories()
{
    QStringList directories{XdgDirectories::dataHome() + QStringLiteral("/applications")};
    for (const QString& dataDirectory : XdgDirectories::dataDirs()) {
        directories.append(dataDirectory + QStringLiteral("/applications"));
    }
    return directories;
}

Workspace::ApplicationIcons Workspace::readApplicationIcons(const QStringList& applicationDirectories,
                                                            const QStringList& searchPath)
{
    ApplicationIcons icons;
    QSet<QString> seenIds;
    for (const QString& directory : applicationDirectories) {
        for (const auto& [id, path] : desktopFilesById(directory)) {
            if (seenIds.contains(id)) {
                continue;  // shadowed by the entry of the same ID in an earlier folder
            }
            seenIds.insert(id);
            const std::optional<DesktopEntry> entry = DesktopEntry::read(path);
            if (!entry || entry->value(QStringLiteral("Type")) != QStringLiteral("Application")) {
                continue;
            }
            const QString icon = entry->value(QStringLiteral("Icon"));
            if (icon.isEmpty()) {
                continue;
            }
            QStringList programs;
            if (entry->contains(QStringLiteral("TryExec"))) {
                programs = executablePaths(entry->value(QStringLiteral("TryExec")), searchPath);
                if (programs.isEmpty()) {
                    continue;  // the application is not installed
                }
            }
            const QStringList arguments = entry->execArguments();
            if (!arguments.isEmpty()) {
                programs += executablePaths(arguments.first(), searchPath);
            }
            for (const QString& program : programs) {
                if (!icons.contains(program)) {
                    icons.insert(program, icon);
                }
            }
        }
    }
    return icons;
}

}  // namespace tidewell
