#include "panel/PortListModel.h"

#include <QSet>

#include <algorithm>
#include <string_view>
#include <utility>

#include "app/PortListRule.h"
#include "platform/Workspace.h"
#include "services/SystemProcesses.h"
#include "services/Text.h"

namespace tidewell {

namespace {

QString qText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Every field, where Port's own equality looks at the number and address only: a row's facts
// come from most of them, and a field that none reads changes too rarely to be worth telling
// apart.
bool sameFields(const Port& a, const Port& b)
{
    if (a.number != b.number || a.address != b.address || a.state != b.state || a.ipVersion != b.ipVersion ||
        a.processInfo.has_value() != b.processInfo.has_value()) {
        return false;
    }
    if (!a.processInfo) {
        return true;
    }
    const ProcessInfo& p = *a.processInfo;
    const ProcessInfo& q = *b.processInfo;
    return p.pid == q.pid && p.name == q.name && p.path == q.path && p.user == q.user && p.command == q.command &&
           p.isSystemProcess == q.isSystemProcess && p.dockerInfo == q.dockerInfo;
}

// A process or container name as the kill alert's sentence names it: a name of any length keeps
// the alert's buttons inside the panel, cut in the middle so that both of its ends still show;
// set apart (text::isolated) so that direction marks in it cannot reorder the PID and the port.
QString alertName(const std::string& name)
{
    constexpr std::size_t longestAlertName = 60;
    return qText(text::isolated(text::middleElided(name, longestAlertName)));
}

const DockerInfo* containerOf(const Port& port)
{
    return port.processInfo && port.processInfo->dockerInfo ? &*port.processInfo->dockerInfo : nullptr;
}

// Marks one longest strictly increasing subsequence of `values`.
std::vector<bool> longestIncreasingSubsequence(const std::vector<int>& values)
{
    // tails[k]: the index of the smallest value that ends an increasing run of length k + 1.
    std::vector<std::size_t> tails;
    std::vector<std::size_t> previous(values.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto place = std::lower_bound(tails.begin(), tails.end(), values[i],
                                            [&](std::size_t tail, int value) { return values[tail] < value; });
        if (place != tails.begin()) {
            previous[i] = *(place - 1);
        }
        if (place == tails.end()) {
            tails.push_back(i);
        } else {
            *place = i;
        }
    }
    std::vector<bool> marked(values.size(), false);
    for (std::size_t i = tails.empty() ? values.size() : tails.back(); i < values.size(); i = previous[i]) {
        marked[i] = true;
    }
    return marked;
}

}  // namespace

const std::array<QStringView, 16>& PortListModel::developerProcessKeywords()
{
    static const std::array<QStringView, 16> keywords = {
        u"node",  u"adb",   u"python", u"java",  u"docker", u"postgres", u"mysql", u"mongodb",
        u"redis", u"nginx", u"apache", u"npm",   u"yarn",   u"git",      u"gradle", u"maven",
    };
    return keywords;
}

bool PortListModel::isDeveloperProcess(const QString& processName)
{
    // QString::toLower applies the Unicode default case mapping; it never consults the locale.
    const QString lowered = processName.toLower();
    const auto& keywords = developerProcessKeywords();
    return std::any_of(keywords.begin(), keywords.end(),
                       [&](QStringView keyword) { return lowered.contains(keyword); });
}

PortListModel::PortListModel(QObject* parent)
    : QAbstractListModel(parent)
    , workspace_(Workspace::current())
{
    // Whether the desktop has an image for an executable is known once its entries are read.
    connect(workspace_, &Workspace::iconsChanged, this, &PortListModel::updateIconRules);
}

PortListModel::IconRule PortListModel::iconRuleOf(const Port& port) const
{
    if (!port.processInfo) {
        return NoProcessTile;
    }
    const ProcessInfo& process = *port.processInfo;
    if (process.dockerInfo) {
        return ContainerImageIcon;
    }
    if (isDeveloperProcess(QString::fromStdString(process.name))) {
        return DeveloperProcessIcon;
    }
    const std::optional<std::string> iconPath = process.appIconPath();
    if (iconPath && !iconPath->empty() && workspace_ &&
        !workspace_->applicationIcon(QString::fromStdString(*iconPath)).isNull()) {
        return ApplicationIcon;
    }
    return ProcessNameIcon;
}

PortListModel::Facts PortListModel::factsOf(const Port& port) const
{
    Facts facts;
    facts.iconRule = iconRuleOf(port);
    const QString number = QString::number(port.number);
    if (!port.processInfo) {
        facts.killMessage = QStringLiteral("Are you sure you want to terminate Unknown (PID: 0) on port %1?").arg(number);
        facts.killButtonLabel = QStringLiteral("Kill Process");
        return facts;
    }
    const ProcessInfo& process = *port.processInfo;
    facts.hasProcess = true;
    facts.processName = QString::fromStdString(process.name);
    facts.pid = process.pid;
    facts.user = QString::fromStdString(process.user);
    facts.isCritical = isCritical(process);
    facts.appIconPath = QString::fromStdString(process.appIconPath().value_or(std::string()));
    facts.iconName = facts.processName;
    if (process.dockerInfo) {
        const DockerInfo& container = *process.dockerInfo;
        facts.hasContainer = true;
        facts.containerName = QString::fromStdString(container.containerName);
        facts.containerID = QString::fromStdString(container.containerID);
        facts.imageName = QString::fromStdString(container.imageName);
        facts.iconName = facts.imageName;
        facts.killMessage =
            QStringLiteral("Are you sure you want to stop the Docker container '%1' (ID: %2) on port %3?")
                .arg(alertName(container.containerName), facts.containerID, number);
        facts.killButtonLabel = QStringLiteral("Stop Container");
    } else {
        facts.killMessage = QStringLiteral("Are you sure you want to terminate %1 (PID: %2) on port %3?")
                                .arg(alertName(process.name), QString::number(facts.pid), number);
        facts.killButtonLabel = QStringLiteral("Kill Process");
    }
    return facts;
}

void PortListModel::updateIconRules()
{
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        Row& entry = rows_[row];
        if (entry.isHeader) {
            continue;
        }
        const IconRule rule = iconRuleOf(entry.port);
        if (rule != entry.facts.iconRule) {
            entry.facts.iconRule = rule;
            const QModelIndex changed = index(static_cast<int>(row));
            emit dataChanged(changed, changed, {IconRuleRole});
        }
    }
}

