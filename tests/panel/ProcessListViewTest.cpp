/*
 * Drives the port list (ProcessListView) through QuickHarness and checks it against the app state
 * it shows. Each test hands the state ports with rescan, loads the list and reads its delegates
 * back by index. The row helpers are entries, rowIds, headers, rowOf and selectedIds, and all
 * build on entries, so they see only rows for which the list has created a delegate. The tests
 * then check ordering and grouping, selection across rescans, kill requests, analytics events,
 * which transitions run and with what timing, delegate reuse in a long list, and rows following
 * their port's current process.
 */
#include <gtest/gtest.h>

#include <QQmlListReference>
#include <QQuickItem>
#include <QSignalSpy>

#include <algorithm>
#include <functional>

#include "support/QuickHarness.h"

using namespace tidewell;
using namespace tidewell::test;

namespace {

// Builds a DockerInfo from a fixed identifier string and the given name and image, with the last
// two fields left as nullopt and false; the tests attach it to a com.docker.backend process so
// that port's row carries a container.
DockerInfo container(std::string name, std::string image)
{
    return DockerInfo{"3f2a9c81d0e4", std::move(name), std::move(image), std::nullopt, false};
}

// The list's delegates in use, top to bottom: port rows, or header rows as well.
std::vector<QQuickItem*> entries(QQuickItem* list, bool withHeaders = false)
{
    std::vector<QQuickItem*> result;
    const int count = list->property("count").toInt();
    // ListView.itemAtIndex gives null for an index with no created delegate, so a row scrolled out
    // of view is skipped, not reported.
    for (int index = 0; index < count; ++index) {
        QQuickItem* entry = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, index));
        // Header delegates are told apart by their isHeader property; by default only port rows
        // are kept.
        if (entry != nullptr && (withHeaders || !entry->property("isHeader").toBool())) {
            result.push_back(entry);
        }
    }
    return result;
}

// Ids come out as Port::id() builds them, number then address, such as "3000-::1", so they compare
// directly with ids taken from filteredPorts.
QStringList rowIds(QQuickItem* list)
{
    QStringList ids;
    for (QQuickItem* entry : entries(list)) {
        ids.append(entry->property("portId").toString());
    }
    return ids;
}

// The shown headers, top to bottom, as "LABEL count".
QStringList headers(QQuickItem* list)
{
    QStringList shown;
    for (QQuickItem* entry : entries(list, true)) {
        // A delegate counts as a header only if it holds a visible categoryHeader; the label and
        // count texts are joined with one space, giving entries such as "DATABASE 2".
        auto* header = entry->findChild<QQuickItem*>(QStringLiteral("categoryHeader"));
        if (header != nullptr && header->isVisible()) {
            shown.append(header->findChild<QQuickItem*>(QStringLiteral("categoryLabel"))->property("text").toString() +
                         u' ' + header->findChild<QQuickItem*>(QStringLiteral("categoryCount"))->property("text").toString());
        }
    }
    return shown;
}

// Returns the delegate's processRow child, the part that is clicked and holds isSelected; null
// when no created delegate has that port id.
QQuickItem* rowOf(QQuickItem* list, const QString& portId)
{
    for (QQuickItem* entry : entries(list)) {
        if (entry->property("portId").toString() == portId) {
            return entry->findChild<QQuickItem*>(QStringLiteral("processRow"));
        }
    }
    return nullptr;
}

QStringList selectedIds(QQuickItem* list)
{
    QStringList ids;
    for (QQuickItem* entry : entries(list)) {
        if (entry->findChild<QQuickItem*>(QStringLiteral("processRow"))->property("isSelected").toBool()) {
            ids.append(entry->property("portId").toString());
        }
    }
    return ids;
}

// Hands the state a scan result and lists it, as a rescan does.
void rescan(QuickHarness& harness, std::vector<Port> ports)
{
    // Ports are set first and applyFilters runs second, so filteredPorts is rebuilt from the new
    // scan.
    harness.appState().setPorts(std::move(ports));
    harness.appState().applyFilters();
}

