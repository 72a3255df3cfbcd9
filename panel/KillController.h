#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "app/AppState.h"
#include "services/Port.h"

namespace tidewell {

// The kill that the panel's root view starts for a port: ends the process (or stops the
// container) off the GUI thread, then runs a full scan; a failure is only printed. Also the
// texts of the confirmation alert, built from the port waiting for confirmation.
//
// Ports travel through QML as QVariants holding a tidewell::Port (the list model's `port`
// role); an invalid QVariant stands for "no port".
class KillController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tidewell::AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)

public:
    explicit KillController(QObject* parent = nullptr);

    AppState* appState() const { return appState_; }
    void setAppState(AppState* state);

    // Ends the process `pid`, or stops the container of `port`'s process when it has one (the
    // record is taken now, so that later changes to the caller's port do not reach the running
    // kill). Returns at once; the kill starts at once, whatever scans are running. A process
    // that is no longer the one the port's record saw (same PID, another start time) is not
    // signalled. On success a full scan follows; on failure one line
    // "Failed to kill process: <text form>" is printed and nothing else changes, except that a
    // changed process is followed by a full scan as well. Several kills may run at once.
    Q_INVOKABLE void performKill(int pid, const QVariant& port);

    // The alert's destructive button: "Stop Container" for a port whose process has a
    // container, "Kill Process" in every other case.
    Q_INVOKABLE static QString confirmButtonLabel(const QVariant& port);
    // The alert's message; empty without a port.
    Q_INVOKABLE static QString confirmationMessage(const QVariant& port);
    Q_INVOKABLE static bool hasProcess(const QVariant& port);
    // The port's process ID, 0 without a process.
    Q_INVOKABLE static int pidOf(const QVariant& port);
    // The port's number, 0 without a port.
    Q_INVOKABLE static qint64 numberOf(const QVariant& port);

    static std::optional<Port> portFrom(const QVariant& value);

signals:
    void appStateChanged();
    // After each kill, when its outcome has been handled.
    void killFinished(bool succeeded);

private:
    QPointer<AppState> appState_;
};

}  // namespace tidewell
