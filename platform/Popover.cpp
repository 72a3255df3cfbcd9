#include "platform/Popover.h"

#include "platform/ActivationPolicy.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSet>

#include <algorithm>

namespace tidewell {

namespace {

enum class Edge { top, bottom, left, right };

// The screen edge whose panel holds an icon at `target`.
Edge panelEdge(const QRect& target, const QRect& screen, const QRect& available)
{
    // Desktops keep their panels out of the available area, so an icon beyond one of its sides
    // sits in a panel on that side.
    if (target.bottom() < available.top()) {
        return Edge::top;
    }
    if (target.top() > available.bottom()) {
        return Edge::bottom;
    }
    if (target.right() < available.left()) {
        return Edge::left;
    }
    if (target.left() > available.right()) {
        return Edge::right;
    }
    // Nothing reserved: go by distance. Horizontal panels are the common case, and an icon at
    // the end of one is about as near to a side as to its own edge.
    const int top = target.top() - screen.top();
    const int bottom = screen.bottom() - target.bottom();
    const int left = target.left() - screen.left();
    const int right = screen.right() - target.right();
    if (std::min(top, bottom) <= std::min(left, right) + Popover::cornerSlack) {
        return top <= bottom ? Edge::top : Edge::bottom;
    }
    return left <= right ? Edge::left : Edge::right;
}

// `origin` moved the least needed for `size` to fit inside `area` along one axis; the start of
// the area when it cannot fit.
int clampInto(int origin, int length, int areaStart, int areaLength)
{
    return std::max(areaStart, std::min(origin, areaStart + areaLength - length));
}

}  // namespace

Popover::Popover(QObject* parent)
    : QObject(parent), window_(std::make_unique<QQuickWindow>())
{
    window_->setFlags(flagsForPolicy());
    window_->setTitle(QStringLiteral("Tidewell"));
    window_->setMinimumSize(contentSize);
    window_->setMaximumSize(contentSize);
    window_->resize(contentSize);
    // Seen only before the content's first frame.
    window_->setColor(QGuiApplication::palette().color(QPalette::Window));
    // Watched from the application, ahead of the window's own filters and handling: with a Qt
    // Quick Controls menu open inside the panel, a filter on the window itself no longer saw the
    // presses that the pointer grab brings from outside.
    QCoreApplication::instance()->installEventFilter(this);
    connect(window_.get(), &QWindow::activeChanged, this, &Popover::onActiveChanged);
    connect(&ActivationPolicy::notifier(), &ActivationPolicyNotifier::changed, this, &Popover::onPolicyChanged);
}

Popover::~Popover()
{
    // The content belongs to a QML engine that outlives nothing here; it must go before the
    // window whose scene it is part of.
    delete content_;
}

void Popover::setContent(QQuickItem* item)
{
    if (content_ != item) {
        delete content_;
    }
    content_ = item;
    if (item != nullptr) {
        item->setParentItem(window_->contentItem());
        item->setSize(QSizeF(contentSize));
    }
}

bool Popover::isShown() const
{
    return window_->isVisible();
}

Qt::WindowFlags Popover::flagsForPolicy()
{
    // Under the accessory policy the panel is an unmanaged popup window, which no taskbar lists;
    // under the regular one it is a frameless window that the window manager manages, so that
    // the taskbar lists Tidewell while its panel is open (a taskbar lists windows, and the
    // panel is Tidewell's only one).
    return ActivationPolicy::current() == ActivationPolicy::Policy::regular ? Qt::Window | Qt::FramelessWindowHint
                                                                             : Qt::Popup | Qt::FramelessWindowHint;
}

void Popover::show(const QRect& anchor, const QRect& tray)
{
    const QPoint pointer = QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(anchor.isValid() ? anchor.center() : pointer);
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen != nullptr) {
        window_->setScreen(screen);
        window_->setPosition(
            placement(anchor, pointer, screen->geometry(), screen->availableGeometry(), window_->size(), tray));
    }
    present();
}

void Popover::present()
{
    const Qt::WindowFlags flags = flagsForPolicy();
    if (window_->flags() != flags) {
        window_->setFlags(flags);
    }
    hadFocus_ = false;
    window_->show();
    window_->raise();
    window_->requestActivate();
}

void Popover::close()
{
    closePopups();
    releaseInput();
    window_->hide();
}

