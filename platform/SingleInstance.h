#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace tidewell {

// One running Tidewell per user session. The first start holds a lock file in a folder only the
// user can enter for as long as it runs, and listens on a local socket beside it; a later start
// finds the lock taken and asks the running one, over that socket, to open its panel. The folder
// is $XDG_RUNTIME_DIR when that is one (the user's own, mode 0700), else `tidewell-runtime` in
// the user's cache folder ($XDG_CACHE_HOME or ~/.cache), made 0700 when missing. Never a shared
// or the current folder: there another user could hold the lock or listen in Tidewell's place.
// When neither folder will do, there is no check at all (Claim::unchecked).
//
//     SingleInstance instance;
//     if (instance.claim() == SingleInstance::Claim::alreadyRunning) { ...; return 0; }
//     connect(&instance, &SingleInstance::showRequested, ...);
//
// The lock file names the process that holds it, so a lock left behind by a crash is taken over.
// GUI thread only.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        first,           // this is the running instance now
        alreadyRunning,  // another one runs and has been asked to open its panel
        noAnswer,        // another one holds the lock but did not take the request
        unchecked,       // no private folder for the lock: nothing was checked
    };

    // `folder`: where the lock and the socket go; the private folder above when empty.
    explicit SingleInstance(const QString& folder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock, or hands the request to the instance that holds it. Waits at most a few
    // seconds for a running instance that is still starting to listen.
    Claim claim();

    // The private folder described above, made when missing; empty when there is none.
    static QString privateFolder();

signals:
    // Another start asked this instance to open its panel.
    void showRequested();

private:
    void onConnection();

    QString folder_;
    QString lockPath_;
    QString socketPath_;
    QLockFile lock_;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace tidewell
