#include "platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QFile>
#include <QThread>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/XdgDirectories.h"

namespace tidewell {

namespace {

// The one request there is. Anything else from the socket is ignored.
const QByteArray showRequest = QByteArrayLiteral("show\n");

// How long a second start waits for the running one to listen and to read the request.
constexpr int answerTimeoutMs = 5000;

// Whether `path` is a folder (not a link to one) that this user owns and nobody else may enter.
// With `closeToOthers`, an own folder that others may enter is closed to them first. Looked at
// through one open descriptor, so the folder checked is the folder changed.
bool isPrivateFolder(const QString& path, bool closeToOthers)
{
    if (!QDir::isAbsolutePath(path)) {
        return false;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat status {};
    bool usable = ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid();
    if (usable && (status.st_mode & 077) != 0) {
        usable = closeToOthers && ::fchmod(fd, 0700) == 0;
    }
    ::close(fd);
    return usable;
}

QString folderOrPrivate(const QString& folder)
{
    return folder.isEmpty() ? SingleInstance::privateFolder() : folder;
}

}  // namespace

QString SingleInstance::privateFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime, false)) {
        return QDir::cleanPath(runtime);
    }
    const QString cache = XdgDirectories::cacheHome();
    const QString folder = QDir(cache).filePath(QStringLiteral("tidewell-runtime"));
    // The cache folder is made when missing, as any program that caches would; the private one
    // in it by mkdir, which makes it 0700 and never goes through a link at its name.
    QDir().mkpath(cache);
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    return isPrivateFolder(folder, true) ? folder : QString();
}

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent),
      folder_(folderOrPrivate(folder)),
      lockPath_(folder_.isEmpty() ? QString() : QDir(folder_).filePath(QStringLiteral("tidewell.lock"))),
      socketPath_(folder_.isEmpty() ? QString() : QDir(folder_).filePath(QStringLiteral("tidewell.socket"))),
      lock_(lockPath_)
{
    // Only a lock whose process has ended is stale, however old it is.
    lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Claim SingleInstance::claim()
{
    if (folder_.isEmpty()) {
        return Claim::unchecked;
    }
    if (lock_.tryLock(0)) {
        // A socket file left by a crashed instance would make listening fail.
        QLocalServer::removeServer(socketPath_);
        server_ = std::make_unique<QLocalServer>();
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::onConnection);
        server_->listen(socketPath_);
        return Claim::first;
    }

    // The holder may have taken the lock a moment ago and not be listening yet.
    const QDeadlineTimer deadline(answerTimeoutMs);
    QLocalSocket socket;
    while (true) {
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(int(std::max<qint64>(deadline.remainingTime(), 0)))) {
            break;
        }
        if (deadline.hasExpired()) {
            return Claim::noAnswer;
        }
        socket.abort();
        QThread::msleep(50);
    }
    socket.write(showRequest);
    // The holder closes the connection once it has read the request.
    if (!socket.waitForBytesWritten(answerTimeoutMs) ||
        (socket.state() != QLocalSocket::UnconnectedState && !socket.waitForDisconnected(answerTimeoutMs))) {
        return Claim::noAnswer;
    }
    return Claim::alreadyRunning;
}

void SingleInstance::onConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                // A line is a few bytes; more without one is not a request.
                if (socket->bytesAvailable() > showRequest.size()) {
                    socket->disconnectFromServer();
                }
                return;
            }
            const bool show = socket->readLine() == showRequest;
            socket->disconnectFromServer();
            if (show) {
                emit showRequested();
            }
        });
    }
}

}  // namespace tidewell
