#include "platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

namespace tidewell {

namespace {

// The one request there is. Anything else from the socket is ignored.
const QByteArray showRequest = QByteArrayLiteral("show\n");

// How long a second start waits for the running one to listen and to read the request.
constexpr int answerTimeoutMs = 5000;

QString runtimeFolder(const QString& folder)
{
    // Qt's runtime location is $XDG_RUNTIME_DIR, or a private folder it makes when that is unset.
    return folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) : folder;
}

}  // namespace

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent),
      lockPath_(QDir(runtimeFolder(folder)).filePath(QStringLiteral("tidewell.lock"))),
      socketPath_(QDir(runtimeFolder(folder)).filePath(QStringLiteral("tidewell.socket"))),
      lock_(lockPath_)
{
    // Only a lock whose process has ended is stale, however old it is.
    lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Claim SingleInstance::claim()
{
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