void PortListModel::setAppState(AppState* appState)
{
    if (appState == appState_) {
        return;
    }
    if (appState_) {
        disconnect(appState_, nullptr, this, nullptr);
    }
    appState_ = appState;
    if (appState_) {
        // The flag is set before the state lists the ports in their new order: the rows are
        // regrouped first, then reordered, as two changes.
        connect(appState_, &AppState::sortByDeveloperPriorityChanged, this,
                [this] { setGrouped(PortListRule::grouped(appState_->sortByDeveloperPriority())); });
        connect(appState_, &AppState::filteredPortsChanged, this, [this] { setPorts(appState_->filteredPorts()); });
        setGrouped(PortListRule::grouped(appState_->sortByDeveloperPriority()));
        setPorts(appState_->filteredPorts());
    }
    emit appStateChanged();
}

bool PortListModel::shows(const std::vector<Port>& ports) const
{
    if (ports.size() != static_cast<std::size_t>(portCount_)) {
        return false;
    }
    return std::all_of(rows_.begin(), rows_.end(), [&](const Row& row) {
        return row.isHeader || sameFields(row.port, ports[row.listPosition]);
    });
}

std::vector<Port> PortListModel::portsShown() const
{
    std::vector<Port> ports(static_cast<std::size_t>(portCount_));
    for (const Row& row : rows_) {
        if (!row.isHeader) {
            ports[row.listPosition] = row.port;
        }
    }
    return ports;
}

void PortListModel::setPorts(const std::vector<Port>& ports)
{
    if (shows(ports)) {
        return;
    }
    portCount_ = static_cast<int>(ports.size());
    apply(rowsFor(ports, grouped_));
    emit portsChanged();
}

void PortListModel::setGrouped(bool grouped)
{
    if (grouped == grouped_) {
        return;
    }
    grouped_ = grouped;
    apply(rowsFor(portsShown(), grouped_));
    emit groupedChanged();
}

int PortListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant PortListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.column() != 0 || index.row() >= rowCount()) {
        return {};
    }
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case IsHeaderRole: return row.isHeader;
    case GroupCategoryRole: return static_cast<int>(row.groupCategory);
    case GroupLabelRole: return qText(toString(row.groupCategory));
    case GroupCountRole: return row.groupCount;
    default: break;
    }
    if (row.isHeader) {
        return {};
    }
    const Facts& facts = row.facts;
    switch (role) {
    case PortIdRole: return row.id;
    case NumberRole: return static_cast<int>(row.port.number);
    case HasProcessRole: return facts.hasProcess;
    case ProcessNameRole: return facts.processName;
    case PidRole: return facts.pid;
    case ProcessUserRole: return facts.user;
    case HasContainerRole: return facts.hasContainer;
    case ContainerNameRole: return facts.containerName;
    case ContainerIDRole: return facts.containerID;
    case ImageNameRole: return facts.imageName;
    case IsCriticalRole: return facts.isCritical;
    case IconRuleRole: return static_cast<int>(facts.iconRule);
    case AppIconPathRole: return facts.appIconPath;
    case IconNameRole: return facts.iconName;
    case KillMessageRole: return facts.killMessage;
    case KillButtonLabelRole: return facts.killButtonLabel;
    default: return {};
    }
}

QHash<int, QByteArray> PortListModel::roleNames() const
{
    return {
        {PortIdRole, "portId"},
        {NumberRole, "number"},
        {HasProcessRole, "hasProcess"},
        {ProcessNameRole, "processName"},
        {PidRole, "pid"},
        {ProcessUserRole, "user"},
        {HasContainerRole, "hasContainer"},
        {ContainerNameRole, "containerName"},
        {ContainerIDRole, "containerID"},
        {ImageNameRole, "imageName"},
        {IsCriticalRole, "isCritical"},
        {IconRuleRole, "iconRule"},
        {AppIconPathRole, "appIconPath"},
        {IconNameRole, "iconName"},
        {KillMessageRole, "killMessage"},
        {KillButtonLabelRole, "killButtonLabel"},
        {GroupCategoryRole, "groupCategory"},
        {GroupLabelRole, "groupLabel"},
        {GroupCountRole, "groupCount"},
        {IsHeaderRole, "isHeader"},
    };
}

