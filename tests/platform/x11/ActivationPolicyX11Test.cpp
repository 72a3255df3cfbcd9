// The activation policy on a real X server: a private Xvfb, with the application on Qt's xcb
// platform. This program has its own main: the server must run before the application object is
// made. Without Xvfb or xprop the tests skip.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <poll.h>
#include <set>
#include <string>

#include "platform/ActivationPolicy.h"
#include "support/TestSupport.h"
#include "support/XvfbServer.h"

namespace tidewell {
namespace {

using Policy = ActivationPolicy::Policy;

// The server and the application on it, for the whole run; made after gtest has read the
// arguments, and not at all when only listing the tests.
class X11Environment : public testing::Environment {
public:
    void SetUp() override
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        xprop_ = QStandardPaths::findExecutable(QStringLiteral("xprop"));
        if (xvfb.isEmpty() || xprop_.isEmpty()) {
            skipReason_ = "needs Xvfb (package xvfb) and xprop (package x11-utils), which scripts/setup installs";
            return;
        }
        server_ = std::make_unique<test::XvfbServer>(xvfb.toStdString());
        if (server_->display().empty()) {
            skipReason_ = "Xvfb did not start";
            return;
        }
        ::setenv("DISPLAY", server_->display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        application_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }

    void TearDown() override
    {
        application_.reset();
        server_.reset();
    }

