/*
 * Builds the off-screen QML fixture. The constructor sets the light palette and creates an
 * AppState over the scripted scanner, then an engine and a window. load and loadQml compile a
 * view, pass it appState when it declares that property, and hand it to place(), which parents it
 * into the window's content item and shows the window. The harness holds at most one view: each
 * place() deletes the previous one, and the destructor restores the palette it found. The input
 * helpers map item coordinates to scene points and then spin the event loop once so the scene can
 * react.
 */
#include "support/QuickHarness.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QJSValue>
#include <QQmlComponent>
#include <QQmlContext>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <QtQml/qqmlextensionplugin.h>

#include "base/QuickSetup.h"
#include "panel/PortListModel.h"

// Our QML modules are linked in statically; this makes their types known to every engine.
Q_IMPORT_QML_PLUGIN(Tidewell_BasePlugin)
Q_IMPORT_QML_PLUGIN(Tidewell_PanelPlugin)
Q_IMPORT_QML_PLUGIN(Tidewell_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tidewell_MenuBarPlugin)

namespace tidewell::test {

namespace {

// The set lambda fills every colour group. For the three text roles it also sets a Disabled colour
// at 35% alpha, so dark text (235, 235, 240) is drawn at alpha 0.35 when disabled.
QPalette makePalette(bool dark)
{
    QPalette palette;
    const auto set = [&](QPalette::ColorRole role, QColor color) {
        palette.setColor(QPalette::All, role, color);
        if (role == QPalette::Text || role == QPalette::WindowText || role == QPalette::ButtonText) {
            color.setAlphaF(0.35f);
            palette.setColor(QPalette::Disabled, role, color);
        }
    };
    if (dark) {
        set(QPalette::Window, QColor(30, 30, 32));
        set(QPalette::WindowText, QColor(235, 235, 240));
        set(QPalette::Base, QColor(44, 44, 47));
        set(QPalette::AlternateBase, QColor(50, 50, 53));
        set(QPalette::Text, QColor(235, 235, 240));
        set(QPalette::Button, QColor(58, 58, 62));
        set(QPalette::ButtonText, QColor(235, 235, 240));
        set(QPalette::Highlight, QColor(10, 132, 255));
        set(QPalette::HighlightedText, Qt::white);
        set(QPalette::PlaceholderText, QColor(235, 235, 245, 153));
        set(QPalette::Light, QColor(80, 80, 84));
        set(QPalette::Midlight, QColor(66, 66, 70));
        set(QPalette::Mid, QColor(48, 48, 52));
        set(QPalette::Dark, QColor(20, 20, 22));
        set(QPalette::Shadow, Qt::black);
        set(QPalette::ToolTipBase, QColor(58, 58, 62));
        set(QPalette::ToolTipText, QColor(235, 235, 240));
        set(QPalette::Link, QColor(10, 132, 255));
    } else {
        set(QPalette::Window, QColor(246, 246, 246));
        set(QPalette::WindowText, QColor(29, 29, 31));
        set(QPalette::Base, Qt::white);
        set(QPalette::AlternateBase, QColor(244, 245, 245));
        set(QPalette::Text, QColor(29, 29, 31));
        set(QPalette::Button, QColor(252, 252, 252));
        set(QPalette::ButtonText, QColor(29, 29, 31));
        set(QPalette::Highlight, QColor(0, 122, 255));
        set(QPalette::HighlightedText, Qt::white);
        set(QPalette::PlaceholderText, QColor(60, 60, 67, 153));
        set(QPalette::Light, Qt::white);
        set(QPalette::Midlight, QColor(236, 236, 236));
        set(QPalette::Mid, QColor(200, 200, 200));
        set(QPalette::Dark, QColor(160, 160, 160));
        set(QPalette::Shadow, QColor(0, 0, 0, 60));
        set(QPalette::ToolTipBase, QColor(255, 255, 240));
        set(QPalette::ToolTipText, QColor(29, 29, 31));
        set(QPalette::Link, QColor(0, 122, 255));
    }
    return palette;
}

// Depth-first search that returns the first match and checks an object before any of its children.
QObject* findIn(QObject* object, const QString& name)
{
    if (object == nullptr) {
        return nullptr;
    }
    if (object->objectName() == name) {
        return object;
    }
    // Visual children first (popups show their content under the window's overlay item), then
    // the object children (popups, timers and other non-visual parts of a view).
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
        for (QQuickItem* child : item->childItems()) {
            if (QObject* found = findIn(child, name)) {
                return found;
            }
        }
    }
    // An object child whose visual parent is this same item was already searched above, so it is
    // skipped. A child whose parentItem is some other item is still searched here.
    for (QObject* child : object->children()) {
        if (qobject_cast<QQuickItem*>(child) != nullptr && qobject_cast<QQuickItem*>(object) != nullptr &&
            static_cast<QQuickItem*>(child)->parentItem() == object) {
            continue;  // already searched as a visual child
        }
        if (QObject* found = findIn(child, name)) {
            return found;
        }
    }
    return nullptr;
}

QString screenshotFolder()
{
    // The macro is joined to the literal at compile time, so it must expand to a string literal.
    return QStringLiteral(TIDEWELL_TEST_BINARY_DIR "/screenshots");
}

}  // namespace

