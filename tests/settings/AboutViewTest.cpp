/*
 * Tests the About settings page against a VersionManager whose update checks are answered by a
 * local HttpResponder. Each test builds a manager on the responder's base URL with a bundle
 * holding the current version. It loads the page with that manager, waits until the manager stops
 * loading, then reads which status row is visible, texts, colours, opened addresses and logged
 * events. The responder either answers at once or holds requests until released, which keeps the
 * "checking" state visible.
 */
#include <QColor>

#include "base/Theme.h"
#include "platform/Bundle.h"
#include "settings/BuildSettings.h"
#include "support/HttpResponder.h"
#include "SettingsFixture.h"

namespace tidewell::test {
namespace {

// Builds a 200 answer whose JSON body carries the three versions by plain concatenation, so
// ("1.2.0", "1.1.0", "1.0.0") yields
// {"latest_version":"1.2.0","recommend_version":"1.1.0","require_version":"1.0.0"}; arguments are
// not escaped.
QByteArray versionAnswer(const char* latest, const char* recommended, const char* required)
{
    return HttpResponder::response(200, QByteArray(R"({"latest_version":")") + latest + R"(","recommend_version":")" +
                                            recommended + R"(","require_version":")" + required + R"("})",
                                   "OK");
}

// Offers 1.2.0 to a 1.0.0 build with only a recommended update, which the first test shows as an
// orange "update" status.
const QByteArray kUpdate = versionAnswer("1.2.0", "1.1.0", "1.0.0");

// An About page over its own update checker, which asks a local responder.
class AboutViewTest : public ::testing::Test {
protected:
    void SetUp() override { ActivationPolicy::set(ActivationPolicy::Policy::accessory); }

    // Shows a new About page (a new appearance) over `manager`, with `properties` besides.
    QQuickItem* show(VersionManager& manager, QVariantMap properties = {})
    {
        // Overwrites any "versionManager" the caller put in `properties`, so the page always
        // watches `manager`.
        properties.insert(QStringLiteral("versionManager"), QVariant::fromValue(&manager));
        // Each call loads a fresh page; the second test counts one request per call, so every load
        // starts its own check.
        return harness.load(QStringLiteral("AboutView"), properties, QStringLiteral("Tidewell.Settings"));
    }

    // Fails the test if the check is still loading after 20 seconds.
    static void waitForCheck(VersionManager& manager) { QTRY_VERIFY_WITH_TIMEOUT(!manager.isLoading(), 20000); }

    bool shown(const char* name) const
    {
        QQuickItem* item = harness.find(QString::fromLatin1(name));
        // A missing item counts as not shown.
        return item != nullptr && item->isVisible();
    }

    // The status row that shows: "checking", "update", "upToDate", "error" or "none".
    QString status() const
    {
        // Collects every visible row rather than the first, so two rows at once read as e.g.
        // "checking+update" and fail a comparison instead of hiding.
        QStringList rows;
        for (const auto& [name, row] : {std::pair{"checkingRow", "checking"}, std::pair{"updateRow", "update"},
                                        std::pair{"upToDateRow", "upToDate"}, std::pair{"errorText", "error"}}) {
            if (shown(name)) {
                rows.append(QString::fromLatin1(row));
            }
        }
        return rows.isEmpty() ? QStringLiteral("none") : rows.join('+');
    }

    QString text(const char* name) const { return harness.find(QString::fromLatin1(name))->property("text").toString(); }
    QColor colour(const char* name) const
    {
        return harness.find(QString::fromLatin1(name))->property("color").value<QColor>();
    }

    // The bundle carries only the short version string, which is what the page shows as "Version
    // <current>".
    static Bundle bundleWithVersion(const QString& version) { return Bundle({{Bundle::shortVersionStringKey, version}}); }

    HttpResponder responder;
    ScopedRecordingUrlOpener opener;
    QuickHarness harness;
};

