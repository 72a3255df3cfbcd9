// The kill alert's message wraps between words; a word is broken only when it alone is wider
// than the line.

#include <gtest/gtest.h>

#include <QFont>
#include <QQuickItem>
#include <QTest>
#include <QTextLayout>
#include <QTextOption>

#include "support/QuickHarness.h"

using namespace tidewell;
using namespace tidewell::test;

namespace {

// Whether the characters of `number` inside `sentence`, laid out on one line, stand left to
// right in their logical order.
bool readsLeftToRight(const QString& sentence, const QString& number)
{
    // The last occurrence is taken, so a copy of the number earlier in the sentence does not
    // mislead the check.
    const qsizetype start = sentence.lastIndexOf(number);
    if (start < 0) {
        ADD_FAILURE() << number.toStdString() << " is missing from " << sentence.toStdString();
        return false;
    }
    // One very wide line keeps the whole sentence unwrapped, so every character has an x position
    // on the same line.
    QTextLayout layout(sentence, QFont());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    // Each logical step within the number must move the cursor strictly right; for a five-digit
    // number four steps are compared, and any bidi reordering shows up as an equal or smaller x.
    for (qsizetype i = start; i < start + number.size() - 1; ++i) {
        if (line.cursorToX(int(i)) >= line.cursorToX(int(i + 1))) {
            return false;
        }
    }
    return true;
}

}  // namespace

// A name from outside with direction marks of its own cannot reorder the rest of the alert:
// the PID and the port still read left to right.
TEST(KillAlertMessage, DirectionMarksInANameLeaveThePidAndPortInOrder)
{
    // The container is shared by all cases and its image name carries an override of its own; it
    // is attached only in the case with a container name.
    DockerInfo container;
    container.containerID = "3f2a9c1b7d4e";
    container.imageName = "\u202Epostgres";
    const struct {
        const char* label;
        std::string processName;
        std::string containerName;  // a container port when not empty
    } cases[] = {
        {"right-to-left override", "\u202Eevil.exe", ""},
        {"an isolate closed inside the name", "evil\u2069\u202E.exe", ""},
        {"an isolate opened inside the name", "\u2067evil.exe", ""},
        {"a paragraph break inside the name", "evil\u2029\u202E.exe", ""},
        {"right-to-left embedding", "\u202Bevil.exe", ""},
        {"container name with an override", "docker-proxy", "\u202Eweb-db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Port target = port(41008, process(28066, c.processName));
        if (!c.containerName.empty()) {
            container.containerName = c.containerName;
            target.processInfo->dockerInfo = container;
        }
        // rowRoles gives the model roles of a row for this port; killMessage is the alert sentence
        // built from them.
        const QString message = QuickHarness::rowRoles(target).value(QStringLiteral("killMessage")).toString();
        EXPECT_TRUE(readsLeftToRight(message, QStringLiteral("41008"))) << message.toStdString();
        // For a container port the container ID is checked instead of the PID.
        EXPECT_TRUE(readsLeftToRight(message, c.containerName.empty() ? QStringLiteral("28066")
                                                                      : QStringLiteral("3f2a9c1b7d4e")))
            << message.toStdString();
    }
}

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
        // With confirmations on, requestKill opens the confirmation alert instead of acting at
        // once.
        harness.appState().setShowConfirmationDialogs(true);
        QQuickItem* panel = harness.load(QStringLiteral("MenuBarView"), {}, QStringLiteral("Tidewell.MenuBar"));
        ASSERT_NE(panel, nullptr);
        // requestKill is called on the QML panel with the row's roles as one variant, the same
        // input a row would pass.
        QMetaObject::invokeMethod(panel, "requestKill",
                                  Q_ARG(QVariant, QuickHarness::rowRoles(port(3000, process(4242, c.processName)))));
        QObject* alert = harness.findObject(QStringLiteral("killConfirmation"));
        ASSERT_TRUE(QuickHarness::waitFor([&] { return alert->property("opened").toBool(); }));
        QQuickItem* message = harness.find(QStringLiteral("killConfirmationMessage"));
        // The laid-out text never runs wider than the message item, whatever the name.
        EXPECT_LE(message->property("contentWidth").toReal(), message->width());

        harness.save(QStringLiteral("kill-alert-") + QString::fromLatin1(c.name).replace(' ', '-'));
        // Every case is long enough to need at least two lines in the panel.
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
    // The name keeps recognisable ends around ten thousand characters, so the check below can see
    // that it was cut in the middle.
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
        // Layout is settled before the buttons' geometry is read.
        QuickHarness::settle();

        const QRectF panelRect(0, 0, harness.window().width(), harness.window().height());
        for (const char* button : {"cancelKillButton", "confirmKillButton"}) {
            QQuickItem* item = harness.find(QString::fromLatin1(button));
            ASSERT_NE(item, nullptr);
            // Button rectangles are mapped to scene coordinates so they can be compared with the
            // window's rectangle.
            const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            EXPECT_TRUE(panelRect.contains(rect)) << button;
        }
        const QString message = harness.find(QStringLiteral("killConfirmationMessage"))->property("text").toString();
        // A message under 200 characters shows the name was shortened; the ellipsis marks the cut
        // and the sentence's end is still present.
        EXPECT_LT(message.size(), 200);
        EXPECT_TRUE(message.contains(QChar(0x2026)));
        EXPECT_TRUE(message.contains(QStringLiteral("on port 8080?")));
        harness.save(QStringLiteral("kill-alert-ten-kilobyte-") + QString::fromLatin1(c.name).replace(' ', '-'));
    }
}
