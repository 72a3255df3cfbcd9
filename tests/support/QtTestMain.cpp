#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

#include "support/QmlWarnings.h"
#include "support/TestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
// Qt's libraries have no frame pointers, so the fast unwinder stops at their first frame and the
// leak suppressions for what Qt itself keeps (tests/lsan.supp) could never match.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
#endif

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
    // A QML or JavaScript warning is a fault of the views: it fails the test in which it is written.
    tidewell::test::failTestsOnQmlWarnings();
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Tidewell");
    QApplication::setApplicationName("Tidewell");
    return RUN_ALL_TESTS();
}
