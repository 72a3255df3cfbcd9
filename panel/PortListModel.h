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
// role under the fixed category order. Each row also carries its group's category and size and
// whether it opens the group, so that a view can draw the group headers inline; flat rows are
// all in the `other` group, with no size (0) and none opening it, as no header is shown.
//
// A new list, or a switch of `grouped`, is applied as row removals, moves and insertions matched
// by `Port::id()`, then `dataChanged` for kept rows whose content changed; a list that changes
// nothing emits nothing. Rows that keep their place never leave the view, so only ports that
// really came or went run their transitions.
class PortListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(std::vector<tidewell::Port> ports READ ports WRITE setPorts NOTIFY portsChanged)
    Q_PROPERTY(bool grouped READ grouped WRITE setGrouped NOTIFY groupedChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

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
        OpensGroupRole,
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

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row of the port with this id ("<number>-<address>"), or -1.
    Q_INVOKABLE int rowOf(const QString& portId) const;
    // The row's whole Port, or an invalid value outside the rows.
    Q_INVOKABLE QVariant portAt(int row) const;

signals:
    void portsChanged();
    void groupedChanged();
    void countChanged();

private:
    struct Row {
        Port port;
        // Port::id(), and which of the rows with that id this is (0 for the first), so that
        // rows stay told apart if a list ever repeats an id.
        QString id;
        int occurrence = 0;
        Port::Category groupCategory = Port::Category::other;
        int groupCount = 0;
        bool opensGroup = false;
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
