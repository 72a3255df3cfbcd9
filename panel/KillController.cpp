/*
 * Serves QML a port row, held in a QVariant, for the kill confirmation and the kill itself. Every
 * query goes through portFrom, so a variant of another type reads as no port: an empty message,
 * zero pid and number, and "Kill Process". performKill hands the kill to Background::runAtOnce.
 * Its success and failure callbacks rescan through `appState_` where needed and emit killFinished.
 */
#include "panel/KillController.h"

#include <exception>
#include <string>

#include "app/Background.h"
#include "services/DebugLog.h"
#include "services/ProcessManager.h"

namespace tidewell {

KillController::KillController(QObject* parent) : QObject(parent) {}

void KillController::setAppState(AppState* state)
{
    // Setting the same state again emits nothing.
    if (state == appState_) {
        return;
    }
    appState_ = state;
    emit appStateChanged();
}

std::optional<Port> KillController::portFrom(const QVariant& value)
{
    // The type check is exact, so a variant merely convertible to Port counts as no port.
    if (!value.isValid() || value.metaType() != QMetaType::fromType<Port>()) {
        return std::nullopt;
    }
    return value.value<Port>();
}

void KillController::performKill(int pid, const QVariant& port)
{
    const auto processID = static_cast<std::int32_t>(pid);
    std::optional<DockerInfo> container;
    std::optional<ProcessManager::SeenProcess> seen;
    if (const std::optional<Port> record = portFrom(port); record && record->processInfo) {
        const ProcessInfo& process = *record->processInfo;
        container = process.dockerInfo;
        // A SeenProcess is built only when the row's process is the one being killed and its start
        // time is known. Otherwise `seen` stays empty.
        if (process.pid == processID && process.startTime) {
            seen = ProcessManager::SeenProcess{record->number, *process.startTime};
        }
    }
    // At once, never queued behind scans that wait on a hung command.
    Background::runAtOnce(
        this, [processID, container, seen] { ProcessManager::killProcess(processID, container, seen); },
        [this] {
            // `appState_` may never have been set, so the rescan is skipped when it is null.
            if (appState_) {
                appState_->scanPorts();
            }
            emit killFinished(true);
        },
        [this](std::exception_ptr error) {
            std::string text;
            bool listIsStale = false;
            try {
                // Rethrowing sorts the error by type. The ProcessError handler stands first so its
                // case can be read.
                std::rethrow_exception(error);
            } catch (const ProcessManager::ProcessError& failure) {
                text = failure.what();
                // Only the processChanged case marks the list as stale.
                listIsStale = failure.errorCase() == ProcessManager::ProcessError::Case::processChanged;
            } catch (const std::exception& failure) {
                // Both error types of the services give their text form as what().
                text = failure.what();
            } catch (...) {
                text = "unknown error";
            }
            DebugLog::print("Failed to kill process: " + text);
            // The row showed a process that is gone: the list is read again.
            if (listIsStale && appState_) {
                appState_->scanPorts();
            }
            emit killFinished(false);
        });
}

QString KillController::confirmButtonLabel(const QVariant& port)
{
    const std::optional<Port> record = portFrom(port);
    // The label depends only on whether the row's process carries Docker info.
    const bool container = record && record->processInfo && record->processInfo->dockerInfo;
    return container ? QStringLiteral("Stop Container") : QStringLiteral("Kill Process");
}

QString KillController::confirmationMessage(const QVariant& port)
{
    const std::optional<Port> record = portFrom(port);
    if (!record) {
        return {};
    }
    const QString number = QString::number(record->number);
    if (record->processInfo && record->processInfo->dockerInfo) {
        const DockerInfo& docker = *record->processInfo->dockerInfo;
        return QStringLiteral("Are you sure you want to stop the Docker container '%1' (ID: %2) on port %3?")
            .arg(QString::fromStdString(docker.containerName), QString::fromStdString(docker.containerID), number);
    }
    const QString name =
        record->processInfo ? QString::fromStdString(record->processInfo->name) : QStringLiteral("Unknown");
    // A row without process info reads "Unknown (PID: 0)".
    const std::int32_t pid = record->processInfo ? record->processInfo->pid : 0;
    return QStringLiteral("Are you sure you want to terminate %1 (PID: %2) on port %3?")
        .arg(name, QString::number(pid), number);
}

bool KillController::hasProcess(const QVariant& port)
{
    const std::optional<Port> record = portFrom(port);
    return record && record->processInfo;
}

int KillController::pidOf(const QVariant& port)
{
    const std::optional<Port> record = portFrom(port);
    return record && record->processInfo ? record->processInfo->pid : 0;
}

qint64 KillController::numberOf(const QVariant& port)
{
    const std::optional<Port> record = portFrom(port);
    return record ? record->number : 0;
}

}  // namespace tidewell
