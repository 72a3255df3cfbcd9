#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "app/AppState.h"
#include "services/Port.h"

namespace tidewell {

class Workspace;

// The rows of the port list: the ports that `appState` lists (`filteredPorts`) in their order,
// or, while PortListRule groups them (`grouped`: in developer order), gathered by role, each
// group opened by a header row of its own (`isHeader`) that carries the group's category,
// label and size.
//
//     PortListModel { appState: list.appState }
//
// The model follows the state in C++: each new list is read straight from the state, and its
// records are copied once, into the rows that show them, and kept nowhere else. (A QML binding
// would carry the records through JavaScript, which turns the whole list into script values
// and back on every rescan.)
//
// Port rows carry no group facts, so that a switch of the grouping or a group that grows
// changes none of them; flat lists have no header rows.
//
// A port row gives exactly what its row view and a kill request of it read: the texts, the
// badges, whether it is critical, which icon it draws, and the confirmation alert's texts. They
// are worked out once, when the row is inserted or its record changes (the icon rule again when
// the desktop's icons have been read), and never from the record anywhere else.
//
// A header is a row, not a part of its group's first port row, so that no row ever changes its
// height when the groups change: a view places each row once, and rows that move keep their
// size while they move.
//
// A new list, or a switch of `grouped`, is applied as row removals, moves and insertions matched
// by `Port::id()` (a header row by its category), then `dataChanged` for kept rows whose content
// changed; a list that changes nothing emits nothing. A port whose row changes its height (it
// gains or loses a container, and with it a second name line) is removed and inserted instead.
// Rows that keep their place never leave the view, so only rows that really came or went run
// their transitions.
class PortListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tidewell::AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(bool grouped READ grouped NOTIFY groupedChanged)
    // Rows, headers included.
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    // The ports listed.
    Q_PROPERTY(int portCount READ portCount NOTIFY portsChanged)

public:
    enum Role {
        PortIdRole = Qt::UserRole + 1,
        NumberRole,
        HasProcessRole,
        ProcessNameRole,
        PidRole,
        ProcessUserRole,
        HasContainerRole,
        ContainerNameRole,
        ContainerIDRole,
        ImageNameRole,
        IsCriticalRole,
        IconRuleRole,
        AppIconPathRole,
        IconNameRole,
        KillMessageRole,
        KillButtonLabelRole,
        GroupCategoryRole,
        GroupLabelRole,
        GroupCountRole,
        IsHeaderRole,
    };

    // A group's role, as QML reads `groupCategory` (`PortListModel.Database`); the same values
    // as Port::Category.
    enum Category {
        Frontend = int(Port::Category::frontend),
        Backend = int(Port::Category::backend),
        Database = int(Port::Category::database),
        MessageQueue = int(Port::Category::messageQueue),
        Cache = int(Port::Category::cache),
        Proxy = int(Port::Category::proxy),
        Other = int(Port::Category::other),
        OthersDocker = int(Port::Category::othersDocker),
    };
    Q_ENUM(Category)

    // Which icon a port row draws (`iconRule`), the first that applies.
    enum IconRule {
        NoProcessTile = 1,         // no process: the dashed tile
        ContainerImageIcon = 2,    // a container: the icon of its image name
        DeveloperProcessIcon = 3,  // a developer tool's name: the icon of that name
        ApplicationIcon = 4,       // the icon of the installed application the executable belongs to
        ProcessNameIcon = 5,       // otherwise: the icon of the process name
    };
    Q_ENUM(IconRule)

    // The 16 lower-case keywords of developer tools, in the order they are tried.
    static const std::array<QStringView, 16>& developerProcessKeywords();
    // Whether the name, lower-cased by the Unicode default mapping (whatever the locale),
    // contains one of the keywords.
    static bool isDeveloperProcess(const QString& processName);

    // Takes its application icons from Workspace::current() as it is now.
    explicit PortListModel(QObject* parent = nullptr);

