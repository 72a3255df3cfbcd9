#pragma once

#include <QDateTime>
#include <QEasingCurve>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "app/FavoritesStore.h"
#include "app/SettingsStore.h"
#include "services/Port.h"

class QTimer;

namespace tidewell {

class LoginItem;
class UserDefaults;

// The application's one observable state: the scanned ports and what the panel lists of them,
// the search text, the filter and order flags, the favourites, the stored settings and the
// login item, and the auto-refresh timer.
//
// Lives on the GUI thread and is used there only. Every published field is a property whose
// NOTIFY signal is emitted on every assignment, also of an equal value. Some fields have an
// observer that the setter runs after storing and notifying, again on every assignment:
// `searchText` and the three list flags rerun applyFilters(), `launchAtLogin` runs
// updateLaunchAtLogin().
//
// Animated changes: the three changes that a successful refresh() stores (ports, lastScanDate,
// filteredPorts) form one change that views should animate. They are emitted between
// animatedChangeBegan(duration, easing) and animatedChangeEnded(); while the bracket is open,
// changeAnimation() returns the same duration and easing, so a view may also ask from its own
// change handler. Changes outside a bracket are not animated.
class AppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::vector<tidewell::Port> ports READ ports WRITE setPorts NOTIFY portsChanged)
    Q_PROPERTY(std::vector<tidewell::Port> filteredPorts READ filteredPorts NOTIFY filteredPortsChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool isScanning READ isScanning WRITE setIsScanning NOTIFY isScanningChanged)
    Q_PROPERTY(std::optional<QDateTime> lastScanDate READ lastScanDate WRITE setLastScanDate NOTIFY
                   lastScanDateChanged)
    Q_PROPERTY(QSet<qint64> favorites READ favorites WRITE setFavorites NOTIFY favoritesChanged)
    Q_PROPERTY(bool showSystemProcesses READ showSystemProcesses WRITE setShowSystemProcesses NOTIFY
                   showSystemProcessesChanged)
    Q_PROPERTY(bool showOnlyFavorites READ showOnlyFavorites WRITE setShowOnlyFavorites NOTIFY
                   showOnlyFavoritesChanged)
    Q_PROPERTY(bool sortByDeveloperPriority READ sortByDeveloperPriority WRITE setSortByDeveloperPriority NOTIFY
                   sortByDeveloperPriorityChanged)
    Q_PROPERTY(bool showDockIcon READ showDockIcon WRITE setShowDockIcon NOTIFY showDockIconChanged)
    Q_PROPERTY(bool showConfirmationDialogs READ showConfirmationDialogs WRITE setShowConfirmationDialogs NOTIFY
                   showConfirmationDialogsChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage WRITE setErrorMessage NOTIFY
                   errorMessageChanged)
    Q_PROPERTY(bool isPopoverOpen READ isPopoverOpen WRITE setIsPopoverOpen NOTIFY isPopoverOpenChanged)
    // Forms of the fields above for QML, which can pass a std::vector of records or an optional
    // on to C++ but cannot read into them: the number of listed ports, and the last scan's time
    // (invalid while there is none).
    Q_PROPERTY(int filteredPortCount READ filteredPortCount NOTIFY filteredPortsChanged)
    Q_PROPERTY(QDateTime lastScanTime READ lastScanTime NOTIFY lastScanDateChanged)
    // The developer ports as a list of numbers, in display order.
    Q_PROPERTY(QVariantList developerPorts READ developerPortNumbers CONSTANT)

