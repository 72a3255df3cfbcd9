#pragma once

// Loads one QML view of the panel or the settings into an off-screen window drawn by the
// software scene graph, over a real AppState with a scripted scanner, its own user defaults and
// autostart folder, and a recording analytics client:
//
//     QuickHarness harness;
//     harness.scanner().returns({port(3000, process(41, "node"))});
//     QQuickItem* view = harness.load("FooterView");
//     harness.click(harness.find("refreshButton"));
//     EXPECT_EQ(harness.analytics().eventNames(), ...);
//     harness.save("footer-light");
//
// The view is created with the given initial properties; `appState` is passed too when the
// view declares such a property. Items are found by objectName, anywhere under the window
// (popups, menus and dialogs included).

#include <QImage>
#include <QPalette>
#include <QPointF>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

#include "app/AppState.h"
#include "platform/LoginItem.h"
#include "platform/UserDefaults.h"
#include "support/RecordingAnalyticsClient.h"
#include "support/StateFakes.h"
#include "support/TestSupport.h"

namespace tidewell::test {

// The palettes of the light and dark appearance used by the view tests and their pictures.
QPalette lightPalette();
QPalette darkPalette();

class QuickHarness {
public:
    explicit QuickHarness(QSize windowSize = QSize(520, 560));
    ~QuickHarness();
    QuickHarness(const QuickHarness&) = delete;
    QuickHarness& operator=(const QuickHarness&) = delete;

    AppState& appState() { return *state_; }
    ScriptedScanner& scanner() { return *scanner_; }
    RecordingAnalyticsClient& analytics() { return analytics_.client(); }
    UserDefaults& defaults() { return defaults_; }
    QQmlEngine& engine() { return *engine_; }
    QQuickWindow& window() { return *window_; }

    // Creates `typeName` of `module` inside the window, shows the window and waits until it is
    // exposed. The view gets the window's width, and its implicit height when it has one, else
    // the window's height. Fails the test (and returns null) when the view cannot be created.
    QQuickItem* load(const QString& typeName, const QVariantMap& properties = {},
                     const QString& module = QStringLiteral("Tidewell.Panel"));
    // Like load(), but from QML text (with its own imports), for small test-only wrappers.
    QQuickItem* loadQml(const QByteArray& qml, const QVariantMap& properties = {});
    QQuickItem* view() const { return view_; }

    // The first item or object named `objectName` under the window, or null.
    QQuickItem* find(const QString& objectName) const;
    QObject* findObject(const QString& objectName) const;

    // Input on the window, at the centre of `item` (or at `position` in the item's own
    // coordinates). Each waits for the scene to settle afterwards.
    void click(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton);
    void clickAt(QQuickItem* item, QPointF position, Qt::MouseButton button = Qt::LeftButton);
    void rightClick(QQuickItem* item) { click(item, Qt::RightButton); }
    void hover(QQuickItem* item);
    // Moves the pointer to a corner of the window outside every view.
    void hoverAway();
    void type(const QString& text);
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // Switches the application palette, which every view and the Theme colours follow.
    void setDark(bool dark);

    // Renders the window now.
    QImage grab();
    // Saves grab() as `<name>.png` under the test build folder's "screenshots" folder.
    bool save(const QString& name);
    // Saves `image` the same way.
    static bool save(const QImage& image, const QString& name);

    // The roles of `port`'s row in the port list's model, by name: what a row view reads as its
    // `facts`, and what the list's kill request is made of.
    static QVariantMap rowRoles(const Port& port);

    // A JavaScript object that QML handed to C++ (such as a signal's `var` argument), as a map.
    static QVariantMap objectMap(const QVariant& value);

    // Runs everything already queued to the event loop (Qt.callLater calls among it), so that a
    // test can tell that something did not happen.
    static void settle();

    // Runs the event loop until `condition` holds; false on time-out.
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000);

private:
    QQuickItem* place(QObject* created);
    // Waits until every item of the window has been laid out since its last change.
    void waitForLayout();

    TempDir dir_;
    ScopedEnv configHome_;
    ScopedRecordingAnalytics analytics_;
    UserDefaults defaults_;
    std::unique_ptr<LoginItem> loginItem_;
    std::shared_ptr<ScriptedScanner> scanner_ = std::make_shared<ScriptedScanner>();
    std::unique_ptr<AppState> state_;
    QPalette previousPalette_;
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickWindow> window_;
    QQuickItem* view_ = nullptr;
};

}  // namespace tidewell::test