// Takes the port by value and replaces only its process id; processInfo is dereferenced, so the
// port must carry a process.
Port withPid(Port p, std::int32_t pid)
{
    p.processInfo->pid = pid;
    return p;
}

}  // namespace

TEST(ProcessListView, WithoutTheDeveloperOrderRowsKeepTheListedOrderUnderNoHeader)
{
    QuickHarness harness;
    harness.appState().setSortByDeveloperPriority(false);
    rescan(harness, {port(8080, process(1, "java")), port(3000, process(2, "node"), Port::IPVersion::ipv6), port(22),
                     port(3000, process(2, "node")), port(5432)});
    // The rows are compared with the state's own filtered order, and the next check pins that
    // order: 22 first, then the IPv6 address of 3000 before its IPv4 one.
    QStringList listed;
    for (const Port& p : harness.appState().filteredPorts()) {
        listed.append(QString::fromStdString(p.id()));
    }
    QQuickItem* list = harness.load("ProcessListView");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(rowIds(list), listed);
    EXPECT_EQ(listed, (QStringList{"22-127.0.0.1", "3000-::1", "3000-127.0.0.1", "5432-127.0.0.1", "8080-127.0.0.1"}));
    EXPECT_EQ(headers(list), QStringList());
}

TEST(ProcessListView, GroupsFollowTheFixedOrderWithTheirCountsAndSkipEmptyRoles)
{
    QuickHarness harness;
    // Traced through the expected lists: java on 8080 is under Backend, node under Frontend, the
    // postgres container and redis under Database (count 2), beam.smp under Message Queue, the
    // nginx container under Others (Docker), and gunicorn on 9999 under Other.
    const std::vector<Port> ports = {
        port(3000, process(1, "node")),
        port(9999, process(2, "gunicorn")),
        port(5432, process(3, "com.docker.backend", false, container("billing-db", "postgres:16"))),
        port(6379, process(4, "redis-server")),
        port(8080, process(5, "java")),
        port(1234, process(6, "com.docker.backend", false, container("web", "nginx:latest"))),
        port(5672, process(7, "beam.smp")),
    };
    rescan(harness, ports);
    QQuickItem* list = harness.load("ProcessListView");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(headers(list), (QStringList{"BACKEND 1", "FRONTEND 1", "DATABASE 2", "MESSAGE QUEUE 1",
                                          "OTHERS (DOCKER) 1", "OTHER 1"}));
    // The container's database port stays under Database, in its given place there.
    EXPECT_EQ(rowIds(list), (QStringList{"8080-127.0.0.1", "3000-127.0.0.1", "5432-127.0.0.1", "6379-127.0.0.1",
                                         "5672-127.0.0.1", "1234-127.0.0.1", "9999-127.0.0.1"}));

    // Switching the order off regroups at once, with the longer duration for the moves.
    EXPECT_EQ(list->property("animationDuration").toInt(), 150);
    // The duration rises to 200 the moment the order is switched, and drops back to 150 once the
    // regrouping has run, as the last wait shows.
    harness.appState().setSortByDeveloperPriority(false);
    EXPECT_EQ(list->property("animationDuration").toInt(), 200);
    EXPECT_TRUE(QuickHarness::waitFor([&] { return headers(list).isEmpty(); }));
    // In the flat order 1234 is the lowest number, so it comes first.
    EXPECT_TRUE(QuickHarness::waitFor([&] { return rowIds(list).first() == "1234-127.0.0.1"; }));
    EXPECT_TRUE(QuickHarness::waitFor([&] { return list->property("animationDuration").toInt() == 150; }));
}

