// The kill alert's message wraps between words; a word is broken only when it alone is wider
// than the line.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>
#include <QTextOption>

#include "support/QuickHarness.h"

using namespace tidewell;
using namespace tidewell::test;

namespace {

}  // namespace

TEST(KillAlertMessage, WrapsBetweenWordsAndBreaksOnlyAWordWiderThanTheLine)
{
    const struct {
        const char* name;
        std::string processName;
        bool mayBreakAWord;
    } cases[] = {
        {"long hyphenated name", "my-extraordinarily-long-service", false},
        {"words", "node server for the storefront preview", false},
        {"one word wider than the line", std::string(90, 'x'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuickHarness harness;
        harness.appState().setShowConfirmationDialogs(true);
        QQuickItem* panel = harness.load(QStringLiteral("MenuBarView"), {}, QStringLiteral("Tidewell.MenuBar"));
        ASSERT_NE(panel, nullptr);
        QMetaObject::invokeMethod(panel, "requestKill",
                                  Q_ARG(QVariant, QuickHarness::rowRoles(port(3000, process(4242, c.processName)))));
        QObject* alert = harness.findObject(QStringLiteral("killConfirmation"));
        ASSERT_TRUE(QuickHarness::waitFor([&] { return alert->property("opened").toBool(); }));
        QQuickItem* message = harness.find(QStringLiteral("killConfirmationMessage"));
        EXPECT_LE(message->property("contentWidth").toReal(), message->width());

        harness.save(QStringLiteral("kill-alert-") + QString::fromLatin1(c.name).replace(' ', '-'));
        EXPECT_GE(message->property("lineCount").toInt(), 2);
        // Text.WordWrap breaks lines only where a line may break; Text.Wrap also inside words.
        EXPECT_EQ(message->property("wrapMode").toInt(), c.mayBreakAWord ? int(QTextOption::WrapAtWordBoundaryOrAnywhere)
                                                                          : int(QTextOption::WordWrap));
    }
}

// A name of any length keeps the alert's buttons inside the panel: the sentence names it cut in
// the middle, both of its ends still there.
TEST(KillAlertMessage, ATenKilobyteNameKeepsTheButtonsInsideThePanel)
{
    const std::string longName = "api-" + std::string(10000, 'x') + "-replica-7";
    const struct {
        const char* name;
        Port port;
    } cases[] = {
        {"container", port(8080, process(4242, "docker-proxy", false,
                                         DockerInfo{"0123456789ab", longName, "nginx:latest", std::nullopt, false}))},
        {"process", port(8080, process(4242, longName))},
        {"process name of words", port(8080, process(4242, "node " + std::string(5000, 'y') + " z"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuickHarness harness;
        harness.appState().setShowConfirmationDialogs(true);
        QQuickItem* panel = harness.load(QStringLiteral("MenuBarView"), {}, QStringLiteral("Tidewell.MenuBar"));
        ASSERT_NE(panel, nullptr);
        QMetaObject::invokeMethod(panel, "requestKill", Q_ARG(QVariant, QuickHarness::rowRoles(c.port)));
        QObject* alert = harness.findObject(QStringLiteral("killConfirmation"));
        ASSERT_TRUE(QuickHarness::waitFor([&] { return alert->property("opened").toBool(); }));
        QuickHarness::settle();

        const QRectF panelRect(0, 0, harness.window().width(), harness.window().height());
        for (const char* button : {"cancelKillButton", "confirmKillButton"}) {
            QQuickItem* item = harness.find(QString::fromLatin1(button));
            ASSERT_NE(item, nullptr);
            const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            EXPECT_TRUE(panelRect.contains(rect)) << button;
        }
        const QString message = harness.find(QStringLiteral("killConfirmationMessage"))->property("text").toString();
        EXPECT_LT(message.size(), 200);
        EXPECT_TRUE(message.contains(QChar(0x2026)));
        EXPECT_TRUE(message.contains(QStringLiteral("on port 8080?")));
        harness.save(QStringLiteral("kill-alert-ten-kilobyte-") + QString::fromLatin1(c.name).replace(' ', '-'));
    }
}
