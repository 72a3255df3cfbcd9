#include "platform/LoginItem.h"

#include "platform/DesktopEntry.h"
#include "platform/FileReplace.h"
#include "platform/XdgDirectories.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <system_error>

namespace tidewell {

// The login item is the XDG autostart entry `<autostart folder>/tidewell.desktop`: a desktop
// entry that session managers (GNOME, KDE, Xfce, LXQt, ...) start at login. Its status:
//
// - notRegistered:    there is no file (and no link) at the entry's path.
// - enabled:          the file is a readable desktop entry of type Application whose Exec starts
//                     this program, which exists and is executable, and the desktop has not
//                     switched it off.
// - requiresApproval: our entry as above, but switched off by the desktop (`Hidden=true`, which
//                     KDE writes, or `X-GNOME-Autostart-enabled=false`, which GNOME writes): it
//                     stays in place yet nothing starts until the user enables it again in the
//                     desktop's own settings. Registering leaves such an entry as it is, so the
//                     application never overrides the user's choice there.
// - notFound:         something is at the entry's path but cannot start this program: it cannot
//                     be read, is no desktop entry of type Application, has no Exec, its program
//                     no longer exists (e.g. the application was moved or removed) or is another
//                     program. Registering writes a fresh entry over it; unregistering removes it.
//
// A broken entry wins over a switched-off one: an entry that is both reads as notFound.

namespace {

const QString entryFileName = QStringLiteral("tidewell.desktop");

QString defaultAutostartDirectory()
{
    return XdgDirectories::configHome() + QStringLiteral("/autostart");
}

// --- Writing Exec -----------------------------------------------------------------------------

// One argument of an Exec key: quoted in double quotes when it holds a reserved character (with
// `"`, `` ` ``, `$` and `\` escaped by a backslash inside the quotes), and every `%` doubled, so
// that it is not taken for a field code.
QString execArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    static const QString escapedInQuotes = QStringLiteral("\"`$\\");
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument) {
        if (reserved.contains(c)) {
            needsQuotes = true;
            break;
        }
    }
    QString result;
    if (needsQuotes) {
        result += u'"';
        for (const QChar c : argument) {
            if (escapedInQuotes.contains(c)) {
                result += u'\\';
            }
            result += c;
        }
        result += u'"';
    } else {
        result = argument;
    }
    result.replace(u'%', QStringLiteral("%%"));
    return result;
}

// A value of type string as written in a desktop file: backslash, newline, tab and carriage
// return become `\\`, `\n`, `\t` and `\r`.
QString escapeStringValue(const QString& value)
{
    QString result;
    result.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'\\': result += QStringLiteral("\\\\"); break;
        case u'\n': result += QStringLiteral("\\n"); break;
        case u'\t': result += QStringLiteral("\\t"); break;
        case u'\r': result += QStringLiteral("\\r"); break;
        default: result += c; break;
        }
    }
    return result;
}

QByteArray entryContent(const QString& programPath)
{
    const QString text = QStringLiteral(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Version=1.5\n"
        "Name=Tidewell\n"
        "Comment=Which processes listen on which TCP ports\n"
        "Exec=%1\n"
        "Icon=tidewell\n"
        "Terminal=false\n"
        "StartupNotify=false\n"
        "Hidden=false\n"
        "X-GNOME-Autostart-enabled=true\n"
        "X-GNOME-Autostart-Delay=5\n"
        "X-KDE-autostart-after=panel\n"
        "X-LXQt-Need-Tray=true\n")
        .arg(escapeStringValue(execArgument(programPath)));
    return text.toUtf8();
}

// --- Reading an entry -------------------------------------------------------------------------

bool isTrue(const QString& value)
{
    return value.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

bool isFalse(const QString& value)
{
    return value.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0;
}

// The same executable file, after following links.
bool isProgram(const QString& candidate, const QString& programPath)
{
    QString resolved = candidate;
    if (!QFileInfo(resolved).isAbsolute()) {
        resolved = QStandardPaths::findExecutable(candidate);
    }
    const QFileInfo info(resolved);
    if (resolved.isEmpty() || !info.isFile() || !info.isExecutable()) {
        return false;
    }
    const QString canonical = info.canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(programPath).canonicalFilePath();
}

// Creates `directory` and its parents; on failure a readable reason.
bool makeDirectory(const QString& directory, QString* reason)
{
    const QFileInfo info(directory);
    if (info.isDir()) {
        return true;
    }
    if (info.exists() || info.isSymLink()) {
        *reason = QStringLiteral("a file of that name is in the way");
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(directory).toStdString()), error);
    if (error) {
        *reason = QString::fromStdString(error.message());
        return false;
    }
    return true;
}

void setError(QString* errorMessage, const QString& text)
{
    if (errorMessage != nullptr) {
        *errorMessage = text;
    }
}

}  // namespace

LoginItem::LoginItem()
    : LoginItem(defaultAutostartDirectory(), QCoreApplication::applicationFilePath())
{
}

LoginItem::LoginItem(QString autostartDirectory, QString programPath)
    : autostartDirectory_(std::move(autostartDirectory))
    , programPath_(std::move(programPath))
{
}

QString LoginItem::entryPath() const
{
    return autostartDirectory_ + u'/' + entryFileName;
}

LoginItem::Status LoginItem::status() const
{
    const QFileInfo info(entryPath());
    if (!info.exists() && !info.isSymLink()) {
        return Status::notRegistered;
    }
    const std::optional<DesktopEntry> entry = info.isFile() ? DesktopEntry::read(entryPath()) : std::nullopt;
    if (!entry || entry->value(QStringLiteral("Type")) != QStringLiteral("Application")) {
        return Status::notFound;
    }
    const QStringList arguments = entry->execArguments();
    if (arguments.isEmpty() || !isProgram(arguments.first(), programPath_)) {
        return Status::notFound;
    }
    if (isTrue(entry->value(QStringLiteral("Hidden"))) ||
        isFalse(entry->value(QStringLiteral("X-GNOME-Autostart-enabled")))) {
        return Status::requiresApproval;
    }
    return Status::enabled;
}

bool LoginItem::registerItem(QString* errorMessage)
{
    QString reason;
    if (!makeDirectory(autostartDirectory_, &reason)) {
        setError(errorMessage, QStringLiteral("Cannot create the folder %1: %2").arg(autostartDirectory_, reason));
        return false;
    }
    // The user switched the entry off in the desktop's settings: only they can switch it on.
    if (status() == Status::requiresApproval) {
        return true;
    }
    // A fresh entry, also over a broken one or one for another program; a link at its name is
    // replaced, and what it points to is left alone.
    if (const QString failure = replaceFile(entryPath(), entryContent(programPath_)); !failure.isEmpty()) {
        setError(errorMessage, QStringLiteral("Cannot write %1: %2").arg(entryPath(), failure));
        return false;
    }
    return true;
}

bool LoginItem::unregisterItem(QString* errorMessage)
{
    const QFileInfo info(entryPath());
    if (!info.exists() && !info.isSymLink()) {
        return true;
    }
    QFile file(entryPath());
    if (!file.remove()) {
        setError(errorMessage, QStringLiteral("Cannot remove %1: %2").arg(entryPath(), file.errorString()));
        return false;
    }
    return true;
}

}  // namespace tidewell
