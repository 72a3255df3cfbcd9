/*
 * Checks PortListModel, which turns a list of ports into list rows, with a header row before each
 * group when grouping is on. The expected rows come straight from PortListRule::groups, so the
 * model is held to the same grouping rule it uses. Each role is read by its QML name through
 * value(), which checks the role names along with the data. SignalLog records every signal as
 * short text, and FollowingView rebuilds the rows from those signals alone, the way a view would;
 * both are built only after the model reaches its starting state, so they see just the update
 * under test. The last test builds the model in QML and checks that it follows AppState's filter
 * and sort settings.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "app/PortListRule.h"
#include "panel/PortListModel.h"
#include "support/QuickHarness.h"
#include "support/StateFakes.h"

// PrintTo sits in Qt's namespace so that GoogleTest's argument-dependent look-up finds it for
// QStringList; without it GoogleTest uses its own printer, which is harder to read in a failure.
QT_BEGIN_NAMESPACE
// Readable failure messages for the logs and row lists compared below.
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}
QT_END_NAMESPACE

namespace tidewell::test {
namespace {

using Category = Port::Category;

// Only the name and image change between calls; the id is fixed and the last two fields stay
// nullopt and false.
DockerInfo container(std::string name, std::string image)
{
    return DockerInfo{"c0ffee123456", std::move(name), std::move(image), std::nullopt, false};
}

// A role's value by the role's QML name, so that the names are checked along with the data.
QVariant value(const PortListModel& model, int row, const QByteArray& roleName)
{
    // QHash::key gives -1 when no role has this name. The EXPECT records the failure without
    // stopping, so the remaining checks still run.
    const int role = model.roleNames().key(roleName, -1);
    EXPECT_NE(role, -1) << "no role named " << roleName.toStdString();
    return model.data(model.index(row), role);
}

// The rows as their ports' ids, a header row as "#" and its group's label.
QStringList rowIds(const PortListModel& model)
{
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row) {
        ids.append(value(model, row, "isHeader").toBool() ? u'#' + value(model, row, "groupLabel").toString()
                                                          : value(model, row, "portId").toString());
    }
    return ids;
}

// The ids of the rows that `ports` should give, straight from the grouping.
QStringList expectedIds(const std::vector<Port>& ports, bool grouped)
{
    QStringList ids;
    // A flat listing still yields one group (Other, as the grouping test shows) but no header row,
    // so a header id is added only when grouped. The label is toString of the category, so this
    // matches the model only while groupLabel uses the same text.
    for (const auto& group : PortListRule::groups(ports, grouped)) {
        if (grouped) {
            ids.append(u'#' + QString::fromStdString(std::string(toString(group.category))));
        }
        for (const std::size_t position : group.positions) {
            ids.append(QString::fromStdString(ports[position].id()));
        }
    }
    return ids;
}

// Every row, data and reset signal of a model, and its property signals, as text in the order
// they came: "insert 2..2", "remove 0..1", "move 0..0 to 5", "data 3..4", "reset", "layout",
// "ports", "grouped", "count".
class SignalLog {
public:
    explicit SignalLog(PortListModel& model)
    {
        // Formats a range such as "insert 2..2"; a single row has equal first and last.
        const auto range = [](const char* what, int first, int last) {
            return QStringLiteral("%1 %2..%3").arg(QLatin1String(what)).arg(first).arg(last);
        };
        // Each connection uses receiver_ as its context, so destroying the log disconnects it. A
        // log made in one loop pass therefore records nothing in later passes.
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &receiver_,
                         [=, this](const QModelIndex&, int first, int last) {
                             entries.append(range("insert", first, last));
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &receiver_,
                         [=, this](const QModelIndex&, int first, int last) {
                             entries.append(range("remove", first, last));
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &receiver_,
                         [=, this](const QModelIndex&, int first, int last, const QModelIndex&, int to) {
                             entries.append(range("move", first, last) + QStringLiteral(" to %1").arg(to));
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &receiver_,
                         [=, this](const QModelIndex& from, const QModelIndex& to) {
                             entries.append(range("data", from.row(), to.row()));
                         });
        // name is a string literal, so the pointer captured by each slot stays valid for as long
        // as the connection.
        const auto add = [&](auto signal, const char* name) {
            QObject::connect(&model, signal, &receiver_, [this, name] { entries.append(QLatin1String(name)); });
        };
        // The reset and layout signals are caught at their "about to" stage. The expected logs
        // never contain them, so any reset or layout change fails the comparison, and so does any
        // column or header signal.
        add(&QAbstractItemModel::modelAboutToBeReset, "reset");
        add(&QAbstractItemModel::layoutAboutToBeChanged, "layout");
        add(&QAbstractItemModel::columnsInserted, "columns");
        add(&QAbstractItemModel::columnsRemoved, "columns");
        add(&QAbstractItemModel::columnsMoved, "columns");
        add(&QAbstractItemModel::headerDataChanged, "header");
        add(&PortListModel::portsChanged, "ports");
        add(&PortListModel::groupedChanged, "grouped");
        add(&PortListModel::countChanged, "count");
    }

    // Public, so tests can compare it to an expected list and clear it between steps.
    QStringList entries;

private:
    QObject receiver_;
};

// What a view would hold if it followed only the model's signals: each row's id and shown
// content, re-read when a row arrives or is reported changed. After an update it must equal
// the model's rows; a missing dataChanged or a wrong move leaves it behind.
class FollowingView {
public:
    // The rows are read once here; after that they change only through the signal handlers below.
    // Build it after the model's starting state, or the first update is already in the snapshot.
    explicit FollowingView(PortListModel& model)
        : model_(model)
    {
        rows_ = snapshot();
        // rowsInserted arrives after the rows exist, so each new row can be read from the model at
        // its final index.
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &receiver_,
                         [this](const QModelIndex&, int first, int last) {
                             for (int row = first; row <= last; ++row) {
                                 rows_.insert(row, read(row));
                             }
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &receiver_,
                         [this](const QModelIndex&, int first, int last) { rows_.remove(first, last - first + 1); });
        // Only single-row moves are handled, and the assertion stops the handler on any other
        // move. In a rowsMoved signal, `to` counts rows from before the move, so a move downward
        // lands one lower: "move 0..0 to 5" on 5 rows becomes QList::move(0, 4), which puts the
        // first row last.
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &receiver_,
                         [this](const QModelIndex&, int first, int last, const QModelIndex&, int to) {
                             ASSERT_EQ(first, last);
                             rows_.move(first, to > first ? to - 1 : to);
                         });
        // The only way a row's content changes here. A model that changes a row without reporting
        // it leaves that row stale, and the comparison with snapshot() then fails.
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &receiver_,
                         [this](const QModelIndex& from, const QModelIndex& to) {
                             for (int row = from.row(); row <= to.row(); ++row) {
                                 rows_[row] = read(row);
                             }
                         });
    }

    const QStringList& rows() const { return rows_; }

    // A fresh read of every row, which does not depend on any signal, to compare with rows().
    QStringList snapshot() const
    {
        QStringList rows;
        for (int row = 0; row < model_.rowCount(); ++row) {
            rows.append(read(row));
        }
        return rows;
    }

private:
    // Every role goes into the text, including ones the QML does not show, so a change in any role
    // must be reported. The fields are sorted because the roleNames hash gives no fixed order.
    QString read(int row) const
    {
        QStringList fields;
        for (const QByteArray& name : model_.roleNames()) {
            fields.append(QString::fromUtf8(name) + "=" + value(model_, row, name).toString());
        }
        fields.sort();
        return fields.join(u'|');
    }

    // The view holds a reference, so it must not outlive the model it follows.
    PortListModel& model_;
    QStringList rows_;
    QObject receiver_;
};

// Ports of every role; within Frontend and Database the input order is not the numeric one.
// No Message Queue port, so that group is absent.
std::vector<Port> mixedPorts()
{
    // Port 6379 has no process, and both docker ports come from the same backend process name.
    return {
        port(12345, process(10, "helper")),
        port(5173, process(11, "vite")),
        port(7777, process(12, "com.docker.backend", false, container("web", "nginx"))),
        port(5432, process(13, "com.docker.backend", false, container("db", "postgres"))),
        port(3000, process(14, "node")),
        port(8443, process(15, "caddy")),
        port(6380, process(16, "redis-server")),
        port(8080, process(17, "java")),
        port(6379),
    };
}

TEST(PortListModelGrouping, FlatKeepsTheOrderAndGroupedFollowsTheCategoryOrder)
{
    struct Group {
        Category category;
        std::vector<std::int64_t> numbers;
    };
    // Turns each group's positions back into port numbers, so the expectations can be written as
    // numbers.
    const auto groups = [](const std::vector<Port>& ports, bool grouped) {
        std::vector<Group> result;
        for (const auto& group : PortListRule::groups(ports, grouped)) {
            std::vector<std::int64_t> members;
            for (const std::size_t position : group.positions) {
                members.push_back(ports[position].number);
            }
            result.push_back({group.category, members});
        }
        return result;
    };
    const auto expectGroups = [](const std::vector<Group>& actual, const std::vector<Group>& expected) {
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(actual[i].category, expected[i].category);
            EXPECT_EQ(actual[i].numbers, expected[i].numbers);
        }
    };

    // Flat mode puts every port into one Other group, in input order.
    expectGroups(groups(mixedPorts(), false),
                 {{Category::other, {12345, 5173, 7777, 5432, 3000, 8443, 6380, 8080, 6379}}});
    // An empty flat list still has its one (empty) group, while an empty grouped list has no
    // groups at all, and so no header rows.
    expectGroups(groups({}, false), {{Category::other, {}}});
    expectGroups(groups({}, true), {});
    // The container's database port stays under Database; the container's port without a role
    // goes to Others (Docker).
    expectGroups(groups(mixedPorts(), true), {
                                                 {Category::backend, {8080}},
                                                 {Category::frontend, {5173, 3000}},
                                                 {Category::database, {5432, 6379}},
                                                 {Category::cache, {6380}},
                                                 {Category::proxy, {8443}},
                                                 {Category::othersDocker, {7777}},
                                                 {Category::other, {12345}},
                                             });
}

TEST(PortListModelRows, GroupedRowsHaveAHeaderRowPerGroupWithItsSize)
{
    PortListModel model;
    model.setPorts(mixedPorts());

    struct Expected {
        std::int64_t number;  // 0 for a header row
        Category category;
        QString label;
        int count;
    };
    const auto expectRows = [&](const std::vector<Expected>& expected) {
        ASSERT_EQ(model.rowCount(), static_cast<int>(expected.size()));
        // count is every row, headers included, while portCount counts only ports: 9 here both
        // flat and grouped.
        EXPECT_EQ(model.property("count").toInt(), model.rowCount());
        EXPECT_EQ(model.property("portCount").toInt(), static_cast<int>(mixedPorts().size()));
        for (int row = 0; row < model.rowCount(); ++row) {
            SCOPED_TRACE(row);
            const Expected& e = expected[static_cast<std::size_t>(row)];
            // A number of 0 marks a header row in this table.
            const bool isHeader = e.number == 0;
            EXPECT_EQ(value(model, row, "isHeader").toBool(), isHeader);
            EXPECT_EQ(value(model, row, "number").toInt(), e.number);
            EXPECT_EQ(value(model, row, "groupCategory").toInt(), static_cast<int>(e.category));
            EXPECT_EQ(value(model, row, "groupLabel").toString(), e.label);
            EXPECT_EQ(value(model, row, "groupCount").toInt(), e.count);
            EXPECT_EQ(value(model, row, "portId").isValid(), !isHeader);
        }
    };

    // Port rows carry no group: a switch of the grouping leaves them as they are.
    std::vector<Expected> flat;
    // A flat list has no header rows, and every port row reports Other, "Other" and a group count
    // of 0.
    for (const Port& p : mixedPorts()) {
        flat.push_back({p.number, Category::other, "Other", 0});
    }
    expectRows(flat);

    // Grouping adds one header per group: 9 ports and 7 headers make 16 rows. Each header's
    // groupCount is the size of its group.
    model.setGrouped(true);
    expectRows({
        {0, Category::backend, "Backend", 1},
        {8080, Category::other, "Other", 0},
        {0, Category::frontend, "Frontend", 2},
        {5173, Category::other, "Other", 0},
        {3000, Category::other, "Other", 0},
        {0, Category::database, "Database", 2},
        {5432, Category::other, "Other", 0},
        {6379, Category::other, "Other", 0},
        {0, Category::cache, "Cache", 1},
        {6380, Category::other, "Other", 0},
        {0, Category::proxy, "Proxy", 1},
        {8443, Category::other, "Other", 0},
        {0, Category::othersDocker, "Others (Docker)", 1},
        {7777, Category::other, "Other", 0},
        {0, Category::other, "Other", 1},
        {12345, Category::other, "Other", 0},
    });
}

TEST(PortListModelRows, RolesShowThePortAndItsProcess)
{
    Port withPath = port(8000, process(300, "python3"));
    withPath.processInfo->path = "/usr/bin/python3";
    Port otherAddress = port(8000, process(301, "python3"), Port::IPVersion::ipv6);
    const std::vector<Port> ports = {
        port(6000),
        withPath,
        otherAddress,
        port(5432, process(302, "com.docker.backend", false, container("db-1", "postgres"))),
        port(7000, process(303, "Finder")),
        port(7001, process(304, "finder")),
        port(7002, process(305, "cupsd", /*isSystem=*/true)),
    };
    PortListModel model;
    model.setPorts(ports);

    struct Expected {
        QString portId;
        bool hasProcess;
        QString processName;
        int pid;
        QString user;
        QString appIconPath;
        bool hasContainer;
        QString containerName;
        QString containerID;
        QString imageName;
        bool isCritical;
        QString iconName;
    };
    // For the container row, iconName is the image ("postgres") rather than the process name. Rows
    // without a process give empty strings and zeros.
    const Expected expected[] = {
        {"6000-127.0.0.1", false, "", 0, "", "", false, "", "", "", false, ""},
        {"8000-127.0.0.1", true, "python3", 300, "dev", "/usr/bin/python3", false, "", "", "", false, "python3"},
        {"8000-::1", true, "python3", 301, "dev", "", false, "", "", "", false, "python3"},
        {"5432-127.0.0.1", true, "com.docker.backend", 302, "dev", "", true, "db-1", "c0ffee123456", "postgres", false,
         "postgres"},
        // A protected name is critical only when spelled exactly; the system flag always is.
        {"7000-127.0.0.1", true, "Finder", 303, "dev", "", false, "", "", "", true, "Finder"},
        {"7001-127.0.0.1", true, "finder", 304, "dev", "", false, "", "", "", false, "finder"},
        {"7002-127.0.0.1", true, "cupsd", 305, "dev", "", false, "", "", "", true, "cupsd"},
    };
    ASSERT_EQ(model.rowCount(), static_cast<int>(std::size(expected)));
    for (int row = 0; row < model.rowCount(); ++row) {
        SCOPED_TRACE(row);
        const Expected& e = expected[row];
        const Port& source = ports[static_cast<std::size_t>(row)];
        EXPECT_EQ(value(model, row, "portId").toString(), e.portId);
        EXPECT_EQ(value(model, row, "number").toInt(), source.number);
        EXPECT_EQ(value(model, row, "hasProcess").toBool(), e.hasProcess);
        EXPECT_EQ(value(model, row, "processName").toString(), e.processName);
        EXPECT_EQ(value(model, row, "pid").toInt(), e.pid);
        EXPECT_EQ(value(model, row, "user").toString(), e.user);
        EXPECT_EQ(value(model, row, "appIconPath").toString(), e.appIconPath);
        EXPECT_EQ(value(model, row, "hasContainer").toBool(), e.hasContainer);
        EXPECT_EQ(value(model, row, "containerName").toString(), e.containerName);
        EXPECT_EQ(value(model, row, "containerID").toString(), e.containerID);
        EXPECT_EQ(value(model, row, "imageName").toString(), e.imageName);
        EXPECT_EQ(value(model, row, "isCritical").toBool(), e.isCritical);
        EXPECT_EQ(value(model, row, "iconName").toString(), e.iconName);

        // The look-up a view makes by id.
        EXPECT_EQ(model.rowOf(e.portId), row);
    }
    // An id whose address is in no row is not found, even though its port number is.
    EXPECT_EQ(model.rowOf("8000-0.0.0.0"), -1);
    // This file reads 19 of the 20 roles by name, and FollowingView reads all of them, so any new
    // role changes this count.
    EXPECT_EQ(model.roleNames().size(), 20);
}

