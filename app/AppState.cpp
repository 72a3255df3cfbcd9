#include "app/AppState.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointF>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "app/AnalyticsManager.h"
#include "app/Background.h"
#include "platform/LoginItem.h"
#include "platform/UserDefaults.h"
#include "services/DebugLog.h"
#include "services/PortScanner.h"
#include "services/ProcessManager.h"

namespace tidewell {

namespace {

const QString showSystemProcessesKey = QStringLiteral("showSystemProcesses");
const QString sortByDeveloperPriorityKey = QStringLiteral("sortByDeveloperPriority");
const QString showDockIconKey = QStringLiteral("showDockIcon");
const QString showConfirmationDialogsKey = QStringLiteral("showConfirmationDialogs");
const QString launchAtLoginKey = QStringLiteral("launchAtLogin");
const QString favoritesKey = QStringLiteral("favorites");

constexpr int autoRefreshIntervalMs = 5000;
constexpr int refreshAnimationMs = 200;

constexpr std::array<std::int64_t, 43> developerPortList = {
    3000, 3001, 3002, 3003, 3004, 4200, 5173, 5174, 5175,  5176,  4000, 8000, 8001, 8002, 8003,
    8004, 5001, 4567, 9292, 3005, 8080, 8081, 8888, 8889,  9000,  5432, 3306, 27017, 6379, 5433,
    5434, 28015, 5672, 15672, 9092, 2181, 61613, 61616, 6380, 11211, 8443, 3128, 8118,
};

// The standard ease-in-out timing curve: cubic Bézier through (0.42, 0) and (0.58, 1).
QEasingCurve easeInOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

// The search text in the forms the search test compares with.
struct SearchQuery {
    std::string asTyped;  // UTF-8, for the port number and PID
    QString lowered;      // for names with letters beyond ASCII
    std::string loweredUtf8;
};

constexpr char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether `text`, lower-cased, contains the lower-cased query. Lower-casing uses the Unicode
// default mapping, independent of the locale; on ASCII text that is A-Z to a-z alone, which is
// done here in place without building a string.
bool loweredContains(std::string_view text, const SearchQuery& query)
{
    if (isAscii(text)) {
        const std::string_view needle = query.loweredUtf8;
        if (needle.size() > text.size()) {
            return false;
        }
        for (std::size_t start = 0; start + needle.size() <= text.size(); ++start) {
            std::size_t i = 0;
            while (i < needle.size() && asciiLower(text[start + i]) == needle[i]) {
                ++i;
            }
            if (i == needle.size()) {
                return true;
            }
        }
        return false;
    }
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().contains(query.lowered);
}

bool decimalContains(std::int64_t value, const std::string& query)
{
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string_view(buffer, static_cast<std::size_t>(end - buffer)).find(query) != std::string_view::npos;
}

// The search test, tried in this order: the port number as typed, the process name, the PID as
// typed, the role's label (looked up in `roleMatches`, which holds the answer for each role),
// and the container's name, image and ID.
bool matchesSearch(const Port& port, const SearchQuery& query, const std::array<bool, 8>& roleMatches)
{
    if (decimalContains(port.number, query.asTyped)) {
        return true;
    }
    const auto& process = port.processInfo;
    if (process && loweredContains(process->name, query)) {
        return true;
    }
    if (process && decimalContains(process->pid, query.asTyped)) {
        return true;
    }
    if (roleMatches[static_cast<std::size_t>(port.category())]) {
        return true;
    }
    if (process && process->dockerInfo) {
        const DockerInfo& docker = *process->dockerInfo;
        return loweredContains(docker.containerName, query) || loweredContains(docker.imageName, query) ||
               loweredContains(docker.containerID, query);
    }
    return false;
}

// Calls `handle` with the error that a scan threw.
template <typename Handler>
void withScanError(const std::exception_ptr& error, Handler&& handle)
{
    try {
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

}  // namespace

AppState::AppState(UserDefaults& defaults, LoginItem& loginItem, Scanner scanner, QObject* parent)
    : QObject(parent)
    , defaults_(defaults)
    , loginItem_(loginItem)
    , scanner_(scanner ? std::move(scanner) : Scanner(&PortScanner::scanPorts))
{
    loadFavorites();
    loadSettings();
}

AppState::~AppState() = default;

const std::array<std::int64_t, 43>& AppState::developerPorts()
{
    return developerPortList;
}

QVariantList AppState::developerPortNumbers()
{
    QVariantList list;
    list.reserve(static_cast<qsizetype>(developerPortList.size()));
    for (const std::int64_t number : developerPortList) {
        list.append(QVariant::fromValue<qint64>(number));
    }
    return list;
}

bool AppState::isDeveloperPort(std::int64_t number)
{
    return std::find(developerPortList.begin(), developerPortList.end(), number) != developerPortList.end();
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
        refreshTimer_ = nullptr;
    }
}

void AppState::startAutoRefresh()
{
    invalidateRefreshTimer();
    if (!isPopoverOpen_) {
        return;
    }
    refreshTimer_ = new QTimer(this);
    refreshTimer_->setInterval(autoRefreshIntervalMs);
    refreshTimer_->setSingleShot(false);
    connect(refreshTimer_, &QTimer::timeout, this, &AppState::autoRefreshTick);
    refreshTimer_->start();
}

void AppState::autoRefreshTick()
{
    if (isPopoverOpen_ && scansInFlight_ == 0) {
        refresh();
    }
}

// Scans

std::uint64_t AppState::beginScan(bool full)
{
    ++scansInFlight_;
    if (full) {
        ++fullScansInFlight_;
    }
    return ++lastStartedScan_;
}

bool AppState::endScan(std::uint64_t number, bool full)
{
    --scansInFlight_;
    if (full) {
        --fullScansInFlight_;
    }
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

    Background::run(
        this, [scanner = scanner_] { return scanner(); },
        [this, number, started](std::vector<Port> result) {
            const bool applies = endScan(number, true);
            const auto found = static_cast<qint64>(result.size());
            if (applies) {
                storeScanResult(std::move(result));
            }
            if (fullScansInFlight_ == 0) {
                setIsScanning(false);
            }
            if (applies) {
                const double seconds = static_cast<double>(started.nsecsElapsed()) / 1e9;
                AnalyticsManager::logPortScanCompleted(found, seconds);
            }
        },
        [this, number](const std::exception_ptr& error) {
            const bool applies = endScan(number, true);
            withScanError(error, [this, applies](const std::exception& cause) {
                if (applies) {
                    setErrorMessage(scanFailureText(cause));
                }
                if (fullScansInFlight_ == 0) {
                    setIsScanning(false);
                }
                if (applies) {
                    AnalyticsManager::logAppError(cause, QStringLiteral("port_scan"));
                }
            });
        });
}

void AppState::refresh()
{
    const std::uint64_t number = beginScan(false);
    setErrorMessage(std::nullopt);

    Background::run(
        this, [scanner = scanner_] { return scanner(); },
        [this, number](std::vector<Port> result) {
            if (!endScan(number, false)) {
                return;
            }
            changeAnimation_ = ChangeAnimation{refreshAnimationMs, easeInOut()};
            emit animatedChangeBegan(changeAnimation_->durationMs, changeAnimation_->easing);
            storeScanResult(std::move(result));
            changeAnimation_.reset();
            emit animatedChangeEnded();
        },
        [this, number](const std::exception_ptr& error) {
            if (!endScan(number, false)) {
                return;
            }
            withScanError(error, [this](const std::exception& cause) { setErrorMessage(scanFailureText(cause)); });
        });
}

void AppState::storeScanResult(std::vector<Port> ports)
{
    setPorts(std::move(ports));
    setLastScanDate(QDateTime::currentDateTime());
    applyFilters();
}

// Filters and order

void AppState::applyFilters()
{
    // The passes work on pointers into `ports_`; only the survivors are copied, once, at the end.
    std::vector<const Port*> kept;
    kept.reserve(ports_.size());

    if (searchText_.isEmpty()) {
        for (const Port& port : ports_) {
            kept.push_back(&port);
        }
    } else {
        SearchQuery query;
        query.asTyped = searchText_.toStdString();
        query.lowered = searchText_.toLower();
        query.loweredUtf8 = query.lowered.toStdString();

        // The role test depends on the role alone: answer it once for each of the eight.
        std::array<bool, 8> roleMatches{};
        for (Port::Category category : Port::allCategories) {
            roleMatches[static_cast<std::size_t>(category)] = loweredContains(toString(category), query);
        }

        for (const Port& port : ports_) {
            if (matchesSearch(port, query, roleMatches)) {
                kept.push_back(&port);
            }
        }

        // Characters as the user sees them (grapheme clusters), not bytes or UTF-16 units.
        qint64 queryLength = 0;
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, searchText_);
        while (graphemes.toNextBoundary() != -1) {
            ++queryLength;
        }
        AnalyticsManager::logFeatureUsed(QStringLiteral("search"),
                                         AnalyticsParameters{
                                             {QStringLiteral("query_length"), queryLength},
                                             {QStringLiteral("results_count"), static_cast<qint64>(kept.size())},
                                         });
    }

