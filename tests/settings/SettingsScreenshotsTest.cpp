#include "platform/Bundle.h"
#include "support/HttpResponder.h"
#include "SettingsFixture.h"

namespace tidewell::test {
namespace {

// Pictures of the sheet on each tab, the About page with an update available, in the light and
// the dark appearance: build/tests/screenshots/settings-<tab>-<appearance>.png.
TEST_F(SettingsSheetTest, PicturesOfEveryPageInLightAndDark)
{
    HttpResponder responder;
    responder.answerWith(HttpResponder::response(
        200, R"({"latest_version":"1.2.0","recommend_version":"1.1.0","require_version":"1.0.0"})", "OK"));
    VersionManager updates(responder.baseURL(), Bundle({{Bundle::shortVersionStringKey, "1.0.0"}}));

    for (const bool dark : {false, true}) {
        const QString appearance = dark ? "dark" : "light";
        SCOPED_TRACE(appearance.toStdString());
        harness.setDark(dark);
        openSheet(&updates);
        for (const QString tab : {"general", "display", "advanced", "about"}) {
            if (tab != "general") {
                showTab(tab);
            }
            if (tab == "about") {
                QTRY_VERIFY_WITH_TIMEOUT(!updates.isLoading() && updates.latestVersionInfo().has_value(), 20000);
                QTRY_VERIFY(harness.find("downloadButton")->isVisible());
            }
            EXPECT_TRUE(harness.save("settings-" + tab + "-" + appearance));
        }
        // The lower half of the About page: the download button and the links.
        QQuickItem* pageArea = harness.find("pageArea");
        QObject* flickable = pageArea->property("contentItem").value<QObject*>();
        ASSERT_NE(flickable, nullptr);
        flickable->setProperty("contentY", flickable->property("contentHeight").toReal() - pageArea->height());
        EXPECT_TRUE(harness.save("settings-about-bottom-" + appearance));
    }
}

}  // namespace
}  // namespace tidewell::test
