// The port list under quick changes: each sequence of searches, filters, favourites, rescans
// and kills is applied faster than the rows' transitions run. Once the list has come to rest,
// every delegate on screen is a row of the model at its own place, in the model's order and
// with the list's spacing, and the list looks exactly as a freshly loaded list of the same state.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>

#include "support/QuickHarness.h"

using namespace tidewell;
using namespace tidewell::test;

namespace {

// Steps come quicker than the 0.15 s and 0.2 s transitions.
constexpr int kStepMs = 40;

DockerInfo container(std::string name, std::string image)
{
    return DockerInfo{"3f2a9c81d0e4", std::move(name), std::move(image), std::nullopt, false};
}

// Five listeners over three roles.
std::vector<Port> fiveListeners()
{
    return {
        port(3000, process(11, "node")),     port(5173, process(12, "vite")), port(8000, process(13, "gunicorn")),
        port(8080, process(14, "java")),     port(5432, process(15, "postgres")),
    };
}

void rescan(AppState& state, std::vector<Port> ports)
{
    state.setPorts(std::move(ports));
    state.applyFilters();
}

QQuickItem* contentItem(QQuickItem* list)
{
    return list->property("contentItem").value<QQuickItem*>();
}

QQuickItem* itemAtIndex(QQuickItem* list, int index)
{
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
    return item;
}

// The list's delegates as the scene holds them: every item under the list's content item but
// the list's own (empty) highlight, whether the list still counts it as a row or not.
std::vector<QQuickItem*> sceneDelegates(QQuickItem* list)
{
    auto* highlight = list->property("highlightItem").value<QQuickItem*>();
    std::vector<QQuickItem*> delegates;
    for (QQuickItem* child : contentItem(list)->childItems()) {
        if (child != highlight) {
            delegates.push_back(child);
        }
    }
    return delegates;
}

bool isDrawn(QQuickItem* item)
{
    return item->isVisible() && item->opacity() > 0;
}

// What a delegate shows, in scene coordinates: a header's heading or a row's background.
QRectF shownRect(QQuickItem* delegate)
{
    auto* shown = delegate->findChild<QQuickItem*>(QStringLiteral("categoryHeader"));
    if (shown == nullptr) {
        shown = delegate->findChild<QQuickItem*>(QStringLiteral("processRow"));
    }
    return shown == nullptr ? QRectF() : shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
}

// Empty when the list is at rest and drawn as it should be; else what is wrong.
std::string layoutFaults(QQuickItem* list)
{
    std::ostringstream faults;
    const int count = list->property("count").toInt();
    std::vector<QQuickItem*> drawn;
    for (QQuickItem* delegate : sceneDelegates(list)) {
        if (!isDrawn(delegate)) {
            continue;
        }
        const QVariant index = delegate->property("index");
        if (!index.isValid() || index.toInt() < 0 || index.toInt() >= count ||
            itemAtIndex(list, index.toInt()) != delegate) {
            faults << "a drawn delegate is no row of the list (" << delegate->objectName().toStdString() << " at y "
                   << delegate->y() << ", opacity " << delegate->opacity() << "); ";
            continue;
        }
        if (delegate->opacity() != 1 || delegate->scale() != 1) {
            faults << "row " << index.toInt() << " is still fading (" << delegate->opacity() << ", "
                   << delegate->scale() << "); ";
        }
        drawn.push_back(delegate);
    }
    std::sort(drawn.begin(), drawn.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
    // The list is at its top: the rows from the first on, down to the list's bottom edge.
    const qreal bottom = list->mapToScene(QPointF(0, list->height())).y();
    if (static_cast<int>(drawn.size()) < count && (drawn.empty() || shownRect(drawn.back()).bottom() < bottom)) {
        faults << drawn.size() << " rows drawn of " << count << ", short of the list's bottom; ";
    }

    // The list's spacing: 1 above the first row (and 8 more above a header), rows 1 apart, a
    // header 8 below the row above it and 4 above its first row; each header 12 from the edge.
    const qreal top = list->mapToScene(QPointF(0, 0)).y();
    qreal previousBottom = top;
    bool previousIsHeader = false;
    for (std::size_t k = 0; k < drawn.size(); ++k) {
        QQuickItem* delegate = drawn[k];
        const int index = delegate->property("index").toInt();
        const bool isHeader = delegate->property("isHeader").toBool();
        const QRectF shown = shownRect(delegate);
        if (index != static_cast<int>(k)) {
            faults << "row " << index << " is drawn in place " << k << "; ";
        }
        const qreal gap = k == 0 ? (isHeader ? 9 : 1) : isHeader ? 8 : previousIsHeader ? 4 : 1;
        if (shown.top() - previousBottom != gap) {
            faults << "row " << index << " is " << shown.top() - previousBottom << " below the one above, not " << gap
                   << "; ";
        }
        if (shown.top() != std::round(shown.top())) {
            faults << "row " << index << " is drawn between pixels, at y " << shown.top() << "; ";
        }
        if (shown.left() != (isHeader ? 12 : 0)) {
            faults << "row " << index << " starts at x " << shown.left() << "; ";
        }
        previousBottom = shown.bottom();
        previousIsHeader = isHeader;
    }
    return faults.str();
}

QImage listPicture(QuickHarness& harness, QQuickItem* list)
{
    const QRectF area = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    return harness.grab().copy(area.toAlignedRect()).convertToFormat(QImage::Format_ARGB32);
}

struct Panel {
    QuickHarness& harness;
    QQuickItem* list;
};
using Step = std::function<void(Panel&)>;

Step search(const QString& text)
{
    return [text](Panel& panel) { panel.harness.appState().setSearchText(text); };
}

std::vector<Step> typing(const QString& word)
{
    std::vector<Step> steps;
    for (qsizetype length = 1; length <= word.size(); ++length) {
        steps.push_back(search(word.left(length)));
    }
    return steps;
}

std::vector<Step> erasing(const QString& word)
{
    std::vector<Step> steps;
    for (qsizetype length = word.size() - 1; length >= 0; --length) {
        steps.push_back(search(word.left(length)));
    }
    return steps;
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

QQuickItem* rowOfPort(QQuickItem* list, const QString& portId)
{
    for (QQuickItem* delegate : sceneDelegates(list)) {
        if (delegate->property("portId").toString() == portId && isDrawn(delegate)) {
            return delegate->findChild<QQuickItem*>(QStringLiteral("processRow"));
        }
    }
    return nullptr;
}

Step clickStar(const QString& portId)
{
    return [portId](Panel& panel) {
        QQuickItem* row = rowOfPort(panel.list, portId);
        ASSERT_NE(row, nullptr) << portId.toStdString();
        panel.harness.click(row->findChild<QQuickItem*>(QStringLiteral("favoriteButton")));
    };
}

Step state(std::function<void(AppState&)> change)
{
    return [change = std::move(change)](Panel& panel) { change(panel.harness.appState()); };
}

// The bounding box of the pixels in which two pictures of one size differ.
std::string differingArea(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) {
        return "size";
    }
    QRect area;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                area |= QRect(x, y, 1, 1);
            }
        }
    }
    std::ostringstream text;
    text << area.width() << "x" << area.height() << " at " << area.x() << "," << area.y();
    return text.str();
}