TEST(ProcessListView, ATapSelectsOneRowAndTheSelectionFollowsNumberAndAddressAcrossRescans)
{
    QuickHarness harness;
    const Port v4 = port(3000, process(41, "node"));
    const Port v6 = port(3000, process(41, "node"), Port::IPVersion::ipv6);
    rescan(harness, {v4, v6, port(8080)});
    QQuickItem* list = harness.load("ProcessListView");
    ASSERT_NE(list, nullptr);
    // The page view logged by loading is cleared, so that only the click events are compared
    // below.
    harness.analytics().clear();

    harness.click(rowOf(list, "3000-::1"));
    EXPECT_EQ(list->property("selectedPortId").toString(), "3000-::1");
    EXPECT_EQ(selectedIds(list), QStringList{"3000-::1"});
    harness.click(rowOf(list, "8080-127.0.0.1"));
    EXPECT_EQ(selectedIds(list), QStringList{"8080-127.0.0.1"});
    // Each tap logs select_port with the port number and process name; a port with no process logs
    // "unknown".
    EXPECT_EQ(harness.analytics().eventsWithoutTimestamps(),
              (std::vector<RecordedEvent>{
                  {"click", QVariantMap{{"button_name", "select_port"}, {"page_name", "process_list_view"},
                                        {"port", qint64(3000)}, {"process", "node"}}},
                  {"click", QVariantMap{{"button_name", "select_port"}, {"page_name", "process_list_view"},
                                        {"port", qint64(8080)}, {"process", "unknown"}}},
              }));

    harness.click(rowOf(list, "3000-::1"));
    // A rescan: other processes behind the same number and address, and a new port.
    rescan(harness, {withPid(v6, 77), withPid(v4, 77), port(4000)});
    EXPECT_TRUE(QuickHarness::waitFor([&] { return rowIds(list).size() == 3; }));
    EXPECT_EQ(selectedIds(list), QStringList{"3000-::1"});
    // Gone: nothing is highlighted; back: highlighted again.
    rescan(harness, {v4});
    EXPECT_TRUE(QuickHarness::waitFor([&] { return rowIds(list) == QStringList{"3000-127.0.0.1"}; }));
    EXPECT_EQ(selectedIds(list), QStringList());
    rescan(harness, {v4, v6});
    EXPECT_TRUE(QuickHarness::waitFor([&] { return rowIds(list).size() == 2; }));
    EXPECT_EQ(selectedIds(list), QStringList{"3000-::1"});
    EXPECT_EQ(list->property("selectedPortId").toString(), "3000-::1");
}

TEST(ProcessListView, TheStopButtonRaisesAKillRequestWithTheRowsPort)
{
    QuickHarness harness;
    rescan(harness, {port(3000, process(41, "node")), port(8080, process(42, "java"))});
    QQuickItem* list = harness.load("ProcessListView");
    ASSERT_NE(list, nullptr);
    // The request carries a QVariant that objectMap turns into a map with portId and pid.
    QSignalSpy requests(list, SIGNAL(killRequested(QVariant)));

    QQuickItem* row = rowOf(list, "8080-127.0.0.1");
    ASSERT_NE(row, nullptr);
    // The click goes to the stop button inside the row, which neither selects the row nor sets
    // selectedPortId.
    harness.click(row->findChild<QQuickItem*>(QStringLiteral("stopButton")));
    ASSERT_EQ(requests.count(), 1);
    const QVariantMap requested = QuickHarness::objectMap(requests.first().first());
    EXPECT_EQ(requested.value("portId"), "8080-127.0.0.1");
    EXPECT_EQ(requested.value("pid"), 42);
    // A stop is no selection.
    EXPECT_EQ(list->property("selectedPortId").toString(), "");
}

TEST(ProcessListView, EachShowingLogsAPageViewWithThePortCount)
{
    QuickHarness harness;
    // Two of these ports share the number 3000 on different addresses, so port_count counts ports,
    // not numbers: 3.
    rescan(harness, {port(3000), port(3000, std::nullopt, Port::IPVersion::ipv6), port(5432)});
    harness.analytics().clear();
    QQuickItem* list = harness.load("ProcessListView");
    ASSERT_NE(list, nullptr);
    const RecordedEvent pageView{"page_view", QVariantMap{{"page_name", "process_list_view"}, {"port_count", qint64(3)}}};
    const auto pageViews = [&] {
        std::vector<RecordedEvent> views;
        for (const RecordedEvent& event : harness.analytics().eventsWithoutTimestamps()) {
            if (event.name == "page_view") {
                views.push_back(event);
            }
        }
        return views;
    };
    EXPECT_EQ(pageViews(), std::vector<RecordedEvent>{pageView});

    // The count is taken when the list is shown again, so after the rescan it is 1.
    harness.window().hide();
    rescan(harness, {port(3000)});
    QuickHarness::settle();
    harness.window().show();
    EXPECT_TRUE(QuickHarness::waitFor([&] { return pageViews().size() == 2; }));
    EXPECT_EQ(pageViews().back(),
              (RecordedEvent{"page_view", QVariantMap{{"page_name", "process_list_view"}, {"port_count", qint64(1)}}}));
}

