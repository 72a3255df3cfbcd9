#pragma once

#include <QFutureWatcher>
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace tidewell {

// The desktop's answers about files and addresses: the icon that stands for an executable, and
// opening an address in the user's browser or mail program.
//
// Icons: the icon of an executable is the one of the installed application whose desktop entry
// starts it. A bare executable that no application entry starts has none: the icon theme's
// "executable file" image would only stand for a missing picture. Which application starts
// which executable is read once from the desktop entries, on a worker thread, when the
// workspace is made; until that index has arrived no executable has an icon, and
// `iconsChanged` tells views to ask again once it has.
//
// Threads: a workspace lives on the GUI thread and is used there only (QIcon and QPixmap are
// GUI-thread types). A QQuickImageProvider asks it from the GUI thread when it is of the Pixmap
// type (`applicationIcon(path).pixmap(size)`); an Image-type provider with asynchronous loading runs
// on a loader thread and must not call it. `readApplicationIcons` alone may run on any thread.
class Workspace : public QObject {
    Q_OBJECT

public:
    // Executable path -> the Icon value of the desktop entry that starts it (an icon name of the
    // icon theme, or an absolute image path).
    using ApplicationIcons = QHash<QString, QString>;

    // Starts reading the desktop entries of `applicationDirectories()` with the executables
    // looked up on the PATH of this moment.
    explicit Workspace(QObject* parent = nullptr);
    ~Workspace() override;

    // The process-wide workspace, made on the first call (GUI thread) and owned by the
    // application object. Whoever hands it to QML keeps the ownership in C++.
    static Workspace* shared();

    // The workspace that icons come from: the one installed last, else shared().
    static Workspace* current();
    // Makes `workspace` the source of icons for whatever asks current() from now on (null:
    // the shared one again); returns the one installed before. Tests install a workspace over
    // fixtures.
    static Workspace* install(Workspace* workspace);

    // The icon of the installed application that starts the file at `path` (an absolute path
    // or, as process listings give it, a bare program name looked up on PATH), cached per
    // path; a null icon when no application entry starts it, when its icon is missing from the
    // theme, or before the entries have been read. GUI thread only.
    QIcon applicationIcon(const QString& path);

    // Whether the desktop entries have been read and `applicationIcon` uses them.
    bool isIconIndexReady() const;

    // Opens `url` through the process-wide UrlOpener. An empty, invalid or relative address
    // (one without a scheme) is refused: false, and nothing opens. GUI thread only.
    Q_INVOKABLE bool openUrl(const QUrl& url) const;

    // The `applications` folders of the XDG data directories, in lookup order: under
    // $XDG_DATA_HOME first, then under each folder of $XDG_DATA_DIRS.
    static QStringList applicationDirectories();

    // Reads the desktop entries (`*.desktop`, subfolders included) of `applicationDirectories`.
    // An entry counts when its Type is Application, it names an Icon, and its TryExec, when it
    // has one, is an installed program; hidden entries and those shown in no menu count too.
    // It maps the program that its Exec starts (the first word) and its TryExec, each resolved
    // (absolute, or looked up on `searchPath`) to an existing executable file, under that path
    // and the path with links followed. The first entry wins: an entry shadows those with the
    // same desktop-file ID in later folders, and an executable keeps the icon of the first entry
    // that maps it. Any thread.
    static ApplicationIcons readApplicationIcons(const QStringList& applicationDirectories,
                                                 const QStringList& searchPath);

signals:
    // The answers of `applicationIcon` may have changed (the desktop entries have been read).
    void iconsChanged();

private:
    QIcon lookUpIcon(const QString& path) const;

    QStringList searchPath_;
    std::optional<ApplicationIcons> applicationIcons_;
    QHash<QString, QIcon> iconCache_;
    QFutureWatcher<ApplicationIcons> indexWatcher_;
};

}  // namespace tidewell
