/*
 * Checks how AppState turns its stored ports into the filtered list: the search over number, PID,
 * name, role and container, the system-process and favourites filters, the two sort orders, the
 * developer port list, and which setters rerun the filters. Each test starts from a fixture that
 * loads a fixed mix of ports in plain number order and clears the analytics log. Any event a test
 * then sees comes from its own calls, and every expected list is ascending unless the test turns
 * developer order on.
 */
#include "AppStateFixture.h"

#include <QSignalSpy>

#include <algorithm>
#include <set>

#include "app/PortListRule.h"

namespace tidewell::test {
namespace {

// One port of each kind the search and filters tell apart; roles follow the port numbers
// (3000 Frontend, 5432 Database, 5672 Message Queue, 11211 Cache, the rest Other, and 9999 with
// its container Others (Docker)).
std::vector<Port> mixedPorts()
{
    // "Finder" and "finder" differ only in case, and 1234 has no process at all, so the system
    // filter's name check, its system-mark check and the case-folded search can each be told
    // apart; "Ünicorn" checks lower-casing beyond ASCII.
    return {
        port(3000, process(1234, "node")),
        port(8030, process(999, "Python")),
        port(5432, process(3012, "postgres")),
        port(22, process(77, "sshd", /*isSystem=*/true)),
        port(5672, process(55, "beam.smp")),
        port(9999, process(4242, "com.docker.backend", false,
                           DockerInfo{"abc123def456", "web-app", "nginx:latest", "0.0.0.0:9999->80/tcp", false})),
        port(1234),
        port(631, process(88, "Finder")),
        port(7000, process(89, "finder")),
        port(7001, process(90, "Launchd", /*isSystem=*/true)),
        port(11211, process(91, "memcached")),
        port(7002, process(92, "Ünicorn")),
    };
}

class AppStateFilters : public AppStateTest {
protected:
    void SetUp() override
    {
        makeState();
        // Plain order makes the filtered list ascending by port number, which every expected list
        // in the search and filter tests relies on.
        state_->setSortByDeveloperPriority(false);
        state_->setPorts(mixedPorts());
        // setPorts does not rerun the filters (the last test shows no filteredPortsChanged for
        // it), so they run here once before any test reads filteredPorts.
        state_->applyFilters();
        // Drops anything logged while the state was built and filled, so event counts start at
        // zero.
        analytics_->clear();
    }
};

TEST_F(AppStateFilters, SearchMatchesNumberNamePidRoleAndContainer)
{
    struct Case {
        QString query;
        std::vector<std::int64_t> expected;
    };
    // "30" finds 3000 and 8030 by number and 5432 through its PID 3012; "1234" finds the
    // process-less port 1234 by number and 3000 through PID 1234.
    const Case cases[] = {
        // Digits against the port number and the PID (3012), both as typed.
        {"30", {3000, 5432, 8030}},
        {"1234", {1234, 3000}},
        // Names lower-cased on both sides; letters never match numbers.
        {"PYTHON", {8030}},
        {"node", {3000}},
        {"ÜNI", {7002}},
        {"üni", {7002}},
        // Role labels: "other" hits both Other and Others (Docker); a space hits the two
        // labels with a space in them.
        {"other", {22, 631, 1234, 7000, 7001, 7002, 8030, 9999}},
        {" ", {5672, 9999}},
        {"Cache", {11211}},
        // Container name, image and ID.
        {"WEB-APP", {9999}},
        {"nginx", {9999}},
        {"ABC123", {9999}},
        // A port without a process matches only by number or role.
        {"zzz", {}},
    };
    for (const Case& c : cases) {
        // Each assignment reruns the filters itself, so the list can be read straight after it.
        state_->setSearchText(c.query);
        EXPECT_EQ(numbers(state_->filteredPorts()), c.expected) << c.query.toStdString();
    }
}

TEST_F(AppStateFilters, SearchLogsOneEventPerRunCountingTheSearchAlone)
{
    state_->setFavorites({3000});
    state_->setShowOnlyFavorites(true);
    // Setting the flag reruns the filters, but with no search text no search event is logged.
    EXPECT_TRUE(analytics_->events.empty()) << "an empty search logs nothing";

    state_->setSearchText("30");
    ASSERT_EQ(numbers(state_->filteredPorts()), (std::vector<std::int64_t>{3000}));
    // Any rerun logs again, here the flag set to the value it already has.
    state_->setShowOnlyFavorites(true);

    // The results count of 3 is 3000, 8030 and 5432, which the search alone matches; the
    // favourites filter then narrows the list to 3000. The query length 2 is "30".
    const RecordedEvent search{"feature_used", QVariantMap{{"feature_name", QString("search")},
                                                           {"query_length", qint64(2)},
                                                           {"results_count", qint64(3)}}};
    EXPECT_EQ(analytics_->events, (std::vector<RecordedEvent>{search, search}));
}

TEST_F(AppStateFilters, SearchLengthCountsCharactersAsTheUserSeesThem)
{
    // The string is four UTF-16 units but three user-visible characters, so an expected 3 shows
    // the length counts grapheme clusters, not code units.
    state_->setSearchText(QString::fromUtf8("e\xCC\x81t\xC3\xA9"));  // "e" + combining acute, "t", "é"
    ASSERT_EQ(analytics_->events.size(), 1u);
    ASSERT_TRUE(analytics_->events[0].parameters);
    EXPECT_EQ(analytics_->events[0].parameters->value("query_length"), QVariant(qint64(3)));
}

TEST_F(AppStateFilters, SystemFilterKeepsUnownedPortsAndHidesListedNamesAndSystemProcesses)
{
    state_->setShowSystemProcesses(false);
    const auto listed = numbers(state_->filteredPorts());
    const auto has = [&](std::int64_t n) { return std::find(listed.begin(), listed.end(), n) != listed.end(); };

    EXPECT_TRUE(has(1234)) << "a port without a process stays";
    EXPECT_FALSE(has(631)) << "\"Finder\" is on the protected list, whatever its system mark";
    EXPECT_TRUE(has(7000)) << "\"finder\" differs in case and is not marked as a system process";
    EXPECT_FALSE(has(7001)) << "marked as a system process";
    EXPECT_FALSE(has(22)) << "marked as a system process";
    // Exactly three ports go: 22 and 7001 for their system mark and 631 for its listed name,
    // leaving nine of the twelve.
    EXPECT_EQ(listed.size(), mixedPorts().size() - 3);

    state_->setShowSystemProcesses(true);
    EXPECT_EQ(state_->filteredPorts().size(), mixedPorts().size());
}

TEST_F(AppStateFilters, FavouritesOnlyListsFavouritesAndFollowsToggles)
{
    state_->setShowOnlyFavorites(true);
    EXPECT_TRUE(state_->filteredPorts().empty()) << "no favourites, nothing listed";

    // Toggling adds a number that is not yet a favourite and removes one that is; each toggle
    // reruns the filters.
    state_->toggleFavorite(3000);
    state_->toggleFavorite(22);
    EXPECT_EQ(numbers(state_->filteredPorts()), (std::vector<std::int64_t>{22, 3000}));

    state_->toggleFavorite(3000);
    EXPECT_EQ(numbers(state_->filteredPorts()), (std::vector<std::int64_t>{22}));
    // After the second toggle of 3000 the stored set holds 22 alone.
    EXPECT_EQ(state_->favorites(), (QSet<qint64>{22}));
}

TEST_F(AppStateFilters, DeveloperAndPlainOrderAreStable)
{
    state_->setPorts({port(22), port(5000), port(8080), port(4200), port(4000)});
    state_->setSortByDeveloperPriority(true);
    // Ports on the developer list come first and the rest follow; the input order 22, 5000, 8080,
    // 4200, 4000 rules out simply keeping scan order.
    EXPECT_EQ(numbers(state_->filteredPorts()), (std::vector<std::int64_t>{4000, 4200, 8080, 22, 5000}));
    state_->setSortByDeveloperPriority(false);
    EXPECT_EQ(numbers(state_->filteredPorts()), (std::vector<std::int64_t>{22, 4000, 4200, 5000, 8080}));

    // The two sockets of one port keep their scan order, whichever comes first.
    state_->setPorts({port(8080, std::nullopt, Port::IPVersion::ipv6), port(22), port(8080),
                      port(22, std::nullopt, Port::IPVersion::ipv6)});
    // Both pairs are scanned in opposite socket order (8080 IPv6 first, 22 IPv4 first) and each
    // pair comes out in that order under both sorts, so the sort is stable per port number.
    for (bool developerOrder : {true, false}) {
        state_->setSortByDeveloperPriority(developerOrder);
        std::vector<std::string> order;
        for (const Port& p : state_->filteredPorts()) {
            order.push_back(p.id());
        }
        const std::vector<std::string> expected =
            developerOrder ? std::vector<std::string>{"8080-::1", "8080-127.0.0.1", "22-127.0.0.1", "22-::1"}
                           : std::vector<std::string>{"22-127.0.0.1", "22-::1", "8080-::1", "8080-127.0.0.1"};
        EXPECT_EQ(order, expected) << "developer order: " << developerOrder;
    }
}

TEST_F(AppStateFilters, DeveloperPortsAreTheFortyThreeDistinctNumbersWithARole)
{
    const auto& list = PortListRule::developerPorts();
    EXPECT_EQ(list.front(), 3000);
    EXPECT_EQ(list.back(), 8118);
    EXPECT_EQ(std::set<std::int64_t>(list.begin(), list.end()).size(), 43u);
    // Runs past 65535 so out-of-range numbers are checked as well; for every number, being on the
    // list must agree with having a role other than Other and with isDeveloperPort. ASSERT stops
    // at the first disagreement.
    for (std::int64_t number = 0; number < 70000; ++number) {
        const bool listed = std::find(list.begin(), list.end(), number) != list.end();
        ASSERT_EQ(listed, Port::categoryForPortNumber(number) != Port::Category::other) << number;
        ASSERT_EQ(listed, PortListRule::isDeveloperPort(number)) << number;
    }
}

TEST_F(AppStateFilters, ListFieldsRerunTheFiltersOnEveryAssignmentOthersDoNot)
{
    QSignalSpy filtered(state_.get(), &AppState::filteredPortsChanged);
    QSignalSpy systemFlag(state_.get(), &AppState::showSystemProcessesChanged);

    state_->setShowSystemProcesses(true);  // the value it already has
    state_->setShowOnlyFavorites(false);
    state_->setSortByDeveloperPriority(false);
    state_->setSearchText("");
    // Each of the four setters reruns the filters and signals even when the value is unchanged, so
    // the count is 4; the system flag also signals its change once although its value stays the
    // same.
    EXPECT_EQ(filtered.count(), 4);
    EXPECT_EQ(systemFlag.count(), 1);

    state_->setShowDockIcon(true);
    state_->setShowConfirmationDialogs(false);
    state_->setIsPopoverOpen(true);
    state_->setFavorites({1});
    state_->setPorts({});
    // None of these five setters reruns the filters, setFavorites and setPorts included, so the
    // count stays at 4.
    EXPECT_EQ(filtered.count(), 4);
}

}  // namespace
}  // namespace tidewell::test
