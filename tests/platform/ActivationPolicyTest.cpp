#include <gtest/gtest.h>

#include <QWindow>

#include "platform/ActivationPolicy.h"

namespace tidewell {
namespace {

using Policy = ActivationPolicy::Policy;

// Without X11 there is no window-manager state to write: the policy is kept and windows keep the
// flags they were given. The states themselves are checked on a real X server
// (tests/platform/x11).
TEST(ActivationPolicy, WithoutX11KeepsThePolicyAndLeavesWindowsAsTheyAre)
{
    QWindow window;
    const Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
    window.setFlags(flags);
    window.show();

    for (const Policy policy : {Policy::accessory, Policy::regular}) {
        ActivationPolicy::set(policy);
        EXPECT_EQ(ActivationPolicy::current(), policy);
        ActivationPolicy::applyTo(&window);
        EXPECT_EQ(window.flags(), flags);
        EXPECT_TRUE(window.isVisible());
    }
}

}  // namespace
}  // namespace tidewell
