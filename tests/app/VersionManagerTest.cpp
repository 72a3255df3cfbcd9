/*
 * Tests VersionManager: the compareVersions ordering rules, the state a new manager starts in, and
 * checkForUpdates against a local HttpResponder that serves canned raw HTTP answers. Each check
 * test points a manager at the responder's base URL, gives it a current version through a one-key
 * Bundle, and runs checkAndWait, which blocks until isLoading has changed and is false again. It
 * then inspects latestVersionInfo, error, the counts of the change signals and the analytics
 * events captured by ScopedRecordingAnalytics. Failure rows match the error text whole, or only
 * its start when it ends with ": ", because the reason after that comes from the network layer.
 */
#include "app/VersionManager.h"

#include "platform/Bundle.h"
#include "support/HttpResponder.h"
#include "support/RecordingAnalyticsClient.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace tidewell {
namespace {

using test::HttpResponder;
using test::RecordedEvent;
using test::ScopedRecordingAnalytics;

// ---------------------------------------------------------------------------------------------
// compareVersions

struct Comparison {
    QString a;
    QString b;
    // Sign of compareVersions(a, b): -1, 0 or 1. The loop also checks the swapped pair against the
    // negated value, so every row tests both directions.
    int expected;
};

TEST(VersionManagerCompareVersions, Table)
{
    // Parts compare as numbers, so "1.10" beats "1.9" and "2" is below "10". Missing parts count
    // as zero, so "" equals "0.0" but is below "0.1". Parts that do not convert to a signed 64-bit
    // integer are dropped and the rest move up, which is why "r7.1" equals "1". Empty parts are
    // dropped the same way, so "1..2" equals "1.2".
    const Comparison cases[] = {
        {"1.2", "1.2.0", 0},
        {"1.10", "1.9", 1},
        {"1.9", "1.10", -1},
        {"2", "10", -1},
        {"1.2.3-beta", "1.2.3", -1},  // "3-beta" is dropped
        {"", "0.0", 0},
        {"", "0.1", -1},
        {"01.2", "1.2", 0},
        {"-1", "0", -1},
        {"+1", "1", 0},
        {"1..2", "1.2", 0},
        {".1.2.", "1.2", 0},
        {"r7.1", "1", 0},           // "r7" is dropped, so "1" moves up
        {"1.+-2", "1", 0},          // more than one sign does not convert
        {"1. 2", "1", 0},           // nor does a space
        {"1.\u0662", "1", 0},       // nor a non-ASCII digit
        {"1.99999999999999999999", "1", 0},  // beyond 64 bits: dropped
        {"9223372036854775807", "9223372036854775806", 1},
        {"-9223372036854775808", "-9223372036854775807", -1},
        {"9223372036854775808.5", "5", 0},
        {"1.0.0", "1.0.0", 0},
        {"1.0.0", "1.0.1", -1},
        {"2.0", "1.99.99", 1},
    };
    // Runs every row in both directions, so a one-sided bug such as returning 1 for both orders
    // cannot pass.
    for (const auto& c : cases) {
        EXPECT_EQ(VersionManager::compareVersions(c.a, c.b), c.expected)
            << c.a.toStdString() << " vs " << c.b.toStdString();
        EXPECT_EQ(VersionManager::compareVersions(c.b, c.a), -c.expected)
            << c.b.toStdString() << " vs " << c.a.toStdString();
    }
}

// Served as the body of every good answer; kInfo below is what it must parse into, in the order
// latest, recommended, required.
const QByteArray kAnswer = R"({"latest_version":"1.4.0","recommend_version":"1.3.0","require_version":"1.1.0"})";
const VersionInfo kInfo{"1.4.0", "1.3.0", "1.1.0"};

// Bundle holding only the short version string, which the manager reports as currentVersion.
Bundle bundleWithVersion(const QString& version)
{
    return Bundle({{Bundle::shortVersionStringKey, version}});
}

// Starts a check and waits until it has ended.
void checkAndWait(VersionManager& manager)
{
    // The spy exists before the check starts, and the wait needs at least one change. Without
    // that, the idle state before the check began would already satisfy !isLoading().
    QSignalSpy loading(&manager, &VersionManager::isLoadingChanged);
    manager.checkForUpdates();
    QTRY_VERIFY_WITH_TIMEOUT(!loading.isEmpty() && !manager.isLoading(), 20000);
}

TEST(VersionManagerState, StartsIdleWithTheBundleVersion)
{
    // Nothing listens on port 1, but no check runs here, so the address is never contacted.
    VersionManager manager("http://127.0.0.1:1", bundleWithVersion("2.5.1"));
    EXPECT_EQ(manager.currentVersion(), "2.5.1");
    EXPECT_FALSE(manager.isLoading());
    EXPECT_EQ(manager.error(), std::nullopt);
    EXPECT_EQ(manager.latestVersionInfo(), std::nullopt);

    // With the key absent, or stored as a number instead of text, currentVersion falls back to
    // "1.0.0".
    EXPECT_EQ(VersionManager("http://127.0.0.1:1", Bundle({})).currentVersion(), "1.0.0");
    EXPECT_EQ(VersionManager("http://127.0.0.1:1", Bundle({{Bundle::shortVersionStringKey, qint64(3)}})).currentVersion(),
              "1.0.0");
}

TEST(VersionManagerState, SharedInstanceIsOneObjectOnTheGuiThreadWithTheBuildAddress)
{
    // Two calls must return the same object, which lives on the application's thread and takes its
    // version from the main bundle.
    VersionManager& shared = VersionManager::shared();
    EXPECT_EQ(&shared, &VersionManager::shared());
    EXPECT_EQ(shared.thread(), QCoreApplication::instance()->thread());
    EXPECT_EQ(shared.apiBaseURL(), VersionManager::defaultAPIBaseURL());
    EXPECT_FALSE(shared.apiBaseURL().endsWith('/'));
    EXPECT_EQ(shared.currentVersion(), Bundle::main().infoString(Bundle::shortVersionStringKey));
}

struct SuccessCase {
    const char* name;
    QString currentVersion;
    QByteArray body;
    bool updateAvailable;
};

TEST(VersionManagerCheck, SuccessStoresTheAnswerAndLogsOneVersionCheck)
{
    // updateAvailable is true only when the current version is below "1.4.0". "1.10.0" counts as
    // newer because parts compare numerically. Unknown keys in the answer are ignored.
    const SuccessCase cases[] = {
        {"older current version", "1.2.0", kAnswer, true},
        {"same version", "1.4.0", kAnswer, false},
        {"newer current version", "1.10.0", kAnswer, false},
        {"extra keys", "1.0.0",
         R"({"notes":"x","latest_version":"1.4.0","recommend_version":"1.3.0","require_version":"1.1.0","n":3})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedRecordingAnalytics analytics;
        HttpResponder responder;
        responder.answerWith(HttpResponder::response(200, c.body, "OK"));
        VersionManager manager(responder.baseURL(), bundleWithVersion(c.currentVersion));
        QSignalSpy infoSpy(&manager, &VersionManager::latestVersionInfoChanged);
        QSignalSpy errorSpy(&manager, &VersionManager::errorChanged);
        QSignalSpy loadingSpy(&manager, &VersionManager::isLoadingChanged);

        checkAndWait(manager);

        EXPECT_EQ(manager.latestVersionInfo(), kInfo);
        EXPECT_EQ(manager.error(), std::nullopt);
        EXPECT_EQ(infoSpy.size(), 1);
        EXPECT_EQ(errorSpy.size(), 1);    // cleared at the start only
        EXPECT_EQ(loadingSpy.size(), 2);  // true, then false
        // Exactly one version_check event, carrying the current version, the update flag and the
        // latest version from the answer.
        EXPECT_EQ(analytics->events, (std::vector<RecordedEvent>{
                                         {"version_check", QVariantMap{{"current_version", c.currentVersion},
                                                                       {"update_available", c.updateAvailable},
                                                                       {"latest_version", QString("1.4.0")}}}}));
        ASSERT_EQ(responder.requests().size(), 1u);
        // One request per check, sent as GET to /app/version on the base URL.
        EXPECT_TRUE(responder.requests()[0].startsWith("GET /app/version HTTP/1.1\r\n"));
    }
}

struct FailureCase {
    const char* name;
    QByteArray raw;
    QString errorPrefix;  // the whole text unless it ends with ": "
};

TEST(VersionManagerCheck, FailuresSetTheErrorKeepTheEarlierAnswerAndLogNothing)
{
    // Body problems on a 200 give "Failed to check version: " plus a reason. Any other status
    // gives the exact "Server error (status: N)" text, even 204, and even 500 with a valid body.
    const FailureCase cases[] = {
        {"missing require_version",
         HttpResponder::response(200, R"({"latest_version":"1.4.0","recommend_version":"1.3.0"})", "OK"),
         "Failed to check version: "},
        {"value not text",
         HttpResponder::response(200, R"({"latest_version":1.4,"recommend_version":"1.3.0","require_version":"1"})",
                             "OK"),
         "Failed to check version: "},
        {"not JSON", HttpResponder::response(200, "<html>maintenance</html>", "OK"), "Failed to check version: "},
        {"JSON array", HttpResponder::response(200, "[]", "OK"), "Failed to check version: "},
        {"empty body", HttpResponder::response(200, "", "OK"), "Failed to check version: "},
        {"204", "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n", "Server error (status: 204)"},
        {"404", HttpResponder::response(404, "{}", "Not Found"), "Server error (status: 404)"},
        {"500 with a valid body", HttpResponder::response(500, kAnswer, "Internal Server Error"),
         "Server error (status: 500)"},
        {"closed without an answer", "", "Failed to check version: "},
        {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n", "Failed to check version: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpResponder responder;
        VersionManager manager(responder.baseURL(), bundleWithVersion("1.0.0"));

        // A good answer is served first, so the failure that follows can be shown to leave the
        // earlier VersionInfo in place.
        responder.answerWith(HttpResponder::response(200, kAnswer, "OK"));
        checkAndWait(manager);
        ASSERT_EQ(manager.latestVersionInfo(), kInfo);

        ScopedRecordingAnalytics analytics;
        responder.answerWith(c.raw);
        QSignalSpy infoSpy(&manager, &VersionManager::latestVersionInfoChanged);
        QSignalSpy errorSpy(&manager, &VersionManager::errorChanged);
        checkAndWait(manager);

        ASSERT_TRUE(manager.error().has_value());
        // A prefix ending in ": " must be followed by some reason; any other expected text must
        // match exactly.
        if (c.errorPrefix.endsWith(": ")) {
            EXPECT_TRUE(manager.error()->startsWith(c.errorPrefix)) << manager.error()->toStdString();
            EXPECT_GT(manager.error()->size(), c.errorPrefix.size());
        } else {
            EXPECT_EQ(manager.error(), c.errorPrefix);
        }
        EXPECT_EQ(errorSpy.size(), 2);  // cleared, then set
        EXPECT_EQ(infoSpy.size(), 0);
        EXPECT_EQ(manager.latestVersionInfo(), kInfo);
        // Failed checks log no analytics event at all.
        EXPECT_TRUE(analytics->events.empty());
    }
}

// The limit is inclusive. A body of exactly 65536 bytes is accepted, and 65537 is rejected with
// the same fixed message as an endless or over-announced stream.
TEST(VersionManagerCheck, AnswerLargerThan64KiBIsAFailedCheck)
{
    const QByteArray header = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    // A valid answer padded with white space to the given size.
    const auto padded = [](qsizetype size) { return kAnswer + QByteArray(size - kAnswer.size(), ' '); };
    struct Case {
        const char* name;
        QByteArray raw;
        bool keepOpen;
        bool accepted;
    };
    const Case cases[] = {
        {"64 KiB", HttpResponder::response(200, padded(65536), "OK"), false, true},
        {"one byte more", HttpResponder::response(200, padded(65537), "OK"), false, false},
        // Without a length, and the server never ends it: given up once past the limit.
        {"endless", header + "\r\n" + padded(70000), true, false},
        // A length far beyond the limit, of which only a little has come yet.
        {"announced 100 MB", header + "Content-Length: 100000000\r\n\r\n" + kAnswer, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedRecordingAnalytics analytics;
        HttpResponder responder;
        // keepOpen leaves the connection open after the raw bytes, so those rows can only end by
        // the size check, never by the server closing.
        responder.answerWith(c.raw, c.keepOpen);
        VersionManager manager(responder.baseURL(), bundleWithVersion("1.0.0"));
        checkAndWait(manager);
        if (c.accepted) {
            EXPECT_EQ(manager.latestVersionInfo(), kInfo);
            EXPECT_EQ(manager.error(), std::nullopt) << manager.error()->toStdString();
        } else {
            EXPECT_EQ(manager.error(), "Failed to check version: The answer is larger than 64 KiB.")
                << manager.error().value_or("(none)").toStdString();
            // No earlier answer exists, so a rejected check leaves latestVersionInfo empty.
            EXPECT_EQ(manager.latestVersionInfo(), std::nullopt);
            EXPECT_TRUE(analytics->events.empty());
        }
    }
}

TEST(VersionManagerCheck, UnrulyServersEndTheCheckWithAReason)
{
    using namespace std::chrono_literals;
    // Announces 1000 bytes of body, which the dripping server never fully sends.
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n";
    const QByteArray loop = "HTTP/1.1 302 Found\r\nLocation: /app/version\r\nContent-Length: 0\r\n\r\n";
    // A gzip header, then data that no decompressor takes.
    const QByteArray gzip = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\n"
                            "Connection: close\r\nContent-Length: 18\r\n\r\n" +
                            QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03garbage!", 18);
    enum class Server { drips, holds, redirectsInALoop, sendsDamagedGzip };
    struct Case {
        const char* name;
        Server server;
        QString error;  // the whole text, or its start when it ends with ": "
    };
    const Case cases[] = {
        // The transfer timeout never strikes while a byte comes now and then; the deadline does.
        {"headers, then a byte at a time", Server::drips, "Failed to check version: No answer within 1500 ms."},
        {"no answer at all", Server::holds, "Failed to check version: No answer within 1500 ms."},
        {"redirects to itself", Server::redirectsInALoop, "Failed to check version: "},
        {"damaged compressed answer", Server::sendsDamagedGzip, "Failed to check version: Decompression failed: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedRecordingAnalytics analytics;
        HttpResponder responder;
        switch (c.server) {
        case Server::drips: responder.answerDripping(head, 50); break;
        case Server::holds: responder.hold(); break;
        case Server::redirectsInALoop: responder.answerWith(loop); break;
        case Server::sendsDamagedGzip: responder.answerWith(gzip); break;
        }
        // The third argument sets the deadline, and its value appears in the "No answer within
        // 1500 ms." text.
        VersionManager manager(responder.baseURL(), bundleWithVersion("1.0.0"), 1500ms);
        checkAndWait(manager);

        ASSERT_TRUE(manager.error().has_value());
        const QString error = *manager.error();
        if (c.error.endsWith(": ")) {
            EXPECT_TRUE(error.startsWith(c.error)) << error.toStdString();
            // A reason follows, never nothing.
            EXPECT_GT(error.trimmed().size(), c.error.size()) << error.toStdString();
            EXPECT_FALSE(error.trimmed().endsWith(':')) << error.toStdString();
        } else {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_FALSE(manager.isLoading());
        EXPECT_TRUE(analytics->events.empty());
        if (c.server == Server::redirectsInALoop) {
            // The first request and five redirects.
            EXPECT_EQ(responder.requests().size(), std::size_t(1 + VersionManager::maximumRedirects));
        }
    }
}

TEST(VersionManagerCheck, RefusedConnectionFailsWithTheNetworkError)
{
    // Port 0 makes the system pick a free port. Closing the listener right away makes connections
    // to it refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();

    ScopedRecordingAnalytics analytics;
    VersionManager manager(QStringLiteral("http://127.0.0.1:%1").arg(port), bundleWithVersion("1.0.0"));
    checkAndWait(manager);
    EXPECT_EQ(manager.error(), "Failed to check version: Connection refused");
    EXPECT_EQ(manager.latestVersionInfo(), std::nullopt);
    EXPECT_TRUE(analytics->events.empty());
}

TEST(VersionManagerCheck, InvalidAddressEndsAtOnce)
{
    // A space in the host, an unclosed IPv6 bracket, and a port above 65535: each is rejected
    // before any request is made.
    for (const QString& base : {QString("http://exa mple.com"), QString("http://[::1"), QString("http://127.0.0.1:99999")}) {
        SCOPED_TRACE(base.toStdString());
        ScopedRecordingAnalytics analytics;
        VersionManager manager(base, bundleWithVersion("1.0.0"));
        QSignalSpy loadingSpy(&manager, &VersionManager::isLoadingChanged);
        // No waiting is needed: the error is set before checkForUpdates returns, and isLoading has
        // already gone true and back to false, giving two changes.
        manager.checkForUpdates();
        EXPECT_EQ(manager.error(), "Invalid URL");
        EXPECT_FALSE(manager.isLoading());
        EXPECT_EQ(loadingSpy.size(), 2);
        EXPECT_TRUE(analytics->events.empty());
    }
}

TEST(VersionManagerCheck, AnswerThatIsNotHttpIsAnInvalidResponse)
{
    test::TempDir dir;
    test::writeFile(dir / "app/version", kAnswer.toStdString());
    // A file URL makes the manager read dir/app/version from disk. The data arrives but carries no
    // HTTP status, so it counts as an invalid response.
    VersionManager manager(QUrl::fromLocalFile(QString::fromStdString(dir.path().string())).toString(),
                           bundleWithVersion("1.0.0"));
    checkAndWait(manager);
    EXPECT_EQ(manager.error(), "Invalid response");
    EXPECT_EQ(manager.latestVersionInfo(), std::nullopt);
}

TEST(VersionManagerCheck, OverlappingChecksBothFinish)
{
    ScopedRecordingAnalytics analytics;
    HttpResponder responder;
    responder.hold();
    VersionManager manager(responder.baseURL(), bundleWithVersion("1.0.0"));
    QSignalSpy loadingSpy(&manager, &VersionManager::isLoadingChanged);

    // Both requests are held open by the responder; the test waits until it sees two waiting
    // before answering either.
    manager.checkForUpdates();
    manager.checkForUpdates();
    EXPECT_TRUE(manager.isLoading());
    QTRY_COMPARE_WITH_TIMEOUT(responder.waitingCount(), std::size_t(2), 20000);

    // The first to end turns isLoading off although the other still waits.
    responder.release(HttpResponder::response(200, kAnswer, "OK"));
    QTRY_VERIFY_WITH_TIMEOUT(!manager.isLoading(), 20000);
    EXPECT_EQ(manager.latestVersionInfo(), kInfo);
    EXPECT_EQ(manager.error(), std::nullopt);

    // The second one's failure stands beside the first one's answer.
    responder.release(HttpResponder::response(503, "", "Unavailable"));
    // Four isLoading changes in all, two for each check, and the second one's 503 now stands as
    // the error.
    QTRY_COMPARE_WITH_TIMEOUT(loadingSpy.size(), 4, 20000);
    EXPECT_FALSE(manager.isLoading());
    EXPECT_EQ(manager.error(), "Server error (status: 503)");
    EXPECT_EQ(manager.latestVersionInfo(), kInfo);
    // Only the successful check logs an event.
    EXPECT_EQ(analytics->eventNames(), QStringList{"version_check"});
}

TEST(VersionManagerCheck, ManagerMayGoAwayWhileACheckWaits)
{
    ScopedRecordingAnalytics analytics;
    HttpResponder responder;
    responder.hold();
    auto manager = std::make_unique<VersionManager>(responder.baseURL(), bundleWithVersion("1.0.0"));
    manager->checkForUpdates();
    QTRY_COMPARE_WITH_TIMEOUT(responder.waitingCount(), std::size_t(1), 20000);
    // The manager is destroyed while its request is still held. The answer sent afterwards must
    // reach nothing, and no event may be logged.
    manager.reset();
    responder.release(HttpResponder::response(200, kAnswer, "OK"));
    QCoreApplication::processEvents();  // lets any stray delivery run
    EXPECT_TRUE(analytics->events.empty());
}

}  // namespace
}  // namespace tidewell