TEST(ProcessListView, OnlyAddedAndRemovedRowsRunTheirTransitions)
{
    QuickHarness harness;
    rescan(harness, {port(3000, process(41, "node")), port(8080)});
    QQuickItem* list = harness.load("ProcessListView");
    ASSERT_NE(list, nullptr);
    // A spy on runningChanged of each transition records any start or end of that transition.
    QObject* add = list->property("add").value<QObject*>();
    QObject* remove = list->property("remove").value<QObject*>();
    QObject* displaced = list->property("displaced").value<QObject*>();
    QSignalSpy adding(add, SIGNAL(runningChanged()));
    QSignalSpy removing(remove, SIGNAL(runningChanged()));
    QSignalSpy displacing(displaced, SIGNAL(runningChanged()));

    // The same ports again, one with a new process: no row comes, goes or moves.
    rescan(harness, {port(3000, process(99, "node")), port(8080)});
    // A frame is grabbed so that any transition this rescan would start has had the chance to
    // begin.
    harness.grab();
    EXPECT_EQ(adding.count() + removing.count() + displacing.count(), 0);

    rescan(harness, {port(3000, process(99, "node")), port(5173), port(8080)});
    // The signal may already have fired before wait is called, so a recorded count also passes.
    EXPECT_TRUE(adding.wait() || adding.count() > 0);
    EXPECT_EQ(removing.count(), 0);
    rescan(harness, {port(5173), port(8080)});
    EXPECT_TRUE(removing.wait() || removing.count() > 0);
    // The final order is the grouped order, which places 8080 before 5173, not the order by
    // number.
    EXPECT_TRUE(QuickHarness::waitFor([&] { return rowIds(list) == QStringList{"8080-127.0.0.1", "5173-127.0.0.1"}; }));
}

