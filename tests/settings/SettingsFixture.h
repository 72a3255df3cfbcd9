#pragma once

// Shared pieces of the settings tests: the sheet inside a host item (as the panel's root holds
// it), the expected usage events, and the stored flags.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QVariantMap>

#include <vector>

#include "app/VersionManager.h"
#include "platform/ActivationPolicy.h"
#include "support/QuickHarness.h"
#include "support/RecordingUrlOpener.h"

namespace tidewell::test {

inline RecordedEvent clickEvent(const QString& button, const QString& page, const QVariantMap& extra = {})
{
    QVariantMap parameters{{"button_name", button}, {"page_name", page}};
    parameters.insert(extra);
    return {QStringLiteral("click"), parameters};
}

inline std::vector<RecordedEvent> pageViewEvents(const QString& page)
{
    return {{QStringLiteral("page_view"), QVariantMap{{"page_name", page}}},
            {QStringLiteral("screen_view"), QVariantMap{{"screen_name", page}, {"screen_class", page}}}};
}

inline RecordedEvent settingChangedEvent(const QString& setting, bool value)
{
    return {QStringLiteral("settings_changed"),
            QVariantMap{{"setting_name", setting}, {"setting_value", value ? "true" : "false"}}};
}

inline std::vector<RecordedEvent> concat(std::initializer_list<std::vector<RecordedEvent>> parts)
{
    std::vector<RecordedEvent> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// A harness whose view is a settings sheet in a host item, opened on its first tab. The host
// counts the sheet's dismissals and hands the About page `updates` when a test gives one.
class SettingsSheetTest : public ::testing::Test {
protected:
    void SetUp() override { ActivationPolicy::set(ActivationPolicy::Policy::accessory); }

    void openSheet(VersionManager* updates = nullptr)
    {
        QVariantMap properties;
        if (updates != nullptr) {
            properties.insert(QStringLiteral("updates"), QVariant::fromValue(updates));
        }
        harness.analytics().clear();
        host = harness.loadQml(R"(
            import QtQuick
            import Tidewell.Panel
            import Tidewell.Settings
            Item {
                id: host
                required property AppState appState
                property VersionManager updates: VersionManager
                property int dismissals: 0
                SettingsView {
                    appState: host.appState
                    versionManager: host.updates
                    onDismissed: host.dismissals++
                }
            }
        )",
                               properties);
        ASSERT_NE(host, nullptr);
        sheet = harness.findObject(QStringLiteral("settingsSheet"));
        ASSERT_NE(sheet, nullptr);
        QTRY_VERIFY(sheet->property("opened").toBool());
    }

    void showTab(const QString& tab)
    {
        harness.click(harness.find(QStringLiteral("tab_") + tab));
        EXPECT_EQ(selectedTab(), tab);
    }

    int dismissals() const { return host->property("dismissals").toInt(); }
    QString selectedTab() const { return sheet->property("selectedTab").toString(); }
    std::vector<RecordedEvent> events() { return eventsWithoutTimestamps(harness.analytics()); }

    // The five stored flags as "key=value" ("key=absent" when not stored as a Boolean).
    QStringList storedFlags()
    {
        QStringList result;
        for (const char* key : {"showSystemProcesses", "sortByDeveloperPriority", "showDockIcon",
                                "showConfirmationDialogs", "launchAtLogin"}) {
            const auto value = harness.defaults().boolValue(QString::fromLatin1(key));
            result.append(QString::fromLatin1(key) + "=" + (value ? (*value ? "true" : "false") : "absent"));
        }
        return result;
    }

    ScopedRecordingUrlOpener opener;
    QuickHarness harness;
    QQuickItem* host = nullptr;
    QObject* sheet = nullptr;
};

}  // namespace tidewell::test
