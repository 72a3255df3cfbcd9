/*
 * Holds the panel's state: the scanned ports, the filtered and ordered list shown from them, the
 * search text, the favourites and the stored flags, each with a change signal. Scans run through
 * Background, and each gets a rising number; a result is stored only if it is at least as new as
 * the last one applied, so an older scan that ends late changes nothing. A repeating timer,
 * running only while the panel is open, starts quiet refreshes. Killing a port first checks the
 * listed process and scans again afterwards. Flags and favourites are read from the user defaults
 * at construction and written back through their stores.
 */
#include "app/AppState.h"

#include <QElapsedTimer>
#include <QPointF>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/AnalyticsManager.h"
#include "app/Background.h"
#include "app/PortListRule.h"
#include "platform/LoginItem.h"
#include "services/DebugLog.h"
#include "services/PortScanner.h"
#include "services/ProcessManager.h"

namespace tidewell {

namespace {

// Length in milliseconds of the animation announced around a refresh's change, passed with the
// easing curve in animatedChangeBegan.
constexpr int refreshAnimationMs = 200;

// Calls `handle` with the error that a scan or a kill threw; one that is no std::exception comes
// as "unknown error".
template <typename Handler>
void withError(const std::exception_ptr& error, Handler&& handle)
{
    try {
        // Rethrowing is how the exception's type is reached from an exception_ptr; the handler
        // runs exactly once in either branch.
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        handle(thrown);
    } catch (...) {
        handle(std::runtime_error("unknown error"));
    }
}

QString scanFailureText(const std::exception& error)
{
    return QStringLiteral("Failed to scan ports: ") + AnalyticsManager::errorDescription(error);
}

// The flags kept in the user defaults, in the order they are read and written, with the fields
// that hold them.
struct StoredFlag {
    // Bound by reference to one of SettingsStore's flags, which also supplies the defaultValue
    // used by resetSettings.
    const SettingsStore::Flag& flag;
    bool (AppState::*get)() const;
    void (AppState::*set)(bool);
};

// launchAtLogin comes last, so loadSettings can overwrite it from the login item's real status
// right after the loop.
constexpr std::array<StoredFlag, 5> storedFlags = {{
    {SettingsStore::showSystemProcesses, &AppState::showSystemProcesses, &AppState::setShowSystemProcesses},
    {SettingsStore::sortByDeveloperPriority, &AppState::sortByDeveloperPriority,
     &AppState::setSortByDeveloperPriority},
    {SettingsStore::showDockIcon, &AppState::showDockIcon, &AppState::setShowDockIcon},
    {SettingsStore::showConfirmationDialogs, &AppState::showConfirmationDialogs,
     &AppState::setShowConfirmationDialogs},
    {SettingsStore::launchAtLogin, &AppState::launchAtLogin, &AppState::setLaunchAtLogin},
}};

}  // namespace

// A Bezier curve with control points (0.42, 0) and (0.58, 1): slow at both ends and fastest in the
// middle. Built anew on each call.
QEasingCurve AppState::easeInOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

AppState::AppState(UserDefaults& defaults, LoginItem& loginItem, Scanner scanner, QObject* parent)
    : QObject(parent)
    , loginItem_(loginItem)
    , scanner_(scanner ? std::move(scanner) : Scanner(&PortScanner::scanPorts))
    , settings_(defaults)
    , favoritesStore_(defaults)
{
    // Favourites come first: the flag setters in loadSettings call applyFilters, which then
    // already sees the stored favourites.
    loadFavorites();
    loadSettings();
}

AppState::~AppState() = default;

QVariantList AppState::developerPortNumbers()
{
    const auto& numbers = PortListRule::developerPorts();
    QVariantList list;
    list.reserve(static_cast<qsizetype>(numbers.size()));
    for (const std::int64_t number : numbers) {
        list.append(QVariant::fromValue<qint64>(number));
    }
    return list;
}

// Setters: store, notify, then run the field's observer if it has one. All of this happens
// on every assignment, whether or not the value changed.

void AppState::setPorts(std::vector<Port> ports)
{
    ports_ = std::move(ports);
    emit portsChanged();
}

void AppState::setFilteredPorts(std::vector<Port> ports)
{
    filteredPorts_ = std::move(ports);
    emit filteredPortsChanged();
}

void AppState::setSearchText(const QString& text)
{
    searchText_ = text;
    emit searchTextChanged();
    // Each change of the search text re-runs the filters, which may log a "search" feature event.
    applyFilters();
}

void AppState::setIsScanning(bool scanning)
{
    isScanning_ = scanning;
    emit isScanningChanged();
}

void AppState::setLastScanDate(const std::optional<QDateTime>& date)
{
    lastScanDate_ = date;
    emit lastScanDateChanged();
}

void AppState::setFavorites(const QSet<qint64>& favorites)
{
    favorites_ = favorites;
    emit favoritesChanged();
}

void AppState::setShowSystemProcesses(bool show)
{
    showSystemProcesses_ = show;
    emit showSystemProcessesChanged();
    applyFilters();
}

void AppState::setShowOnlyFavorites(bool show)
{
    showOnlyFavorites_ = show;
    emit showOnlyFavoritesChanged();
    applyFilters();
}

void AppState::setSortByDeveloperPriority(bool sort)
{
    sortByDeveloperPriority_ = sort;
    emit sortByDeveloperPriorityChanged();
    applyFilters();
}

void AppState::setShowDockIcon(bool show)
{
    showDockIcon_ = show;
    emit showDockIconChanged();
}

void AppState::setShowConfirmationDialogs(bool show)
{
    showConfirmationDialogs_ = show;
    emit showConfirmationDialogsChanged();
}

void AppState::setLaunchAtLogin(bool launch)
{
    launchAtLogin_ = launch;
    emit launchAtLoginChanged();
    // Assigning the flag also registers or unregisters the login item; updateLaunchAtLogin handles
    // a failure.
    updateLaunchAtLogin(launch);
}

void AppState::setErrorMessage(const std::optional<QString>& message)
{
    errorMessage_ = message;
    emit errorMessageChanged();
}

void AppState::setIsPopoverOpen(bool open)
{
    isPopoverOpen_ = open;
    emit isPopoverOpenChanged();
}

// Auto-refresh

void AppState::invalidateRefreshTimer()
{
    if (refreshTimer_ != nullptr) {
        refreshTimer_->stop();
        // Later, in case this runs from within the timer's own signal.
        refreshTimer_->deleteLater();
        // Nulled at once so that startAutoRefresh and any later call see no timer while the old
        // one awaits deletion.
        refreshTimer_ = nullptr;
    }
}

void AppState::startAutoRefresh()
{
    // Any earlier timer goes first, so at most one runs; with the panel closed, none is left.
    invalidateRefreshTimer();
    if (!isPopoverOpen_) {
        return;
    }
    refreshTimer_ = new QTimer(this);
    // The interval is in seconds: 2.5 becomes 2500 ms. The timer repeats until invalidated.
    refreshTimer_->setInterval(std::chrono::milliseconds(std::lround(autoRefreshInterval * 1000)));
    refreshTimer_->setSingleShot(false);
    connect(refreshTimer_, &QTimer::timeout, this, &AppState::autoRefreshTick);
    refreshTimer_->start();
}

void AppState::autoRefreshTick()
{
    // A tick while any scan or refresh is still out is skipped, so slow scans do not pile up.
    if (isPopoverOpen_ && scansInFlight_ == 0) {
        refresh();
    }
}

// Scans

std::uint64_t AppState::beginScan(bool full)
{
    // scansInFlight_ counts every outstanding scan; fullScansInFlight_ counts only those from
    // scanPorts.
    ++scansInFlight_;
    if (full) {
        ++fullScansInFlight_;
    }
    // Numbers start at 1 and only grow; the returned one identifies this scan in endScan.
    return ++lastStartedScan_;
}

bool AppState::endScan(std::uint64_t number, bool full)
{
    --scansInFlight_;
    if (full) {
        --fullScansInFlight_;
    }
    // The counters drop whether or not the result applies. Example: scans 4 and 5 start, 5 ends
    // first and sets lastAppliedScan_ to 5; when 4 ends, 4 < 5, so its result or error is dropped.
    if (number < lastAppliedScan_) {
        return false;
    }
    lastAppliedScan_ = number;
    return true;
}

void AppState::scanPorts()
{
    const std::uint64_t number = beginScan(true);
    setIsScanning(true);
    setErrorMessage(std::nullopt);
    QElapsedTimer started;
    started.start();

    // The scanner is copied into the work, so the work reads no member of AppState.
    Background::run(
        this, [scanner = scanner_] { return scanner(); },
        [this, number, started](std::vector<Port> result) {
            const bool applies = endScan(number, true);
            // Taken before the conditional move below, so the event reports the size even when the
            // result is dropped.
            const auto found = static_cast<qint64>(result.size());
            if (applies) {
                storeScanResult(std::move(result));
            }
            // isScanning stays true while another full scan is still out; a refresh never clears
            // it.
            if (fullScansInFlight_ == 0) {
                setIsScanning(false);
            }
            // Every scan that ran is counted, also one whose result a newer one has replaced.
            const double seconds = static_cast<double>(started.nsecsElapsed()) / 1e9;
            AnalyticsManager::logPortScanCompleted(found, seconds);
        },
        [this, number](const std::exception_ptr& error) {
            // A stale scan's error shows no message, but isScanning and the app_error event are
            // handled as for a current one.
            const bool applies = endScan(number, true);
            withError(error, [this, applies](const std::exception& cause) {
                if (applies) {
                    setErrorMessage(scanFailureText(cause));
                }
                if (fullScansInFlight_ == 0) {
                    setIsScanning(false);
                }
                AnalyticsManager::logAppError(cause, QStringLiteral("port_scan"));
            });
        });
}

void AppState::refresh()
{
    // A refresh is not full: it never sets isScanning, though it still clears any error message.
    const std::uint64_t number = beginScan(false);
    setErrorMessage(std::nullopt);

    Background::run(
        this, [scanner = scanner_] { return scanner(); },
        [this, number](std::vector<Port> result) {
            if (!endScan(number, false)) {
                return;
            }
            // changeAnimation_ is set only while storeScanResult emits its change signals, between
            // animatedChangeBegan and animatedChangeEnded.
            changeAnimation_ = ChangeAnimation{refreshAnimationMs, easeInOut()};
            emit animatedChangeBegan(changeAnimation_->durationMs, changeAnimation_->easing);
            storeScanResult(std::move(result));
            changeAnimation_.reset();
            emit animatedChangeEnded();
        },
        [this, number](const std::exception_ptr& error) {
            // A stale refresh's error is dropped entirely: no message and, unlike in scanPorts, no
            // app_error event.
            if (!endScan(number, false)) {
                return;
            }
            withError(error, [this](const std::exception& cause) { setErrorMessage(scanFailureText(cause)); });
        });
}

void AppState::killPort(const QString& portId, qint64 number, int pid)
{
    const std::string id = portId.toStdString();
    // Looked up by id in ports_, the full scanned list, not in the filtered one.
    const auto listed = std::find_if(ports_.begin(), ports_.end(), [&](const Port& port) { return port.id() == id; });
    const bool listedWithProcess = listed != ports_.end() && listed->processInfo;
    // The panel showed no process, and none is listed: nothing to end.
    if (!listedWithProcess && pid == 0) {
        return;
    }
    // What the request names is no longer what the list holds: nothing is signalled.
    if (!listedWithProcess || listed->processInfo->pid != pid) {
        // The mismatch ends like a failed kill: killEnded logs it, scans again and emits
        // killFinished(false).
        killEnded(std::make_exception_ptr(ProcessManager::ProcessError::processChanged(number)));
        return;
    }
    const ProcessInfo& process = *listed->processInfo;
    // The port number and the process's start time go to killProcess along with the pid.
    const ProcessManager::SeenProcess seen{listed->number, process.startTime};
    // At once, never queued behind scans that wait on a hung command.
    Background::runAtOnce(
        this, [pid = process.pid, container = process.dockerInfo, seen] {
            ProcessManager::killProcess(pid, container, seen);
        },
        [this] { killEnded(nullptr); }, [this](const std::exception_ptr& error) { killEnded(error); });
}

void AppState::killEnded(const std::exception_ptr& error)
{
    if (!error) {
        // On success the scan is started before killFinished(true) is emitted.
        scanPorts();
        emit killFinished(true);
        return;
    }
    // Both error types of the services give their text form as what().
    withError(error, [](const std::exception& failure) {
        DebugLog::print(std::string("Failed to kill process: ") + failure.what());
    });
    // Whatever failed, the row may show a process that is gone or has changed: the list is read
    // again so that no stale row stays.
    scanPorts();
    emit killFinished(false);
}

void AppState::storeScanResult(std::vector<Port> ports)
{
    // The list is stored and dated before applyFilters derives the shown list from it.
    setPorts(std::move(ports));
    setLastScanDate(QDateTime::currentDateTime());
    applyFilters();
}

// Filters and order

void AppState::applyFilters()
{
    PortListRule::Listed listed = PortListRule::list(ports_, PortListRule::Filters{
                                                                 .searchText = searchText_,
                                                                 .showSystemProcesses = showSystemProcesses_,
                                                                 .showOnlyFavorites = showOnlyFavorites_,
                                                                 .favorites = favorites_,
                                                                 .developerOrder = sortByDeveloperPriority_,
                                                             });
    // listed.search is filled by PortListRule. The event is logged on every run that yields it,
    // including runs caused by scans and toggles.
    if (listed.search) {
        AnalyticsManager::logFeatureUsed(QStringLiteral("search"),
                                         AnalyticsParameters{
                                             {QStringLiteral("query_length"), listed.search->queryLength},
                                             {QStringLiteral("results_count"), listed.search->results},
                                         });
    }
    setFilteredPorts(std::move(listed.ports));
}

void AppState::toggleFavorite(qint64 number)
{
    QSet<qint64> updated = favorites_;
    // remove reports whether the number was present: with {3000}, toggling 3000 gives {} and
    // toggling 8080 gives {3000, 8080}.
    if (!updated.remove(number)) {
        updated.insert(number);
    }
    // The set is assigned whole so favoritesChanged fires once; then the set is stored and the
    // list re-filtered.
    setFavorites(updated);
    saveFavorites();
    applyFilters();
}

// Stored settings and favourites

void AppState::loadFavorites()
{
    // With nothing stored, the favourites stay empty and favoritesChanged is not emitted.
    if (std::optional<QSet<qint64>> stored = favoritesStore_.load()) {
        setFavorites(*stored);
    }
}

void AppState::saveFavorites()
{
    favoritesStore_.save(favorites_);
}

void AppState::loadSettings()
{
    // Each value goes through the public setter, so its observer runs: applyFilters for the filter
    // flags, and updateLaunchAtLogin for launchAtLogin, which may register or unregister the login
    // item before its status is read below.
    for (const StoredFlag& stored : storedFlags) {
        (this->*stored.set)(settings_.load(stored.flag));
    }
    // Show what the system really does now.
    setLaunchAtLogin(loginItem_.status() == LoginItem::Status::enabled);
}

void AppState::saveSettings()
{
    for (const StoredFlag& stored : storedFlags) {
        settings_.save(stored.flag, (this->*stored.get)());
    }
}

void AppState::resetSettings()
{
    // Observers run for each default, the login item's included, and saveSettings then writes all
    // five flags.
    for (const StoredFlag& stored : storedFlags) {
        (this->*stored.set)(stored.flag.defaultValue);
    }
    saveSettings();
}

void AppState::updateLaunchAtLogin(bool enabled)
{
    // Nothing is done when the item is already in the wanted state. When disabling, any status
    // other than notRegistered is treated as registered.
    const LoginItem::Status status = loginItem_.status();
    QString error;
    bool succeeded = false;
    if (enabled) {
        if (status == LoginItem::Status::enabled) {
            return;
        }
        succeeded = loginItem_.registerItem(&error);
    } else {
        if (status == LoginItem::Status::notRegistered) {
            return;
        }
        succeeded = loginItem_.unregisterItem(&error);
    }

    if (succeeded) {
        // Success writes every flag, not just launchAtLogin.
        saveSettings();
        return;
    }

    DebugLog::print(("Failed to update launch at login: " + error).toStdString());
    // The restore below calls this method again through setLaunchAtLogin; if that attempt fails
    // too, it returns here, so at most one restore is tried.
    if (restoringLaunchAtLogin_) {
        return;
    }
    // Set the flag back; its observer brings the login item in line with it, once.
    restoringLaunchAtLogin_ = true;
    setLaunchAtLogin(!enabled);
    restoringLaunchAtLogin_ = false;
}

}  // namespace tidewell