TEST(ProcessListView, ARefreshMovesItsRowsOverTheStatesTimingAndOtherChangesOverTheListsOwn)
{
    QuickHarness harness;
    rescan(harness, {port(3000)});
    QQuickItem* list = harness.load("ProcessListView");
    ASSERT_NE(list, nullptr);
    QObject* add = list->property("add").value<QObject*>();
    QSignalSpy adding(add, SIGNAL(runningChanged()));

    // The duration and easing of each animation of the insertion transition, once it has run.
    const auto insertionTimings = [&] {
        // Waits for the insertion transition, then clears the spy so the next case waits for its
        // own run.
        EXPECT_TRUE(adding.count() > 0 || adding.wait());
        adding.clear();
        std::vector<std::pair<int, QEasingCurve>> timings;
        QQmlListReference animations(add, "animations");
        for (qsizetype i = 0; i < animations.count(); ++i) {
            timings.emplace_back(animations.at(i)->property("duration").toInt(),
                                 animations.at(i)->property("easing").value<QEasingCurve>());
        }
        return timings;
    };
    // Scanner refreshes move rows over 200 ms and a plain rescan over 150 ms; the third case shows
    // a refresh after a rescan goes back to 200, so neither timing sticks. The easing is
    // AppState::easeInOut in every case.
    const struct {
        const char* change;
        std::function<void()> make;
        int durationMs;
    } cases[] = {
        {"a refresh",
         [&] {
             // The scanner is primed with its next result, and refresh reaches the list through
             // the state.
             harness.scanner().returns({port(3000), port(5173)});
             harness.appState().refresh();
         },
         200},
        {"a search's or a filter's change", [&] { rescan(harness, {port(3000), port(5173), port(8080)}); }, 150},
        {"a refresh after it",
         [&] {
             harness.scanner().returns({port(3000), port(4000), port(5173), port(8080)});
             harness.appState().refresh();
         },
         200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        c.make();
        const auto timings = insertionTimings();
        ASSERT_FALSE(timings.empty());
        for (const auto& [durationMs, easing] : timings) {
            EXPECT_EQ(durationMs, c.durationMs);
            EXPECT_EQ(easing, AppState::easeInOut());
        }
    }
}

TEST(ProcessListView, AThousandPortsMakeDelegatesOnlyForTheRowsInView)
{
    QuickHarness harness;
    // The flat order keeps the rows in number order, so the last row is port 20999.
    harness.appState().setSortByDeveloperPriority(false);
    std::vector<Port> ports;
    for (int i = 0; i < 1000; ++i) {
        ports.push_back(port(20000 + i, process(1000 + i, "worker")));
    }
    rescan(harness, ports);
    QQuickItem* list = harness.load("ProcessListView");
    ASSERT_NE(list, nullptr);
    const auto delegates = [&] {
        const QList<QQuickItem*> children = list->property("contentItem").value<QQuickItem*>()->childItems();
        return std::count_if(children.begin(), children.end(),
                             [](QQuickItem* child) { return child->objectName() == QLatin1String("listEntry"); });
    };
    // 560 pixels show about eleven rows of 53; a small buffer above and below is allowed.
    EXPECT_GE(delegates(), 10);
    EXPECT_LE(delegates(), 30);
    EXPECT_TRUE(harness.find("scrollBar")->isVisible());

    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    // The grab forces a layout at the end position before the rows are read.
    harness.grab();
    EXPECT_EQ(rowIds(list).last(), "20999-127.0.0.1");
    EXPECT_LE(delegates(), 30);
    // Rows made for other ports earlier show their new port, all of it.
    for (QQuickItem* entry : entries(list)) {
        auto* row = entry->findChild<QQuickItem*>(QStringLiteral("processRow"));
        const QString number = entry->property("portId").toString().section(u'-', 0, 0);
        EXPECT_EQ(row->findChild<QQuickItem*>(QStringLiteral("portNumber"))->property("text").toString(), number);
        EXPECT_EQ(row->findChild<QQuickItem*>(QStringLiteral("pidDetail"))->property("text").toString(),
                  "PID " + QString::number(number.toInt() - 20000 + 1000));
    }

    // A short list has nothing to scroll and shows no scroll bar.
    rescan(harness, {port(3000)});
    // A single row does not overflow the list, so the scroll bar hides.
    EXPECT_TRUE(QuickHarness::waitFor([&] { return !harness.find("scrollBar")->isVisible(); }));
}

// Ports are equal by number and address alone; the row still follows every change of its
// port's record, and a stop asks about the process that now holds the port.
TEST(ProcessListView, ARowShowsAndStopsTheProcessThatHoldsItsPortNow)
{
    QuickHarness harness;
    rescan(harness, {port(3000, process(41, "node")), port(8080, process(42, "java"))});
    QQuickItem* list = harness.load("ProcessListView");
    ASSERT_NE(list, nullptr);
    QSignalSpy requests(list, SIGNAL(killRequested(QVariant)));

    // Port 3000 keeps its id but is now held by bun with pid 77; the existing row updates in
    // place.
    rescan(harness, {port(3000, process(77, "bun")), port(8080, process(42, "java"))});
    QQuickItem* row = rowOf(list, "3000-127.0.0.1");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->findChild<QQuickItem*>(QStringLiteral("processName"))->property("text").toString(), "bun");
    EXPECT_EQ(row->findChild<QQuickItem*>(QStringLiteral("pidDetail"))->property("text").toString(), "PID 77");
    harness.click(row->findChild<QQuickItem*>(QStringLiteral("stopButton")));
    ASSERT_EQ(requests.count(), 1);
    // The request carries the current pid, 77, not the 41 that was shown when the row was created.
    EXPECT_EQ(QuickHarness::objectMap(requests.first().first()).value("pid"), 77);
}
