#include "panel/PortListModel.h"

#include <QSet>

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

#include "services/ProcessManager.h"

namespace tidewell {

namespace {

// A header row by its category (no port id is empty). A port row by its id, its occurrence and
// whether it shows a container: a container's row is taller (two name lines), and a row must
// never change its height in place, as a list view that is moving rows at that moment would
// leave them where the old height put them. A port that gains or loses its container is
// therefore a row that goes and another that comes.
using RowKey = std::pair<QString, int>;

QString qText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Every field, where Port's own equality looks at the number and address only: the rows show
// most of them, and the `port` role hands out the whole record.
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

bool sameFields(const std::vector<Port>& a, const std::vector<Port>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Port& x, const Port& y) { return sameFields(x, y); });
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

std::vector<PortListModel::PortGroup> PortListModel::groupedPorts(const std::vector<Port>& ports, bool grouped)
{
    if (!grouped) {
        return {PortGroup{Port::Category::other, ports}};
    }
    std::map<Port::Category, std::vector<Port>> byCategory;
    for (const Port& port : ports) {
        byCategory[port.category()].push_back(port);
    }
    std::vector<PortGroup> groups;
    for (Port::Category category : categoryOrder) {
        auto found = byCategory.find(category);
        if (found != byCategory.end()) {
            groups.push_back(PortGroup{category, std::move(found->second)});
        }
    }
    return groups;
}

PortListModel::PortListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void PortListModel::setPorts(std::vector<Port> ports)
{
    if (sameFields(ports, ports_)) {
        return;
    }
    ports_ = std::move(ports);
    apply(rowsFor(ports_, grouped_));
    emit portsChanged();
}

void PortListModel::setGrouped(bool grouped)
{
    if (grouped == grouped_) {
        return;
    }
    grouped_ = grouped;
    apply(rowsFor(ports_, grouped_));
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
    const Port& port = row.port;
    const ProcessInfo* process = port.processInfo ? &*port.processInfo : nullptr;
    const DockerInfo* container = containerOf(port);

    switch (role) {
    case PortIdRole: return row.id;
    case NumberRole: return static_cast<int>(port.number);
    case AddressRole: return QString::fromStdString(port.address);
    case HasProcessRole: return process != nullptr;
    case ProcessNameRole: return process ? QString::fromStdString(process->name) : QString();
    case PidRole: return process ? process->pid : 0;
    case UserRole: return process ? QString::fromStdString(process->user) : QString();
    case ProcessPathRole: return process && process->path ? QString::fromStdString(*process->path) : QString();
    case HasContainerRole: return container != nullptr;
    case ContainerNameRole: return container ? QString::fromStdString(container->containerName) : QString();
    case ContainerIDRole: return container ? QString::fromStdString(container->containerID) : QString();
    case ImageNameRole: return container ? QString::fromStdString(container->imageName) : QString();
    case IsCriticalRole: return port.processInfo && ProcessManager::isCritical(*port.processInfo);
    case PortRole: return QVariant::fromValue(port);
    default: return {};
    }
}

QHash<int, QByteArray> PortListModel::roleNames() const
{
    return {
        {PortIdRole, "portId"},
        {NumberRole, "number"},
        {AddressRole, "address"},
        {HasProcessRole, "hasProcess"},
        {ProcessNameRole, "processName"},
        {PidRole, "pid"},
        {UserRole, "user"},
        {ProcessPathRole, "processPath"},
        {HasContainerRole, "hasContainer"},
        {ContainerNameRole, "containerName"},
        {ContainerIDRole, "containerID"},
        {ImageNameRole, "imageName"},
        {IsCriticalRole, "isCritical"},
        {GroupCategoryRole, "groupCategory"},
        {GroupLabelRole, "groupLabel"},
        {GroupCountRole, "groupCount"},
        {IsHeaderRole, "isHeader"},
        {PortRole, "port"},
    };
}

int PortListModel::rowOf(const QString& portId) const
{
    const auto found = std::find_if(rows_.begin(), rows_.end(),
                                    [&](const Row& row) { return !row.isHeader && row.id == portId; });
    return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

QVariant PortListModel::portAt(int row) const
{
    if (row < 0 || row >= rowCount() || rows_[static_cast<std::size_t>(row)].isHeader) {
        return {};
    }
    return QVariant::fromValue(rows_[static_cast<std::size_t>(row)].port);
}

std::vector<PortListModel::Row> PortListModel::rowsFor(const std::vector<Port>& ports, bool grouped)
{
    std::vector<Row> rows;
    rows.reserve(ports.size() + (grouped ? categoryOrder.size() : 0));
    QHash<QString, int> seen;
    for (PortGroup& group : groupedPorts(ports, grouped)) {
        if (grouped) {
            Row header;
            header.isHeader = true;
            header.groupCategory = group.category;
            header.groupCount = static_cast<int>(group.ports.size());
            rows.push_back(std::move(header));
        }
        for (Port& port : group.ports) {
            Row row;
            row.id = QString::fromStdString(port.id());
            row.occurrence = seen[row.id]++;
            row.port = std::move(port);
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

void PortListModel::apply(std::vector<Row> target)
{
    const auto keyOf = [](const Row& row) {
        if (row.isHeader) {
            return RowKey(QString(), static_cast<int>(row.groupCategory));
        }
        return RowKey(row.id, 2 * row.occurrence + (containerOf(row.port) != nullptr ? 1 : 0));
    };
    const int oldCount = rowCount();

    QSet<RowKey> targetKeys;
    for (const Row& row : target) {
        targetKeys.insert(keyOf(row));
    }

    // Rows that are gone, back to front, one signal per run of neighbours.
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
            const int to = placed + 1;
            if (from == to) {
                placed = to;
            } else {
                beginMoveRows({}, from, from, {}, to);
                if (from > to) {
                    std::rotate(rows_.begin() + to, rows_.begin() + from, rows_.begin() + from + 1);
                    placed = to;
                } else {
                    std::rotate(rows_.begin() + from, rows_.begin() + from + 1, rows_.begin() + to);
                    placed = to - 1;
                }
                endMoveRows();
            }
        }
        ++keptIndex;
        ++i;
    }

    // The rows now match the target one for one; refresh those whose content changed, one
    // signal per run of neighbours.
    int changedFrom = -1;
    for (int row = 0; row <= rowCount(); ++row) {
        const bool changed = row < rowCount() && !sameContent(rows_[static_cast<std::size_t>(row)],
                                                              target[static_cast<std::size_t>(row)]);
        if (changed) {
            rows_[static_cast<std::size_t>(row)] = std::move(target[static_cast<std::size_t>(row)]);
            if (changedFrom < 0) {
                changedFrom = row;
            }
        } else if (changedFrom >= 0) {
            emit dataChanged(index(changedFrom), index(row - 1));
            changedFrom = -1;
        }
    }

    if (rowCount() != oldCount) {
        emit countChanged();
    }
}

}  // namespace tidewell
