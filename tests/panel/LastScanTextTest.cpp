/*
 * Tests the last-scan line. withoutSeconds drops the seconds field and the separator before it
 * from a time format, keeps quoted text and later fields, and stops what it keeps at a closing
 * quotation mark. text formats a scan time in a locale's short time without seconds and gives an
 * empty string when there was no scan.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QString>

#include "panel/LastScanText.h"

using namespace tidewell;

TEST(LastScanText, TimeFormatsLoseTheirSecondsAndOnlyThem)
{
    // A time format and the format expected once its seconds are gone.
    const struct {
        const char* format;
        const char* expected;
    } cases[] = {
        {"HH:mm", "HH:mm"},
        {"HH:mm:ss", "HH:mm"},
        // The separator before the seconds goes, what follows them stays.
        {"h:mm:ss AP", "h:mm AP"},
        {"AP h:mm:ss", "AP h:mm"},
        {"HH:mm:ss.zzz", "HH:mm"},
        {"HH.mm.ss,zzz t", "HH.mm t"},
        // Quoted text is no field, and a closing quotation mark ends what stays.
        {"H:mm:ss 'Uhr'", "H:mm 'Uhr'"},
        {"h:mm 'as' AP", "h:mm 'as' AP"},
        {"H 'h' mm 'min' ss", "H 'h' mm 'min'"},
        {"HH'h'mm''ss", "HH'h'mm''"},
        {"HH:mm 'open", "HH:mm 'open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(LastScanText::withoutSeconds(QString::fromUtf8(c.format)), QString::fromUtf8(c.expected));
    }
}

TEST(LastScanText, LineInTheLocalesShortTimeWithoutSecondsOrRounding)
{
    // 14:07:59 local time shows as 14:07, never 14:08.
    const QDateTime scanned(QDate(2024, 3, 5), QTime(14, 7, 59, 999));
    const struct {
        const char* locale;
        QString expected;
    } cases[] = {
        {"C", QStringLiteral("Last scan: 14:07")},
        {"en_US", QStringLiteral("Last scan: 2:07 PM")},
        {"fi_FI", QStringLiteral("Last scan: 14.07")},
        {"ko_KR", QStringLiteral("Last scan: 오후 2:07")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const QLocale locale(QString::fromLatin1(c.locale));
        EXPECT_EQ(LastScanText::text(scanned, locale), c.expected);
        // A default-constructed QDateTime is invalid, which every locale must turn into an empty
        // string.
        EXPECT_EQ(LastScanText::text(QDateTime(), locale), QString()) << "no scan yet";
    }
}