TEST(PortListModelRows, KillAlertTextsFollowTheRowsPort)
{
    // Default-constructed, then only the fields the message shows are set.
    DockerInfo docker;
    docker.containerID = "0123456789ab";
    docker.containerName = "web-db";
    docker.imageName = "postgres:16";

    struct Case {
        const char* label;
        Port port;
        QString button;
        QString message;
    };
    // Process and container names are wrapped in U+2068 and U+2069, Unicode's directional isolate
    // marks. The "Unknown" used for a missing process is not wrapped. A container row names the
    // container and its id instead of the process.
    const Case cases[] = {
        {"process", port(3000, process(4242, "node")), "Kill Process",
         "Are you sure you want to terminate \u2068node\u2069 (PID: 4242) on port 3000?"},
        {"container", port(5432, process(77, "docker-proxy", false, docker)), "Stop Container",
         "Are you sure you want to stop the Docker container '\u2068web-db\u2069' (ID: 0123456789ab) on port 5432?"},
        {"no process", port(10000), "Kill Process", "Are you sure you want to terminate Unknown (PID: 0) on port 10000?"},
        // Names are inserted as they are: a placeholder inside one is not expanded again.
        {"odd name", port(8080, process(5, "%1 <b>x</b>")), "Kill Process",
         "Are you sure you want to terminate \u2068%1 <b>x</b>\u2069 (PID: 5) on port 8080?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new model for each case, so the single port is always row 0.
        PortListModel model;
        model.setPorts({c.port});
        EXPECT_EQ(value(model, 0, "killButtonLabel").toString(), c.button);
        EXPECT_EQ(value(model, 0, "killMessage").toString(), c.message);
    }
}

class PortListModelUpdates : public ::testing::Test {
protected:
    // The model under the checker in fatal mode: any inconsistency ends the test run.
    PortListModel model_;
    // Declared after model_, so the tester is built after the model and destroyed before it.
    QAbstractItemModelTester tester_{&model_, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(PortListModelUpdates, EachUpdateGivesExactlyItsRowSignals)
{
    const std::vector<Port> base = {
        port(3000, process(1, "node")),  port(5432, process(2, "postgres")), port(8080, process(3, "java")),
        port(9999, process(4, "helper")), port(6379, process(5, "redis-server")),
    };
    // Each case starts from a copy of base and applies one change to it.
    const auto with = [&](auto change) {
        std::vector<Port> ports = base;
        change(ports);
        return ports;
    };

    struct Case {
        const char* name;
        bool grouped;
        std::vector<Port> after;
        QStringList log;
    };
    // In flat mode, rotating by one gives 5432, 8080, 9999, 6379, 3000, reported as "move 0..0 to
    // 5" (the destination is past the last row). "count" is emitted only when the number of rows
    // changes, and "ports" comes after it. A change of process, even in a field no row shows, is a
    // data change on the same row, because the id comes from the port.
    const Case cases[] = {
        {"an identical rescan", false, base, {}},
        {"an identical rescan, grouped", true, base, {}},
        {"one port added", false,
         with([](auto& p) { p.insert(p.begin() + 2, port(4200, process(6, "ng"))); }),
         {"insert 2..2", "count", "ports"}},
        {"one port removed", false, with([](auto& p) { p.erase(p.begin() + 1); }), {"remove 1..1", "count", "ports"}},
        {"one port moved to the end", false, with([](auto& p) { std::rotate(p.begin(), p.begin() + 1, p.end()); }),
         {"move 0..0 to 5", "ports"}},
        {"one port moved to the front", false,
         with([](auto& p) { std::rotate(p.begin(), p.begin() + 3, p.begin() + 4); }), {"move 3..3 to 0", "ports"}},
        {"one process renamed", false, with([](auto& p) { p[2].processInfo->name = "kotlin"; }),
         {"data 2..2", "ports"}},
        {"a field no row shows", false, with([](auto& p) { p[2].processInfo->command = "java -jar app.jar"; }),
         {"data 2..2", "ports"}},
        {"the same port under another process", false, with([](auto& p) { p[0].processInfo = process(7, "bun"); }),
         {"data 0..0", "ports"}},
        // Grouped rows: #Backend 8080, #Frontend 3000, #Database 5432 6379, #Other 9999. A third
        // database port changes only the count of its header.
        {"a port joins a group", true, with([](auto& p) { p.insert(p.begin() + 2, port(3306, process(8, "mysqld"))); }),
         {"insert 6..6", "data 4..4", "count", "ports"}},
        {"the port opening a group leaves", true, with([](auto& p) { p.erase(p.begin() + 1); }),
         {"remove 5..5", "data 4..4", "count", "ports"}},
        {"a group's last port leaves with its header", true, with([](auto& p) { p.erase(p.begin()); }),
         {"remove 2..3", "count", "ports"}},
        // A row that gets a second name line is a new row, so no row changes its height.
        {"a port gets a container", false,
         with([](auto& p) { p[2].processInfo->dockerInfo = container("api", "openjdk"); }),
         {"remove 2..2", "insert 2..2", "ports"}},
        // Other becomes Others (Docker): the header is replaced too.
        {"a port changes its group", true,
         with([](auto& p) { p[3].processInfo->dockerInfo = container("tool", "busybox"); }),
         {"remove 7..8", "insert 7..8", "ports"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Grouping and ports are set before the log and view exist, so only the update to c.after
        // is recorded.
        model_.setGrouped(c.grouped);
        model_.setPorts(base);
        SignalLog log(model_);
        FollowingView view(model_);

        model_.setPorts(c.after);

        // The whole log must match, signal order included.
        EXPECT_EQ(log.entries, c.log);
        EXPECT_EQ(rowIds(model_), expectedIds(c.after, c.grouped));
        // The view follows only the signals. If it disagrees with a fresh read, a signal is
        // missing or placed wrong.
        EXPECT_EQ(view.rows(), view.snapshot());
        // Empty the model before the next case. The log and view go away at the end of this pass,
        // which disconnects them.
        model_.setPorts({});
    }
}

// A switch of the grouping adds or removes the header rows and moves port rows; no port row
// comes, goes or changes.
TEST_F(PortListModelUpdates, SwitchingTheGroupingMovesPortRowsAndAddsOrRemovesHeaders)
{
    // Starts flat, so switching to grouped should only add headers and move ports.
    model_.setPorts(mixedPorts());
    SignalLog log(model_);
    FollowingView view(model_);
    int headerRows = 0;
    // Inserted rows are counted after they arrive. Removed rows are counted on
    // rowsAboutToBeRemoved, because only then can they still be read.
    const auto countHeaders = [&](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row) {
            headerRows += value(model_, row, "isHeader").toBool() ? 1 : 0;
        }
    };
    QObject::connect(&model_, &QAbstractItemModel::rowsInserted, countHeaders);
    QObject::connect(&model_, &QAbstractItemModel::rowsAboutToBeRemoved, countHeaders);
    // Adds up the rows in every insert and remove entry; for example, "remove 2..3" counts 2.
    const auto insertedOrRemoved = [&] {
        int rows = 0;
        static const QRegularExpression range("^(insert|remove) (\\d+)\\.\\.(\\d+)");
        for (const QString& entry : log.entries) {
            const auto match = range.match(entry);
            rows += match.hasMatch() ? match.captured(3).toInt() - match.captured(2).toInt() + 1 : 0;
        }
        return rows;
    };

    model_.setGrouped(true);
    EXPECT_EQ(rowIds(model_), expectedIds(mixedPorts(), true));
    EXPECT_EQ(view.rows(), view.snapshot());
    // Turning grouping on removes nothing, changes no row's data, and neither resets nor sends
    // "ports"; inserts and moves are all that happen.
    EXPECT_EQ(log.entries.filter(QRegularExpression("^(remove|data|reset|layout|ports)")), QStringList{});
    // The 7 rows inserted are exactly the 7 headers of mixedPorts, so no port row was inserted.
    EXPECT_EQ(headerRows, 7);
    EXPECT_EQ(insertedOrRemoved(), 7);
    // "grouped" comes after all the row signals, so a handler of that signal sees the new rows.
    EXPECT_EQ(log.entries.last(), "grouped");

    log.entries.clear();
    // Setting the same value again emits nothing at all.
    model_.setGrouped(true);
    EXPECT_EQ(log.entries, QStringList{});

    headerRows = 0;
    model_.setGrouped(false);
    EXPECT_EQ(rowIds(model_), expectedIds(mixedPorts(), false));
    EXPECT_EQ(view.rows(), view.snapshot());
    // Turning grouping off is the reverse: only the 7 headers are removed, and the port rows are
    // moved back into input order.
    EXPECT_EQ(log.entries.filter(QRegularExpression("^(insert|data|reset|layout|ports)")), QStringList{});
    EXPECT_EQ(headerRows, 7);
    EXPECT_EQ(insertedOrRemoved(), 7);
}

// Many random rescans and switches: after each, the rows are the grouping of the new list, a
// view that follows only the signals agrees with the model, and no kept row is moved more than
// once.
TEST_F(PortListModelUpdates, RandomSequenceOfRescansStaysConsistent)
{
    // Eight extra ports, plus an IPv6 5432 that shares its number with the IPv4 one, so ids that
    // differ only by address appear together.
    std::vector<Port> pool = mixedPorts();
    for (std::int64_t number : {3001, 4200, 5672, 8000, 11211, 9092, 22, 631}) {
        pool.push_back(port(number, process(static_cast<std::int32_t>(number), "p" + std::to_string(number))));
    }
    pool.push_back(port(5432, process(40, "postgres"), Port::IPVersion::ipv6));

    // A fixed seed makes each run follow the same 300 steps, so a failure can be repeated.
    std::mt19937 random(12);
    FollowingView view(model_);
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE(step);
        std::vector<Port> ports = pool;
        std::shuffle(ports.begin(), ports.end(), random);
        // Keeps a random prefix of the shuffled list, from 0 up to all of the pool; 0 gives an
        // empty list.
        ports.resize(random() % (pool.size() + 1));
        for (Port& p : ports) {
            // About one port in eight gets one of two users. A kept row whose user changes needs a
            // data change.
            if (random() % 8 == 0 && p.processInfo) {
                p.processInfo->user = "user" + std::to_string(random() % 2);
            }
        }
        // About one step in four switches the grouping before the rescan, so the view must also
        // follow the moves and headers of a switch.
        if (random() % 4 == 0) {
            model_.setGrouped(!model_.grouped());
        }
        // Counted after any switch but before the rescan: the ports that already have a row, the
        // only rows that can be moved.
        const int kept = static_cast<int>(std::count_if(ports.begin(), ports.end(), [&](const Port& p) {
            return model_.rowOf(QString::fromStdString(p.id())) >= 0;
        }));
        SignalLog log(model_);

        model_.setPorts(ports);

        EXPECT_EQ(rowIds(model_), expectedIds(ports, model_.grouped()));
        EXPECT_EQ(view.rows(), view.snapshot());
        // Each kept row may be moved at most once, so the number of moves is at most the number of
        // kept rows.
        EXPECT_LE(log.entries.filter(QRegularExpression("^move")).size(), kept);
    }
}

// The model as the list builds it in QML, given the state.
TEST(PortListModelQml, FollowsTheState)
{
    // Each QML warning is collected and reported as a failure at the end.
    QuickHarness harness(QSize(10, 10));
    QList<QQmlError> warnings;
    QObject::connect(&harness.engine(), &QQmlEngine::warnings,
                     [&](const QList<QQmlError>& list) { warnings += list; });
    AppState& state = harness.appState();
    // Set before the QML loads, so the model must take its grouping from the state when it is
    // created, and not only on later changes.
    state.setSortByDeveloperPriority(true);
    state.setPorts(mixedPorts());
    state.applyFilters();

    QQuickItem* view = harness.loadQml(R"(
        import QtQuick
        import Tidewell.Panel
        Item {
            id: root
            required property AppState appState
            property PortListModel model: PortListModel {
                appState: root.appState
            }
        }
    )");
    ASSERT_NE(view, nullptr);
    auto* model = qobject_cast<PortListModel*>(view->property("model").value<QObject*>());
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->grouped());
    EXPECT_EQ(rowIds(*model), expectedIds(state.filteredPorts(), true));

    // The search narrows the filtered ports to two, and the rows follow at once, without another
    // applyFilters call.
    state.setSearchText("docker");
    EXPECT_EQ(rowIds(*model), expectedIds(state.filteredPorts(), true));
    EXPECT_EQ(model->portCount(), 2);

    // Turning the developer-priority sort off turns grouping off.
    state.setSortByDeveloperPriority(false);
    EXPECT_FALSE(model->grouped());
    EXPECT_EQ(rowIds(*model), expectedIds(state.filteredPorts(), false));

    // Warnings are reported after every step, so a binding that warns during a state change is
    // caught too.
    for (const QQmlError& warning : warnings) {
        ADD_FAILURE() << warning.toString().toStdString();
    }
}

}  // namespace
}  // namespace tidewell::test
