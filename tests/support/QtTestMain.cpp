#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

#include "support/TestSupport.h"

int main(int argc, char** argv)
{
    tidewell::test::isolateUserDirectories();
    // Widgets draw off screen at a fixed density, so pixel facts hold on every machine.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QT_FONT_DPI", "96", 1);
    ::setenv("QT_SCALE_FACTOR", "1", 1);
    ::unsetenv("QT_SCREEN_SCALE_FACTORS");
    ::unsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Tidewell");
    QApplication::setApplicationName("Tidewell");
    return RUN_ALL_TESTS();
}
