#pragma once

// A small HTTP server on 127.0.0.1 for tests of the update check: it answers each request with
// a canned response, or holds the connection until the test releases it.
//
//     HttpResponder responder;
//     responder.answerWith(HttpResponder::response(200, R"({"latest_version":"1.2.0", ...})", "OK"));
//     VersionManager manager(responder.baseURL(), bundle);

#include <gtest/gtest.h>

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstddef>
#include <map>
#include <utility>
#include <vector>

namespace tidewell::test {

class HttpResponder : public QObject {
public:
    HttpResponder()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
            }
        });
    }

    QString baseURL() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

    // A whole HTTP response with a JSON body.
    static QByteArray response(int status, const QByteArray& body, const QByteArray& reason = "Whatever")
    {
        QByteArray raw = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
        raw += "Content-Type: application/json\r\nConnection: close\r\n";
        raw += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        return raw;
    }

    // Answers every later request at once with `raw` (empty: close without a word), then
    // closes the connection, or with `keepOpen` leaves it open as a server that has more to
    // send would.
    void answerWith(QByteArray raw, bool keepOpen = false)
    {
        immediate_ = std::move(raw);
        keepOpen_ = keepOpen;
        holding_ = false;
        dripIntervalMs_ = 0;
    }
    // Answers every later request with `head` at once, then one more byte of body every
    // `intervalMs`, for as long as the client listens: a server that never quite finishes.
    void answerDripping(QByteArray head, int intervalMs)
    {
        answerWith(std::move(head), true);
        dripIntervalMs_ = intervalMs;
    }
    // Keeps later requests waiting until release().
    void hold() { holding_ = true; }
    // Answers the oldest waiting request.
    void release(const QByteArray& raw)
    {
        ASSERT_FALSE(waiting_.empty());
        QTcpSocket* socket = waiting_.front();
        waiting_.erase(waiting_.begin());
        send(socket, raw);
    }

    std::size_t waitingCount() const { return waiting_.size(); }
    const std::vector<QByteArray>& requests() const { return requests_; }

private:
    void readRequest(QTcpSocket* socket)
    {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n")) {
            return;
        }
        requests_.push_back(buffer);
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        if (holding_) {
            waiting_.push_back(socket);
        } else if (keepOpen_) {
            socket->write(immediate_);
            if (dripIntervalMs_ > 0) {
                auto* drip = new QTimer(socket);
                connect(drip, &QTimer::timeout, socket, [socket] { socket->write(" "); });
                drip->start(dripIntervalMs_);
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        } else {
            send(socket, immediate_);
        }
    }

    static void send(QTcpSocket* socket, const QByteArray& raw)
    {
        socket->write(raw);
        socket->disconnectFromHost();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer server_;
    QByteArray immediate_;
    bool keepOpen_ = false;
    int dripIntervalMs_ = 0;
    bool holding_ = false;
    std::vector<QTcpSocket*> waiting_;
    std::map<QTcpSocket*, QByteArray> buffers_;
    std::vector<QByteArray> requests_;
};

}  // namespace tidewell::test