TEST_F(AboutViewTest, StatusFollowsTheVersionsOfTheAnswer)
{
    struct Case {
        const char* name;
        const char* current;
        QByteArray answer;
        const char* status;
        const char* updateText;
        const char* colour;  // of the update row and the note: "red" or "orange"
        const char* note;    // empty: none
    };
    // "numeric order" has current 1.10.0 against latest 1.9.0 and expects up to date, so parts
    // compare as numbers (10 > 9), not as text; "neither" has require 0.9 below and recommend
    // equal to 1.0.0, giving an orange update with no note.
    const Case cases[] = {
        {"all equal", "1.0.0", versionAnswer("1.0.0", "1.0.0", "1.0.0"), "upToDate", "", "", ""},
        {"recommended", "1.0.0", versionAnswer("1.2.0", "1.1.0", "1.0.0"), "update", "Update available: v1.2.0",
         "orange", "Recommended update"},
        {"required", "1.0.0", versionAnswer("1.2.0", "1.1.0", "1.1.0"), "update", "Update available: v1.2.0", "red",
         "Required update for continued use"},
        {"neither", "1.0.0", versionAnswer("1.2.0", "1.0.0", "0.9"), "update", "Update available: v1.2.0", "orange",
         ""},
        {"numeric order", "1.10.0", versionAnswer("1.9.0", "1.9.0", "1.2"), "upToDate", "", "", ""},
        {"never succeeded", "1.0.0", HttpResponder::response(404, "{}", "Not Found"), "error", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The responder gives this same answer to every request until changed.
        responder.answerWith(c.answer);
        VersionManager manager(responder.baseURL(), bundleWithVersion(c.current));
        show(manager);
        waitForCheck(manager);

        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(text("versionText"), QString("Version ") + c.current);
        const bool update = QString(c.status) == "update";
        EXPECT_EQ(shown("downloadButton"), update);
        if (update) {
            // Only the "required" case expects red; every other update case expects orange.
            const QColor tint = QString(c.colour) == "red" ? Theme::red() : Theme::orange();
            EXPECT_EQ(text("updateText"), c.updateText);
            EXPECT_EQ(colour("updateText"), tint);
            // The note shows only when the case names one.
            EXPECT_EQ(shown("updateNote"), QString(c.note) != "");
            if (shown("updateNote")) {
                EXPECT_EQ(text("updateNote"), c.note);
                EXPECT_EQ(colour("updateNote"), tint);
            }
        }
    }
}

TEST_F(AboutViewTest, EachAppearanceChecksAndAFailureShowsOnlyWhileNoCheckHasSucceeded)
{
    // Holding keeps the request waiting, so the "checking" row can be seen before any answer.
    responder.hold();
    VersionManager manager(responder.baseURL(), bundleWithVersion("1.0.0"));
    show(manager);
    // Waits until the page's request has reached the responder.
    QTRY_COMPARE(responder.waitingCount(), std::size_t(1));
    EXPECT_EQ(status(), "checking");
    EXPECT_EQ(text("description"), "A developer-friendly menubar app for managing network ports on Linux");

    responder.release(HttpResponder::response(503, "", "Unavailable"));
    waitForCheck(manager);
    EXPECT_EQ(status(), "error");
    EXPECT_FALSE(shown("downloadButton"));

    // A second appearance succeeds, a third fails: the earlier answer stays on show.
    responder.answerWith(kUpdate);
    show(manager);
    waitForCheck(manager);
    EXPECT_EQ(status(), "update");

    responder.hold();
    show(manager);
    QTRY_COMPARE(responder.waitingCount(), std::size_t(1));
    EXPECT_EQ(status(), "checking");
    EXPECT_TRUE(shown("downloadButton")) << "the button follows the last answer during a check";
    responder.release(HttpResponder::response(404, "{}", "Not Found"));
    waitForCheck(manager);
    // The failed check is recorded in the manager, yet the status keeps the earlier successful
    // answer.
    EXPECT_TRUE(manager.error().has_value());
    EXPECT_EQ(status(), "update");
    EXPECT_EQ(responder.requests().size(), 3u) << "one check per appearance";
}

// An opener that notes which events had been logged when it was asked to open an address.
class NotingUrlOpener : public RecordingUrlOpener {
public:
    // Keeps a reference to the analytics client, which must outlive this opener.
    explicit NotingUrlOpener(const RecordingAnalyticsClient& analytics) : analytics_(analytics) {}

    bool openUrl(const QUrl& url) override
    {
        // Snapshots the logged event names at the moment of opening, so a test can check the
        // events came first.
        eventsAtOpen = analytics_.eventNames();
        return RecordingUrlOpener::openUrl(url);
    }

    QStringList eventsAtOpen;

private:
    const RecordingAnalyticsClient& analytics_;
};

TEST_F(AboutViewTest, DownloadUpdateLogsBothEventsBeforeTheReleasePageOpens)
{
    struct Case {
        const char* name;
        QString releasesURL;
        bool opens;
    };
    // The second address contains a space; the test expects both events logged but nothing opened.
    const Case cases[] = {
        {"the build's release page", BuildSettings::releasesURL(), true},
        {"an address that does not parse", "https://tidewell.example/re leases", false},
    };
    responder.answerWith(kUpdate);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto noting = std::make_shared<NotingUrlOpener>(harness.analytics());
        // The previous opener is put back at the end of each case so later cases and tests do not
        // see this one.
        const auto previous = UrlOpener::install(noting);
        VersionManager manager(responder.baseURL(), bundleWithVersion("1.0.0"));
        show(manager, {{"releasesURL", c.releasesURL}});
        waitForCheck(manager);
        // Cleared after the check so only the click's events remain.
        harness.analytics().clear();

        harness.click(harness.find("downloadButton"));

        const QStringList logged{"click", "update_download_clicked"};
        EXPECT_EQ(eventsWithoutTimestamps(harness.analytics()),
                  (std::vector<RecordedEvent>{clickEvent("download_update", "settings_about"),
                                              {"update_download_clicked", std::nullopt}}));
        if (c.opens) {
            EXPECT_EQ(noting->opened, QList<QUrl>{QUrl(c.releasesURL)});
            EXPECT_EQ(noting->eventsAtOpen, logged);
        } else {
            EXPECT_TRUE(noting->opened.isEmpty());
        }
        UrlOpener::install(previous);
    }
}

TEST_F(AboutViewTest, LinksOpenTheWebsiteAndTheSupportAddressAndLogTheirClick)
{
    struct Case {
        const char* link;
        QUrl opens;
        const char* button;
    };
    const Case cases[] = {
        {"websiteLink", QUrl(BuildSettings::websiteURL()), "website_link"},
        {"supportLink", QUrl("mailto:" + BuildSettings::supportEmail()), "support_email"},
    };
    responder.answerWith(kUpdate);
    VersionManager manager(responder.baseURL(), bundleWithVersion("1.0.0"));
    show(manager);
    waitForCheck(manager);
    EXPECT_EQ(text("supportLink"), BuildSettings::supportEmail());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // Cleared per case so each comparison sees only its own link's click.
        opener->opened.clear();
        harness.analytics().clear();
        harness.click(harness.find(c.link));
        EXPECT_EQ(opener->opened, QList<QUrl>{c.opens});
        EXPECT_EQ(eventsWithoutTimestamps(harness.analytics()),
                  std::vector<RecordedEvent>{clickEvent(c.button, "settings_about")});
    }
}

}  // namespace
}  // namespace tidewell::test
