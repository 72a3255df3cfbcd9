#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <string>
#include <vector>

#include "services/Port.h"

namespace tidewell {

// The rows of the port list: the given ports in their order, or, when `grouped`, gathered by
// role under the fixed category order, each group opened by a header row of its own
// (`isHeader`) that carries the group's category and size. Port rows carry no group facts, so
// that a switch of the grouping or a group that grows changes none of them; flat lists have no
// header rows.
//
// A header is a row, not a part of its group's first port row, so that no row ever changes its
// height when the groups change: a view places each row once, and rows that move keep their
// size while they move.
//
// A new list, or a switch of `grouped`, is applied as row removals, moves and insertions matched
// by `Port::id()` (a header row by its category), then `dataChanged` for kept rows whose content
// changed; a list that changes nothing emits nothing. A port whose row changes its height (it
// gains or loses a container, and with it a second name line) is removed and inserted instead. Rows that keep their place never leave the
// view, so only rows that really came or went run their transitions.
class PortListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(std::vector<tidewell::Port> ports READ ports WRITE setPorts NOTIFY portsChanged)
    Q_PROPERTY(bool grouped READ grouped WRITE setGrouped NOTIFY groupedChanged)
    // Rows, headers included.
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    // The ports listed.
    Q_PROPERTY(int portCount READ portCount NOTIFY portsChanged)

public:
    enum Role {
        PortIdRole = Qt::UserRole + 1,
        NumberRole,
        AddressRole,
        HasProcessRole,
        ProcessNameRole,
        PidRole,
        UserRole,
        ProcessPathRole,
        HasContainerRole,
        ContainerNameRole,
        ContainerIDRole,
        ImageNameRole,
        IsCriticalRole,
        GroupCategoryRole,
        GroupLabelRole,
        GroupCountRole,
        IsHeaderRole,
        PortRole,
    };

    struct PortGroup {
        Port::Category category;
        std::vector<Port> ports;
    };

    // The order in which groups are listed.
    static constexpr std::array<Port::Category, 8> categoryOrder = {
        Port::Category::backend,      Port::Category::frontend, Port::Category::database,
        Port::Category::messageQueue, Port::Category::cache,    Port::Category::proxy,
        Port::Category::othersDocker, Port::Category::other,
    };

    // Not grouped: one `other` group of all ports in their order (empty for no ports).
    // Grouped: one group per category of `categoryOrder` that has ports, each port under
    // `Port::category()`, keeping the ports' relative order.
    static std::vector<PortGroup> groupedPorts(const std::vector<Port>& ports, bool grouped);

    explicit PortListModel(QObject* parent = nullptr);

    const std::vector<Port>& ports() const { return ports_; }
    // Notifies only when the list differs in some field or in its order.
    void setPorts(std::vector<Port> ports);

    bool grouped() const { return grouped_; }
    void setGrouped(bool grouped);

    int portCount() const { return static_cast<int>(ports_.size()); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row of the port with this id ("<number>-<address>"), or -1.
    Q_INVOKABLE int rowOf(const QString& portId) const;
    // The row's whole Port, or an invalid value for a header row or outside the rows.
    Q_INVOKABLE QVariant portAt(int row) const;

signals:
    void portsChanged();
    void groupedChanged();
    void countChanged();

private:
    struct Row {
        bool isHeader = false;
        // A port row's port; empty in a header row.
        Port port;
        // Port::id() (empty for a header), and which of the rows with that key this is (0 for
        // the first), so that rows stay told apart if a list ever repeats an id.
        QString id;
        int occurrence = 0;
        // The group's category and size, in a header row only.
        Port::Category groupCategory = Port::Category::other;
        int groupCount = 0;
    };

    static std::vector<Row> rowsFor(const std::vector<Port>& ports, bool grouped);
    static bool sameContent(const Row& a, const Row& b);
    // Turns the current rows into `target` with the model's change signals.
    void apply(std::vector<Row> target);

    std::vector<Port> ports_;
    bool grouped_ = false;
    std::vector<Row> rows_;
};

}  // namespace tidewell