int PortListModel::rowOf(const QString& portId) const
{
    const auto found = std::find_if(rows_.begin(), rows_.end(),
                                    [&](const Row& row) { return !row.isHeader && row.id == portId; });
    return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

int PortListModel::nextPortRow(int row, bool forward) const
{
    const int count = static_cast<int>(rows_.size());
    const int step = forward ? 1 : -1;
    for (int next = std::clamp(row, -1, count) + step; next >= 0 && next < count; next += step) {
        if (!rows_[static_cast<std::size_t>(next)].isHeader) {
            return next;
        }
    }
    return -1;
}

std::vector<PortListModel::Row> PortListModel::rowsFor(const std::vector<Port>& ports, bool grouped)
{
    std::vector<Row> rows;
    rows.reserve(ports.size() + (grouped ? PortListRule::categoryOrder.size() : 0));
    QHash<QString, int> seen;
    for (const PortListRule::PortGroup& group : PortListRule::groups(ports, grouped)) {
        if (grouped) {
            Row header;
            header.isHeader = true;
            header.groupCategory = group.category;
            header.groupCount = static_cast<int>(group.positions.size());
            rows.push_back(std::move(header));
        }
        for (const std::size_t position : group.positions) {
            Row row;
            row.port = ports[position];
            row.id = QString::fromStdString(row.port.id());
            row.occurrence = seen[row.id]++;
            row.listPosition = position;
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

bool PortListModel::sameContent(const Row& a, const Row& b)
{
    return a.isHeader == b.isHeader && a.groupCategory == b.groupCategory && a.groupCount == b.groupCount &&
           sameFields(a.port, b.port);
}

// A header row by its category (no port id is empty). A port row by its id, its occurrence and
// whether it shows a container: a container's row is taller (two name lines), and a row must
// never change its height in place, as a list view that is moving rows at that moment would
// leave them where the old height put them. A port that gains or loses its container is
// therefore a row that goes and another that comes.
PortListModel::RowKey PortListModel::keyOf(const Row& row)
{
    if (row.isHeader) {
        return RowKey(QString(), static_cast<int>(row.groupCategory));
    }
    return RowKey(row.id, 2 * row.occurrence + (containerOf(row.port) != nullptr ? 1 : 0));
}

void PortListModel::apply(std::vector<Row> target)
{
    const int oldCount = rowCount();
    removeRowsNotIn(target);
    placeRowsAs(target);
    refreshChangedRows(target);
    if (rowCount() != oldCount) {
        emit countChanged();
    }
}

void PortListModel::removeRowsNotIn(const std::vector<Row>& target)
{
    QSet<RowKey> targetKeys;
    for (const Row& row : target) {
        targetKeys.insert(keyOf(row));
    }

    // Back to front, one signal per run of neighbours.
    for (int last = rowCount() - 1; last >= 0; --last) {
        if (targetKeys.contains(keyOf(rows_[static_cast<std::size_t>(last)]))) {
            continue;
        }
        int first = last;
        while (first > 0 && !targetKeys.contains(keyOf(rows_[static_cast<std::size_t>(first - 1)]))) {
            --first;
        }
        beginRemoveRows({}, first, last);
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        endRemoveRows();
        last = first;
    }
}

void PortListModel::placeRowsAs(std::vector<Row>& target)
{
    // The largest set of kept rows whose order already agrees with the target stays where it is;
    // every other kept row moves once, so one port moved elsewhere is one move.
    QHash<RowKey, int> keptAt;
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        keptAt.insert(keyOf(rows_[row]), static_cast<int>(row));
    }
    std::vector<int> keptPositions;
    for (const Row& row : target) {
        const auto found = keptAt.constFind(keyOf(row));
        if (found != keptAt.constEnd()) {
            keptPositions.push_back(found.value());
        }
    }
    const std::vector<bool> keptStays = longestIncreasingSubsequence(keptPositions);

    // Walks the target order: each new run is inserted, and each moving row is moved, right
    // after the row placed before it. Rows still to be moved may sit between placed ones, but
    // the placed rows are always in target order and ahead of every staying row not yet reached.
    int placed = -1;  // the row of the last target row put in place
    std::size_t keptIndex = 0;
    for (std::size_t i = 0; i < target.size();) {
        const RowKey key = keyOf(target[i]);
        if (!keptAt.contains(key)) {
            std::size_t end = i + 1;
            while (end < target.size() && !keptAt.contains(keyOf(target[end]))) {
                ++end;
            }
            for (std::size_t fresh = i; fresh < end; ++fresh) {
                if (!target[fresh].isHeader) {
                    target[fresh].facts = factsOf(target[fresh].port);
                }
            }
            const int first = placed + 1;
            const int last = first + static_cast<int>(end - i) - 1;
            beginInsertRows({}, first, last);
            rows_.insert(rows_.begin() + first, target.begin() + static_cast<std::ptrdiff_t>(i),
                         target.begin() + static_cast<std::ptrdiff_t>(end));
            endInsertRows();
            placed = last;
            i = end;
            continue;
        }
        const auto isKey = [&](const Row& row) { return keyOf(row) == key; };
        if (keptStays[keptIndex]) {
            placed = static_cast<int>(std::find_if(rows_.begin() + placed + 1, rows_.end(), isKey) - rows_.begin());
        } else {
            const int from = static_cast<int>(std::find_if(rows_.begin(), rows_.end(), isKey) - rows_.begin());
            placed = moveRowAfter(from, placed);
        }
        ++keptIndex;
        ++i;
    }
}

int PortListModel::moveRowAfter(int from, int placed)
{
    const int to = placed + 1;
    if (from == to) {
        return to;
    }
    beginMoveRows({}, from, from, {}, to);
    if (from > to) {
        std::rotate(rows_.begin() + to, rows_.begin() + from, rows_.begin() + from + 1);
    } else {
        std::rotate(rows_.begin() + from, rows_.begin() + from + 1, rows_.begin() + to);
    }
    endMoveRows();
    return from > to ? to : to - 1;
}

void PortListModel::refreshChangedRows(std::vector<Row>& target)
{
    // The rows match the target one for one; one signal per run of neighbours.
    int changedFrom = -1;
    for (int row = 0; row <= rowCount(); ++row) {
        const bool changed = row < rowCount() && !sameContent(rows_[static_cast<std::size_t>(row)],
                                                              target[static_cast<std::size_t>(row)]);
        if (changed) {
            Row& fresh = target[static_cast<std::size_t>(row)];
            if (!fresh.isHeader) {
                fresh.facts = factsOf(fresh.port);
            }
            rows_[static_cast<std::size_t>(row)] = std::move(fresh);
            if (changedFrom < 0) {
                changedFrom = row;
            }
            continue;
        }
        if (row < rowCount()) {
            rows_[static_cast<std::size_t>(row)].listPosition = target[static_cast<std::size_t>(row)].listPosition;
        }
        if (changedFrom >= 0) {
            emit dataChanged(index(changedFrom), index(row - 1));
            changedFrom = -1;
        }
    }
}

}  // namespace tidewell