// Whether a row under `item` shows any of its hover background.
bool anyRowHovered(QQuickItem* item)
{
    if (item->objectName() == QLatin1String("hoverBackground") && item->opacity() > 0) {
        return true;
    }
    const QList<QQuickItem*> children = item->childItems();
    return std::any_of(children.begin(), children.end(), [](QQuickItem* child) { return anyRowHovered(child); });
}

// A freshly loaded list over the same state.
void expectSameAsFreshList(QuickHarness& harness, QQuickItem* list, const QString& pictureName)
{
    QuickHarness fresh;
    AppState& from = harness.appState();
    AppState& to = fresh.appState();
    to.setFavorites(from.favorites());
    to.setSearchText(from.searchText());
    to.setShowSystemProcesses(from.showSystemProcesses());
    to.setShowOnlyFavorites(from.showOnlyFavorites());
    to.setSortByDeveloperPriority(from.sortByDeveloperPriority());
    rescan(to, from.ports());
    QQuickItem* freshList = fresh.load("ProcessListView");
    ASSERT_NE(freshList, nullptr);
    // The pointer enters the fresh window and leaves it for the corner, as in the other.
    QTest::mouseMove(&fresh.window(), QPoint(260, 545));
    fresh.hoverAway();
    harness.hoverAway();
    // A row the pointer crossed fades its hover out.
    ASSERT_TRUE(QuickHarness::waitFor([&] { return !anyRowHovered(freshList); }));
    const QImage expected = listPicture(fresh, freshList);
    // The scroll bar may still be fading back from its active look.
    QImage shown;
    QuickHarness::waitFor([&] { return (shown = listPicture(harness, list)) == expected; });
    EXPECT_TRUE(shown == expected) << "the list differs from a fresh one in " << differingArea(shown, expected)
                                   << " (" << layoutFaults(list) << "): see " << pictureName.toStdString();
    if (shown != expected) {
        QuickHarness::save(shown, pictureName);
        QuickHarness::save(expected, pictureName + QStringLiteral("-fresh"));
    }
}

}  // namespace