QPalette lightPalette()
{
    return makePalette(false);
}

QPalette darkPalette()
{
    return makePalette(true);
}

// dir_ is declared before configHome_ and defaults_, so its path exists when they use it.
// previousPalette_ is captured here, before the body replaces the application palette.
QuickHarness::QuickHarness(QSize windowSize)
    : configHome_("XDG_CONFIG_HOME", (dir_.path() / "config").string()),
      defaults_(QString::fromStdString((dir_.path() / "settings" / "Tidewell.conf").string())),
      loginItem_(std::make_unique<LoginItem>()),
      previousPalette_(QGuiApplication::palette())
{
    // The function-local static runs prepareQuick once per process, however many harnesses the
    // tests create.
    static const bool prepared = [] {
        prepareQuick();
        return true;
    }();
    (void)prepared;

    QGuiApplication::setPalette(lightPalette());
    // The lambda holds its own copy of the shared_ptr, so the scanner lives as long as AppState
    // keeps the lambda. Each scan calls the ScriptedScanner that the test scripts through
    // scanner().
    state_ = std::make_unique<AppState>(defaults_, *loginItem_, [scanner = scanner_] { return (*scanner)(); });
    engine_ = std::make_unique<QQmlEngine>();
    window_ = std::make_unique<QQuickWindow>();
    window_->resize(windowSize);
    // The window's background does not follow the palette by itself, so it is set from the palette
    // that was just installed.
    window_->setColor(QGuiApplication::palette().color(QPalette::Window));
}

QuickHarness::~QuickHarness()
{
    // The view is deleted while the window and engine still exist. Then the window, engine and
    // state are reset in that order, before the palette is restored.
    if (view_ != nullptr) {
        delete view_;
        view_ = nullptr;
    }
    window_.reset();
    engine_.reset();
    state_.reset();
    QGuiApplication::setPalette(previousPalette_);
}

QQuickItem* QuickHarness::load(const QString& typeName, const QVariantMap& properties, const QString& module)
{
    // load("FooterView") yields "import QtQuick\nimport Tidewell.Panel\nFooterView {}\n".
    const QByteArray qml = "import QtQuick\nimport " + module.toUtf8() + "\n" + typeName.toUtf8() + " {}\n";
    return loadQml(qml, properties);
}

QQuickItem* QuickHarness::loadQml(const QByteArray& qml, const QVariantMap& properties)
{
    QQmlComponent component(engine_.get());
    // The ".qml" source name means warnings from this text name View.qml, which isQmlWarning
    // recognises.
    component.setData(qml, QUrl(QStringLiteral("qrc:/tidewell-tests/View.qml")));
    if (component.isError()) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    // Creation is split into begin and complete so that the initial properties are set before the
    // component is completed.
    QObject* created = component.beginCreate(engine_->rootContext());
    if (created == nullptr) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    QVariantMap initial = properties;
    // appState is added only when the caller did not pass one and the created type has such a
    // property.
    if (!initial.contains(QStringLiteral("appState")) &&
        created->metaObject()->indexOfProperty("appState") >= 0) {
        initial.insert(QStringLiteral("appState"), QVariant::fromValue(state_.get()));
    }
    component.setInitialProperties(created, initial);
    component.completeCreate();
    if (component.isError()) {
        ADD_FAILURE() << component.errorString().toStdString();
        // Nothing else owns the half-made object, so it is deleted here.
        delete created;
        return nullptr;
    }
    return place(created);
}

QQuickItem* QuickHarness::place(QObject* created)
{
    auto* item = qobject_cast<QQuickItem*>(created);
    if (item == nullptr) {
        ADD_FAILURE() << "the view is not an item";
        delete created;
        return nullptr;
    }
    // On the first load view_ is null, and deleting null does nothing.
    delete view_;
    view_ = item;
    item->setParentItem(window_->contentItem());
    item->setWidth(window_->width());
    // An implicitHeight of 120 in the default 560-pixel window gives 120. An implicitHeight of 0
    // gives 560.
    item->setHeight(item->implicitHeight() > 0 ? item->implicitHeight() : window_->height());
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get())) {
        ADD_FAILURE() << "the window was not exposed";
    }
    QTest::qWait(0);
    return item;
}