    AppState* appState() const { return appState_; }
    // Shows the state's list and grouping, and follows them from now on.
    void setAppState(AppState* appState);

    // Shows `ports` in this order; what follows a state calls this with each new list. Changes
    // and notifies only when the list differs in some field or in its order.
    void setPorts(const std::vector<Port>& ports);

    bool grouped() const { return grouped_; }
    // Regroups the ports shown.
    void setGrouped(bool grouped);

    int portCount() const { return portCount_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row of the port with this id ("<number>-<address>"), or -1.
    Q_INVOKABLE int rowOf(const QString& portId) const;
    // The row of the nearest port after `row` (before it unless `forward`), passing over group
    // headers, or -1 when there is none. From -1 forward it is the first port's row, from
    // count() backward the last one's: the rows that Tab and Shift+Tab enter the list at.
    Q_INVOKABLE int nextPortRow(int row, bool forward) const;

signals:
    void appStateChanged();
    void portsChanged();
    void groupedChanged();
    void countChanged();

private:
    // What a port row shows, worked out from its record.
    struct Facts {
        bool hasProcess = false;
        QString processName;
        int pid = 0;
        QString user;
        bool hasContainer = false;
        QString containerName;
        QString containerID;
        QString imageName;
        bool isCritical = false;
        IconRule iconRule = NoProcessTile;
        // The path whose desktop icon stands for the process; empty when it has none.
        QString appIconPath;
        // The name the drawn process icon is chosen from: the image name for a container, else
        // the process name.
        QString iconName;
        // The kill alert's sentence; the name in it is set apart (text::isolated) so that
        // direction marks in a name cannot reorder the PID and the port.
        QString killMessage;
        QString killButtonLabel;
    };

    struct Row {
        bool isHeader = false;
        // A port row's port, kept to tell whether a new record changes the row; empty in a
        // header row.
        Port port;
        // Set when the row enters the rows.
        Facts facts;
        // Port::id() (empty for a header), and which of the rows with that key this is (0 for
        // the first), so that rows stay told apart if a list ever repeats an id.
        QString id;
        int occurrence = 0;
        // A port row's place in the list shown, which grouping leaves out of the row order.
        std::size_t listPosition = 0;
        // The group's category and size, in a header row only.
        Port::Category groupCategory = Port::Category::other;
        int groupCount = 0;
    };

    static std::vector<Row> rowsFor(const std::vector<Port>& ports, bool grouped);
    // Whether the rows already show `ports` in this order.
    bool shows(const std::vector<Port>& ports) const;
    // The ports shown, in list order.
    std::vector<Port> portsShown() const;
    static bool sameContent(const Row& a, const Row& b);
    Facts factsOf(const Port& port) const;
    // The first of the five icon rules that applies, with the workspace's application icons.
    IconRule iconRuleOf(const Port& port) const;
    // Works the icon rules out again once the desktop's icons are known.
    void updateIconRules();
    // Which row of a new list a row is, across lists.
    using RowKey = std::pair<QString, int>;
    static RowKey keyOf(const Row& row);
    // Turns the current rows into `target` with the model's change signals, in three steps:
    // the rows that are gone leave; the kept rows take the target order and the new ones come
    // in; the kept rows whose content changed are refreshed.
    void apply(std::vector<Row> target);
    void removeRowsNotIn(const std::vector<Row>& target);
    // Moves and inserts; the inserted rows' facts are worked out here, from `target`.
    void placeRowsAs(std::vector<Row>& target);
    // Moves the row at `from` to just after row `placed`; returns where it now is.
    int moveRowAfter(int from, int placed);
    // Takes over the changed rows (and their facts) from `target`.
    void refreshChangedRows(std::vector<Row>& target);

    QPointer<AppState> appState_;
    bool grouped_ = false;
    int portCount_ = 0;
    std::vector<Row> rows_;
    QPointer<Workspace> workspace_;
};

}  // namespace tidewell