void Popover::onPolicyChanged()
{
    if (!isShown() || window_->flags() == flagsForPolicy()) {
        return;
    }
    // A window becomes a popup or a managed window only as it is mapped: shown again at the same
    // place as the other kind, with whatever is open inside it left open.
    const QPoint position = window_->position();
    releaseInput();
    window_->hide();
    window_->setFlags(flagsForPolicy());
    window_->setPosition(position);
    present();
}

QPoint Popover::placement(const QRect& anchor, const QPoint& pointer, const QRect& screen, const QRect& available,
                          const QSize& size, const QRect& tray)
{
    const QRect target = anchor.isValid() ? anchor : QRect(pointer, QSize(1, 1));
    const int alongX = target.center().x() - size.width() / 2;
    const int alongY = target.center().y() - size.height() / 2;
    // What the window keeps clear of: the icon, or the whole tray where its run is known.
    QRect clear = target;
    Edge edge;
    if (tray.isValid() && tray.contains(target.center()) && tray.width() != tray.height()) {
        clear = tray;
        if (tray.height() > tray.width()) {
            edge = tray.center().x() < screen.center().x() ? Edge::left : Edge::right;
        } else {
            edge = tray.center().y() < screen.center().y() ? Edge::top : Edge::bottom;
        }
    } else {
        edge = panelEdge(target, screen, available);
    }
    QPoint origin;
    switch (edge) {
    case Edge::top:
        origin = QPoint(alongX, clear.bottom() + 1 + anchorGap);
        break;
    case Edge::bottom:
        origin = QPoint(alongX, clear.top() - anchorGap - size.height());
        break;
    case Edge::left:
        origin = QPoint(clear.right() + 1 + anchorGap, alongY);
        break;
    case Edge::right:
        origin = QPoint(clear.left() - anchorGap - size.width(), alongY);
        break;
    }
    return QPoint(clampInto(origin.x(), size.width(), available.left(), available.width()),
                  clampInto(origin.y(), size.height(), available.top(), available.height()));
}

bool Popover::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window_.get()) {
        return false;
    }
    switch (event->type()) {
    case QEvent::Expose:
        // A grab needs a window on screen, so it is taken at the first exposure after showing.
        if (window_->isExposed() && !grabbing_) {
            takeInput();
        }
        return false;
    case QEvent::Hide:
        grabbing_ = false;  // the display server ends the grabs when their window is unmapped
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // Under the grab, presses anywhere on the screen arrive here, in window coordinates.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (QRectF(QPointF(0, 0), QSizeF(window_->size())).contains(mouse->position())) {
            return false;
        }
        if (isShown()) {
            emit dismissRequested();
        }
        return true;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) {
            return false;
        }
        // The content first (a search field may clear itself on Escape, a page may close a
        // view of its own); an Escape that nothing took closes the panel.
        key->ignore();
        static_cast<QObject*>(window_.get())->event(key);
        if (!key->isAccepted() && isShown()) {
            emit dismissRequested();
        }
        return true;
    }
    default:
        return false;
    }
}

void Popover::takeInput()
{
    // Both or neither: a keyboard grab without the pointer's would leave the window holding the
    // keys while presses elsewhere go unseen.
    grabbing_ = window_->setMouseGrabEnabled(true);
    if (grabbing_ && !window_->setKeyboardGrabEnabled(true)) {
        window_->setMouseGrabEnabled(false);
        grabbing_ = false;
    }
}

void Popover::releaseInput()
{
    if (grabbing_) {
        window_->setKeyboardGrabEnabled(false);
        window_->setMouseGrabEnabled(false);
        grabbing_ = false;
    }
}

namespace {

// Closes every Qt Quick Controls popup open under `object`: popups are objects (not items) owned
// by the item or object that made them, so both trees are walked.
void closePopupsUnder(QObject* object, QSet<QObject*>& seen)
{
    if (object == nullptr || seen.contains(object)) {
        return;
    }
    seen.insert(object);
    if (object->inherits("QQuickPopup") && object->property("visible").toBool()) {
        QMetaObject::invokeMethod(object, "close");
    }
    for (QObject* child : object->children()) {
        closePopupsUnder(child, seen);
    }
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
        for (QQuickItem* child : item->childItems()) {
            closePopupsUnder(child, seen);
        }
    }
}

}  // namespace

void Popover::closePopups()
{
    QSet<QObject*> seen;
    closePopupsUnder(window_->contentItem(), seen);
}

void Popover::onActiveChanged()
{
    if (window_->isActive()) {
        hadFocus_ = true;
        return;
    }
    if (hadFocus_ && isShown()) {
        hadFocus_ = false;
        emit dismissRequested();
    }
}

}  // namespace tidewell