public:
    // Returns the listening ports; may block and throw (SystemCommand::CommandError). Runs on a
    // worker thread, possibly several calls at once.
    using Scanner = std::function<std::vector<Port>()>;

    // Duration and easing of an animated change.
    struct ChangeAnimation {
        int durationMs;
        QEasingCurve easing;
    };

    // Seconds between two firings of the auto-refresh timer.
    static constexpr double autoRefreshInterval = 5.0;

    // The standard ease-in-out timing curve, cubic Bézier through (0.42, 0) and (0.58, 1): the
    // curve of a refresh's animated change, and the one the panel's own ease-in-out motions use.
    static QEasingCurve easeInOut();

    // Starts from the initial values, then loads the favourites and the settings (which runs
    // applyFilters() on the empty list and brings the login item in line with the stored
    // setting). Does not scan. `scanner` defaults to PortScanner::scanPorts.
    AppState(UserDefaults& defaults, LoginItem& loginItem, Scanner scanner = {}, QObject* parent = nullptr);
    ~AppState() override;

    // PortListRule::developerPorts() for QML.
    static QVariantList developerPortNumbers();

    // Field accessors.
    const std::vector<Port>& ports() const { return ports_; }
    void setPorts(std::vector<Port> ports);

    // Written only by applyFilters().
    const std::vector<Port>& filteredPorts() const { return filteredPorts_; }

    const QString& searchText() const { return searchText_; }
    void setSearchText(const QString& text);

    bool isScanning() const { return isScanning_; }
    void setIsScanning(bool scanning);

    const std::optional<QDateTime>& lastScanDate() const { return lastScanDate_; }
    void setLastScanDate(const std::optional<QDateTime>& date);
    QDateTime lastScanTime() const { return lastScanDate_.value_or(QDateTime()); }

    int filteredPortCount() const { return static_cast<int>(filteredPorts_.size()); }

    const QSet<qint64>& favorites() const { return favorites_; }
    void setFavorites(const QSet<qint64>& favorites);
    // Whether `number` is a favourite. A QML binding that calls this should also read
    // `favorites`, so that it is evaluated again when they change.
    Q_INVOKABLE bool isFavorite(qint64 number) const { return favorites_.contains(number); }

    bool showSystemProcesses() const { return showSystemProcesses_; }
    void setShowSystemProcesses(bool show);

    bool showOnlyFavorites() const { return showOnlyFavorites_; }
    void setShowOnlyFavorites(bool show);

    bool sortByDeveloperPriority() const { return sortByDeveloperPriority_; }
    void setSortByDeveloperPriority(bool sort);

    bool showDockIcon() const { return showDockIcon_; }
    void setShowDockIcon(bool show);

    bool showConfirmationDialogs() const { return showConfirmationDialogs_; }
    void setShowConfirmationDialogs(bool show);

    bool launchAtLogin() const { return launchAtLogin_; }
    void setLaunchAtLogin(bool launch);

    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    void setErrorMessage(const std::optional<QString>& message);

    bool isPopoverOpen() const { return isPopoverOpen_; }
    void setIsPopoverOpen(bool open);

    // The running auto-refresh timer, or null when there is none.
    QTimer* refreshTimer() const { return refreshTimer_; }
    // Stops the auto-refresh timer and forgets it.
    Q_INVOKABLE void invalidateRefreshTimer();

    // Set only between animatedChangeBegan() and animatedChangeEnded().
    const std::optional<ChangeAnimation>& changeAnimation() const { return changeAnimation_; }

    // Replaces the timer: a new 5-second one only while the popover is open, else none.
    Q_INVOKABLE void startAutoRefresh();
    // One firing of the timer: refreshes, but only if the popover is (still) open and no scan
    // of any kind is running, so that slow scans never pile up behind the timer.
    void autoRefreshTick();

    // Scans may overlap (the timer waits, but opening the panel, the refresh button, "Scan
    // Again" and the rescan after a kill each start their own). Each scan is numbered as it
    // starts, and its outcome is applied only if no later scan has applied its own first: an
    // older outcome that arrives late is dropped and changes nothing but isScanning (a full
    // scan still logs its event: every scan that ran is counted).

    // The full scan: shows the scanning state, stores the result, logs the scan. Returns at
    // once; the result is applied on the GUI thread when the scanner is done. Never fails:
    // a failure becomes errorMessage and an "app_error" event, and the list stays as it was.
    // isScanning stays true until the last full scan in flight has ended.
    Q_INVOKABLE void scanPorts();
    // The quiet rescan: no scanning state, no usage event; a success is one animated change,
    // a failure only sets errorMessage.
    Q_INVOKABLE void refresh();

    // Ends the process of the listed port `portId` ("<number>-<address>", port `number`), or
    // stops its container, as the record this state holds gives them, provided that record still
    // names process `pid` (the one the panel showed). Returns at once; the kill starts at once on a
    // thread of its own, whatever scans are running. A process that is no longer the one the
    // record saw (same PID, another start time, or no start time read) is not signalled. A
    // success is followed by a full scan; a failure prints one line "Failed to kill process:
    // <text form>" and is followed by a full scan as well. A request for no process (`pid` 0) on a port
    // listed without one, or no longer listed, is left alone. Several kills may run at once;
    // each that starts ends with killFinished().
    Q_INVOKABLE void killPort(const QString& portId, qint64 number, int pid);

    // Recomputes filteredPorts from ports by PortListRule: search, system processes, favourites,
    // order.
    Q_INVOKABLE void applyFilters();

    Q_INVOKABLE void toggleFavorite(qint64 number);

    void loadFavorites();
    void saveFavorites();
    void loadSettings();
    Q_INVOKABLE void saveSettings();
    // Gives the five stored flags their default values, each assignment running its observer
    // even when the flag already holds that value, then stores them.
    Q_INVOKABLE void resetSettings();
    // Registers or unregisters the login item to match `enabled`. A failure is printed, and
    // the flag is set back once, which makes one more attempt for the restored value.
    void updateLaunchAtLogin(bool enabled);