    static inline std::string skipReason_;
    static inline QString xprop_;

private:
    int argc_ = 1;
    char name_[8] = "x11test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<test::XvfbServer> server_;
    std::unique_ptr<QGuiApplication> application_;
};

// The atoms of a window's _NET_WM_STATE as xprop reads them, after a round trip that makes sure
// the server has everything this application sent.
std::set<std::string> netWmState(QWindow& window)
{
    QGuiApplication::sync();
    QProcess xprop;
    xprop.start(X11Environment::xprop_, {QStringLiteral("-id"), QString::number(window.winId()),
                                         QStringLiteral("_NET_WM_STATE")});
    EXPECT_TRUE(xprop.waitForFinished(10000));
    // "_NET_WM_STATE(ATOM) = _NET_WM_STATE_A, _NET_WM_STATE_B", or "_NET_WM_STATE:  not found."
    const QString output = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    std::set<std::string> atoms;
    const qsizetype equals = output.indexOf(QStringLiteral(" = "));
    if (equals >= 0) {
        for (const QString& atom : output.mid(equals + 3).split(QStringLiteral(", "))) {
            atoms.insert(atom.trimmed().toStdString());
        }
    } else {
        EXPECT_TRUE(output.endsWith(QStringLiteral("not found."))) << output.toStdString();
    }
    return atoms;
}

// What a window manager does when a window is withdrawn: it removes the window's _NET_WM_STATE.
void removeNetWmState(QWindow& window)
{
    QGuiApplication::sync();
    QProcess xprop;
    xprop.start(X11Environment::xprop_, {QStringLiteral("-id"), QString::number(window.winId()),
                                         QStringLiteral("-remove"), QStringLiteral("_NET_WM_STATE")});
    EXPECT_TRUE(xprop.waitForFinished(10000));
    EXPECT_EQ(xprop.exitCode(), 0);
}

const std::set<std::string> skipBoth = {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"};

class ActivationPolicyX11 : public testing::Test {
protected:
    void SetUp() override
    {
        if (!X11Environment::skipReason_.empty()) {
            GTEST_SKIP() << X11Environment::skipReason_;
        }
    }
    void TearDown() override { ActivationPolicy::set(Policy::regular); }
};

TEST_F(ActivationPolicyX11, AWindowShownUnderEachPolicyCarriesItsState)
{
    const struct {
        Policy policy;
        std::set<std::string> state;
    } cases[] = {
        {Policy::accessory, skipBoth},
        {Policy::regular, {}},
        {Policy::accessory, skipBoth},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.policy == Policy::accessory ? "accessory" : "regular");
        ActivationPolicy::set(c.policy);
        QWindow window;
        window.resize(40, 30);
        window.show();
        EXPECT_EQ(netWmState(window), c.state);
    }
}

TEST_F(ActivationPolicyX11, AHiddenWindowTakesAChangeAndEveryShowKeepsItsOtherStates)
{
    QWindow window;
    window.setFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    window.resize(40, 30);
    window.show();
    const std::set<std::string> onTop = {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STAYS_ON_TOP"};
    ASSERT_EQ(netWmState(window), onTop);

    window.hide();
    ActivationPolicy::set(Policy::accessory);
    std::set<std::string> accessory = onTop;
    accessory.insert(skipBoth.begin(), skipBoth.end());
    EXPECT_EQ(netWmState(window), accessory);
    window.show();
    EXPECT_EQ(netWmState(window), accessory);

    // Withdrawn by a window manager, which takes the state away: showing brings it back.
    window.hide();
    removeNetWmState(window);
    ASSERT_EQ(netWmState(window), std::set<std::string>{});
    window.show();
    EXPECT_EQ(netWmState(window), accessory);

    window.hide();
    ActivationPolicy::set(Policy::regular);
    window.show();
    EXPECT_EQ(netWmState(window), onTop);
}

// Once a window is mapped its state belongs to the window manager, so a change goes to it as a
// _NET_WM_STATE client message on the root window. Xvfb runs no window manager; a second
// connection that listens to the root window's substructure receives the message in its place.
TEST_F(ActivationPolicyX11, AChangeWhileShownAsksTheWindowManager)
{
    QWindow window;
    window.resize(40, 30);
    window.show();
    QGuiApplication::sync();

    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> listener(xcb_connect(nullptr, nullptr),
                                                                                &xcb_disconnect);
    ASSERT_EQ(xcb_connection_has_error(listener.get()), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(listener.get())).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    const std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> refused(
        xcb_request_check(listener.get(),
                          xcb_change_window_attributes_checked(listener.get(), root, XCB_CW_EVENT_MASK, &mask)),
        &std::free);
    ASSERT_EQ(refused, nullptr);
    const auto atom = [&](const char* name) {
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(listener.get(),
                                  xcb_intern_atom(listener.get(), 0, std::uint16_t(std::strlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    };

    // The message the window manager gets for one change, or nothing within ten seconds.
    const auto nextStateMessage = [&]() -> std::optional<xcb_client_message_event_t> {
        QGuiApplication::sync();
        pollfd readable{xcb_get_file_descriptor(listener.get()), POLLIN, 0};
        for (int round = 0; round < 100; ++round) {
            while (const auto event = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>(
                       xcb_poll_for_event(listener.get()), &std::free)) {
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto message = *reinterpret_cast<xcb_client_message_event_t*>(event.get());
                    if (message.type == atom("_NET_WM_STATE")) {
                        return message;
                    }
                }
            }
            ::poll(&readable, 1, 100);
        }
        return std::nullopt;
    };

    const struct {
        Policy policy;
        std::uint32_t action;  // 1 adds, 0 removes
    } cases[] = {{Policy::accessory, 1}, {Policy::regular, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action == 1 ? "accessory" : "regular");
        ActivationPolicy::set(c.policy);
        const auto message = nextStateMessage();
        ASSERT_TRUE(message.has_value());
        EXPECT_EQ(message->window, xcb_window_t(window.winId()));
        EXPECT_EQ(message->format, 32);
        EXPECT_EQ(message->data.data32[0], c.action);
        EXPECT_EQ(message->data.data32[1], atom("_NET_WM_STATE_SKIP_TASKBAR"));
        EXPECT_EQ(message->data.data32[2], atom("_NET_WM_STATE_SKIP_PAGER"));
        EXPECT_EQ(message->data.data32[3], 1u);  // sent by an ordinary application
    }
}

}  // namespace
}  // namespace tidewell

int main(int argc, char** argv)
{
    tidewell::test::isolateUserDirectories();
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new tidewell::X11Environment);
    return RUN_ALL_TESTS();
}