    if (!showSystemProcesses_) {
        std::erase_if(kept, [](const Port* port) {
            return port->processInfo && ProcessManager::isCritical(*port->processInfo);
        });
    }

    if (showOnlyFavorites_) {
        std::erase_if(kept, [this](const Port* port) { return !favorites_.contains(port->number); });
    }

    if (sortByDeveloperPriority_) {
        // Developer ports first; within each group by number.
        std::stable_sort(kept.begin(), kept.end(), [](const Port* a, const Port* b) {
            const bool aFirst = isDeveloperPort(a->number);
            const bool bFirst = isDeveloperPort(b->number);
            if (aFirst != bFirst) {
                return aFirst;
            }
            return a->number < b->number;
        });
    } else {
        std::stable_sort(kept.begin(), kept.end(), [](const Port* a, const Port* b) { return a->number < b->number; });
    }

    std::vector<Port> result;
    result.reserve(kept.size());
    for (const Port* port : kept) {
        result.push_back(*port);
    }
    setFilteredPorts(std::move(result));
}

void AppState::toggleFavorite(qint64 number)
{
    QSet<qint64> updated = favorites_;
    if (!updated.remove(number)) {
        updated.insert(number);
    }
    setFavorites(updated);
    saveFavorites();
    applyFilters();
}

// Stored settings and favourites

void AppState::loadFavorites()
{
    const std::optional<QByteArray> data = defaults_.dataValue(favoritesKey);
    if (!data) {
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        return;
    }
    QSet<qint64> loaded;
    for (const QJsonValue& element : document.array()) {
        // An integer is a number that converts to a 64-bit integer without loss; the two
        // fallbacks differ, so a value that does not convert shows as a disagreement.
        const qint64 value = element.toInteger(0);
        if (!element.isDouble() || value != element.toInteger(1)) {
            return;
        }
        loaded.insert(value);
    }
    setFavorites(loaded);
}

void AppState::saveFavorites()
{
    QJsonArray numbers;
    for (qint64 number : favorites_) {
        numbers.append(number);
    }
    defaults_.setData(favoritesKey, QJsonDocument(numbers).toJson(QJsonDocument::Compact));
}

void AppState::loadSettings()
{
    setShowSystemProcesses(defaults_.boolValue(showSystemProcessesKey).value_or(true));
    setSortByDeveloperPriority(defaults_.boolValue(sortByDeveloperPriorityKey).value_or(true));
    setShowDockIcon(defaults_.boolValue(showDockIconKey).value_or(false));
    setShowConfirmationDialogs(defaults_.boolValue(showConfirmationDialogsKey).value_or(true));
    setLaunchAtLogin(defaults_.boolValue(launchAtLoginKey).value_or(true));
    // Show what the system really does now.
    setLaunchAtLogin(loginItem_.status() == LoginItem::Status::enabled);
}

void AppState::saveSettings()
{
    defaults_.setBool(showSystemProcessesKey, showSystemProcesses_);
    defaults_.setBool(sortByDeveloperPriorityKey, sortByDeveloperPriority_);
    defaults_.setBool(showDockIconKey, showDockIcon_);
    defaults_.setBool(showConfirmationDialogsKey, showConfirmationDialogs_);
    defaults_.setBool(launchAtLoginKey, launchAtLogin_);
}

void AppState::updateLaunchAtLogin(bool enabled)
{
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
        saveSettings();
        return;
    }

    DebugLog::print(("Failed to update launch at login: " + error).toStdString());
    if (restoringLaunchAtLogin_) {
        return;
    }
    // Set the flag back; its observer brings the login item in line with it, once.
    restoringLaunchAtLogin_ = true;
    setLaunchAtLogin(!enabled);
    restoringLaunchAtLogin_ = false;
}

}  // namespace tidewell