signals:
    void portsChanged();
    void filteredPortsChanged();
    void searchTextChanged();
    void isScanningChanged();
    void lastScanDateChanged();
    void favoritesChanged();
    void showSystemProcessesChanged();
    void showOnlyFavoritesChanged();
    void sortByDeveloperPriorityChanged();
    void showDockIconChanged();
    void showConfirmationDialogsChanged();
    void launchAtLoginChanged();
    void errorMessageChanged();
    void isPopoverOpenChanged();

    // After each kill that killPort() started, once its outcome has been handled.
    void killFinished(bool succeeded);

    void animatedChangeBegan(int durationMs, const QEasingCurve& easing);
    void animatedChangeEnded();

private:
    void setFilteredPorts(std::vector<Port> ports);
    // The outcome of a kill: none on success, else the error it failed with.
    void killEnded(const std::exception_ptr& error);
    void storeScanResult(std::vector<Port> ports);
    // Numbers a scan that starts now.
    std::uint64_t beginScan(bool full);
    // Counts the scan `number` as ended; true when its outcome is to be applied.
    bool endScan(std::uint64_t number, bool full);

    LoginItem& loginItem_;
    Scanner scanner_;
    SettingsStore settings_;
    FavoritesStore favoritesStore_;

    std::vector<Port> ports_;
    std::vector<Port> filteredPorts_;
    QString searchText_;
    bool isScanning_ = false;
    std::optional<QDateTime> lastScanDate_;
    QSet<qint64> favorites_;
    bool showSystemProcesses_ = SettingsStore::showSystemProcesses.defaultValue;
    bool showOnlyFavorites_ = false;
    bool sortByDeveloperPriority_ = SettingsStore::sortByDeveloperPriority.defaultValue;
    bool showDockIcon_ = SettingsStore::showDockIcon.defaultValue;
    bool showConfirmationDialogs_ = SettingsStore::showConfirmationDialogs.defaultValue;
    bool launchAtLogin_ = SettingsStore::launchAtLogin.defaultValue;
    std::optional<QString> errorMessage_;
    bool isPopoverOpen_ = false;
    QTimer* refreshTimer_ = nullptr;

    std::uint64_t lastStartedScan_ = 0;
    // The newest scan whose outcome has been applied; 0 before the first.
    std::uint64_t lastAppliedScan_ = 0;
    int scansInFlight_ = 0;
    int fullScansInFlight_ = 0;

    std::optional<ChangeAnimation> changeAnimation_;
    // True while a failed login-item change sets the flag back: a failure of the attempt that
    // this starts is only printed.
    bool restoringLaunchAtLogin_ = false;
};

}  // namespace tidewell