void QuickHarness::waitForLayout()
{
    // Positioners and layouts place their children when the window polishes its items, which
    // may not have happened since the last change; a position read before then is stale.
    if (!QQuickTest::qWaitForPolish(window_.get())) {
        ADD_FAILURE() << "the window's items were not laid out";
    }
}

QObject* QuickHarness::findObject(const QString& objectName) const
{
    return findIn(window_->contentItem(), objectName);
}

QQuickItem* QuickHarness::find(const QString& objectName) const
{
    return qobject_cast<QQuickItem*>(findObject(objectName));
}

void QuickHarness::clickAt(QQuickItem* item, QPointF position, Qt::MouseButton button)
{
    if (item == nullptr) {
        ADD_FAILURE() << "click on a missing item";
        return;
    }
    waitForLayout();
    // mapToScene turns item coordinates into window coordinates. For example, the centre (50, 20)
    // of an item at scene position (10, 20) becomes (60, 40).
    const QPoint point = item->mapToScene(position).toPoint();
    // The pointer moves first so the item sees it arrive before the press, as it would with a real
    // mouse.
    QTest::mouseMove(window_.get(), point);
    QTest::mouseClick(window_.get(), button, Qt::NoModifier, point);
    QTest::qWait(0);
}

void QuickHarness::click(QQuickItem* item, Qt::MouseButton button)
{
    if (item == nullptr) {
        ADD_FAILURE() << "click on a missing item";
        return;
    }
    clickAt(item, QPointF(item->width() / 2, item->height() / 2), button);
}

void QuickHarness::hover(QQuickItem* item)
{
    if (item == nullptr) {
        ADD_FAILURE() << "hover over a missing item";
        return;
    }
    waitForLayout();
    QTest::mouseMove(window_.get(), item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    QTest::qWait(0);
}

void QuickHarness::hoverAway()
{
    // This is the bottom-right pixel, (519, 559) for the default size.
    QTest::mouseMove(window_.get(), QPoint(window_->width() - 1, window_->height() - 1));
    QTest::qWait(0);
}

void QuickHarness::type(const QString& text)
{
    for (const QChar character : text) {
        // Text fields read the event's text; the key code is what a keyboard would send.
        const QChar upper = character.toUpper();
        // 'a' uppercases to 'A', whose code 0x41 is Qt::Key_A. 'é' is at or above 0x80, so it gets
        // Key_unknown while the event text still carries the character.
        const auto code = upper.unicode() < 0x80 ? Qt::Key(upper.unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, window_.get(), code, QString(character), Qt::NoModifier);
    }
    QTest::qWait(0);
}

void QuickHarness::key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(window_.get(), key, modifiers);
    QTest::qWait(0);
}

void QuickHarness::setDark(bool dark)
{
    QGuiApplication::setPalette(dark ? darkPalette() : lightPalette());
    window_->setColor(QGuiApplication::palette().color(QPalette::Window));
    QTest::qWait(0);
}

QImage QuickHarness::grab()
{
    return window_->grabWindow();
}

bool QuickHarness::save(const QString& name)
{
    return save(grab(), name);
}

bool QuickHarness::save(const QImage& image, const QString& name)
{
    QDir().mkpath(screenshotFolder());
    // A null image returns false before anything is written.
    return !image.isNull() && image.save(screenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QVariantMap QuickHarness::rowRoles(const Port& port)
{
    PortListModel model;
    model.setPorts({port});
    QVariantMap roles;
    const QHash<int, QByteArray> names = model.roleNames();
    // Every role of row 0 is stored under its role name, so the map does not depend on the hash's
    // iteration order.
    for (auto name = names.begin(); name != names.end(); ++name) {
        roles.insert(QString::fromUtf8(name.value()), model.data(model.index(0), name.key()));
    }
    return roles;
}

QVariantMap QuickHarness::objectMap(const QVariant& value)
{
    // A JavaScript object arrives as a QJSValue and goes through toVariant. Any other variant is
    // converted directly.
    return value.canConvert<QJSValue>() ? value.value<QJSValue>().toVariant().toMap() : value.toMap();
}

void QuickHarness::settle()
{
    // A call queued now runs after every call queued before it.
    bool reached = false;
    // Queued calls run in order, so once this one has run, everything queued before it has run
    // too.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
    if (!QTest::qWaitFor([&reached] { return reached; })) {
        ADD_FAILURE() << "the event loop did not settle";
    }
}

bool QuickHarness::waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    // Uses the 5000 ms default from the header unless the caller passes a timeout.
    return QTest::qWaitFor(condition, timeoutMs);
}

}  // namespace tidewell::test