TEST(ProcessListMotion, QuickChangesEndAsAFreshListOfTheSameState)
{
    struct Sequence {
        const char* name;
        std::vector<Step> steps;
        // Taken first, each once the list is at rest.
        std::vector<Step> before = {};
    };
    // More rows than the list shows: rows pushed out of view while they move go back to the
    // delegate pool, and come back for other rows.
    const Step longList = state([](AppState& s) {
        std::vector<Port> ports = fiveListeners();
        for (int k = 0; k < 12; ++k) {
            ports.push_back(port(9100 + k, process(100 + k, k % 2 == 0 ? "worker" : "helper")));
        }
        rescan(s, ports);
    });
    const Sequence sequences[] = {
        {"type-a-name", typing("postgres")},
        {"type-then-clear", typing("java") + erasing("java")},
        {"type-a-port-then-clear", typing("5173") + erasing("5173")},
        {"developer-order-off-and-on",
         {state([](AppState& s) { s.setSortByDeveloperPriority(false); }),
          state([](AppState& s) { s.setSortByDeveloperPriority(true); })}},
        {"favourites-only-on-and-off",
         {state([](AppState& s) { s.setShowOnlyFavorites(true); }),
          state([](AppState& s) { s.setShowOnlyFavorites(false); })},
         {clickStar("5432-127.0.0.1"), clickStar("3000-127.0.0.1")}},
        {"favourites-only-on-and-off-flat",
         {state([](AppState& s) { s.setShowOnlyFavorites(true); }),
          state([](AppState& s) { s.setShowOnlyFavorites(false); })},
         {state([](AppState& s) { s.setSortByDeveloperPriority(false); }), clickStar("8080-127.0.0.1"),
          clickStar("3000-127.0.0.1")}},
        {"rescan-while-typing",
         {search("o"), state([](AppState& s) {
              std::vector<Port> ports = fiveListeners();
              ports.erase(ports.begin() + 1, ports.begin() + 3);  // vite and gunicorn go
              ports.push_back(port(6379, process(21, "redis-server")));
              ports.push_back(port(4000, process(22, "node")));
              ports.push_back(port(9092, process(23, "kafka")));
              ports.push_back(port(5433, process(24, "com.docker.backend", false, container("billing-db", "postgres:16"))));
              rescan(s, ports);
          }),
          search("no"), search("nod")}},
        {"a-row-grows-and-shrinks-while-rows-move",
         {search("a"), state([](AppState& s) {
              std::vector<Port> ports = fiveListeners();
              ports[3].processInfo->dockerInfo = container("api", "openjdk:21");  // 8080 gets two name lines
              ports.push_back(port(3001, process(25, "node")));
              rescan(s, ports);
          }),
          search(""), state([](AppState& s) { rescan(s, fiveListeners()); })}},
        {"long-list-type-then-clear", typing("work") + erasing("work") + typing("help") + erasing("help"), {longList}},
        {"long-list-developer-order-off-and-on",
         {state([](AppState& s) { s.setSortByDeveloperPriority(false); }),
          state([](AppState& s) { s.setSortByDeveloperPriority(true); })},
         {longList}},
        {"kill-the-first-row",
         {[](Panel& panel) {
             QQuickItem* first = itemAtIndex(panel.list, 1);
             ASSERT_NE(first, nullptr);
             panel.harness.click(first->findChild<QQuickItem*>(QStringLiteral("stopButton")));
         }}},
    };

    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        QuickHarness harness;
        rescan(harness.appState(), fiveListeners());
        QQuickItem* list = harness.load("ProcessListView");
        ASSERT_NE(list, nullptr);
        // A stop ends the process: the next scan lists its port no more.
        QSignalSpy kills(list, SIGNAL(killRequested(QVariant)));
        std::string faults;
        const auto atRest = [&] { return (faults = layoutFaults(list)).empty(); };
        EXPECT_TRUE(atRest()) << faults;

        Panel panel{harness, list};
        for (const Step& step : sequence.before) {
            step(panel);
            ASSERT_TRUE(QuickHarness::waitFor(atRest)) << faults;
        }
        for (const Step& step : sequence.steps) {
            step(panel);
            if (!kills.isEmpty()) {
                const QString killed = QuickHarness::objectMap(kills.takeFirst().first()).value("portId").toString();
                std::vector<Port> ports = harness.appState().ports();
                std::erase_if(ports, [&](const Port& p) { return QString::fromStdString(p.id()) == killed; });
                rescan(harness.appState(), ports);
            }
            QTest::qWait(kStepMs);
        }

        harness.hoverAway();
        EXPECT_TRUE(QuickHarness::waitFor(atRest)) << faults;
        expectSameAsFreshList(harness, list, QStringLiteral("motion-") + QLatin1String(sequence.name));
    }
}
