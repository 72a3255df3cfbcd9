#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTest>

#include <fstream>

#include "support/TestSupport.h"

namespace tidewell::test {

// A D-Bus session bus of the test's own: a dbus-daemon child listening in a temporary folder,
// ended by its PID when the object goes. Its configuration names no service folders, so that a
// call to a name that nobody owns fails at once instead of starting the machine's own service.
//
//     PrivateSessionBus bus;
//     ASSERT_TRUE(bus.isRunning());
//     QDBusConnection client = bus.connect("client");
class PrivateSessionBus {
public:
    PrivateSessionBus()
    {
        const auto config = dir_ / "session.conf";
        std::ofstream(config) << "<busconfig>\n"
                                 "  <type>session</type>\n"
                                 "  <listen>unix:dir="
                              << dir_.path().string()
                              << "</listen>\n"
                                 "  <auth>EXTERNAL</auth>\n"
                                 "  <policy context=\"default\">\n"
                                 "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                 "    <allow eavesdrop=\"true\"/>\n"
                                 "    <allow own=\"*\"/>\n"
                                 "  </policy>\n"
                                 "</busconfig>\n";
        process_.setProgram(QStringLiteral("dbus-daemon"));
        process_.setArguments({QStringLiteral("--config-file=") + QString::fromStdString(config.string()),
                               QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        process_.setStandardInputFile(QProcess::nullDevice());
        process_.start();
        if (!process_.waitForStarted()) {
            return;
        }
        // The address comes as the first line on standard output once the bus listens.
        const bool answered = QTest::qWaitFor([this] {
            process_.waitForReadyRead(50);
            return process_.canReadLine() || process_.state() == QProcess::NotRunning;
        });
        if (!answered) {
            return;
        }
        address_ = QString::fromUtf8(process_.readLine().trimmed());
    }
    ~PrivateSessionBus()
    {
        for (const QString& name : names_) {
            QDBusConnection::disconnectFromBus(name);
        }
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished(5000);
            }
        }
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool isRunning() const { return process_.state() == QProcess::Running && !address_.isEmpty(); }
    const QString& address() const { return address_; }

    // A new connection to the bus under the given connection name, closed when the bus goes.
    QDBusConnection connect(const QString& name)
    {
        names_.push_back(name);
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    TempDir dir_;
    QProcess process_;
    QString address_;
    QStringList names_;
};

}  // namespace tidewell::test
