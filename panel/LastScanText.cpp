#include "panel/LastScanText.h"

namespace tidewell {

namespace {

// What may stay at the end of a format when its seconds go: a letter or digit of ASCII (a field
// or a literal's text), or the quotation mark that closes a literal. Anything else there was the
// separator before the seconds.
bool keptBeforeSeconds(QChar c)
{
    return c == u'\'' || (c.unicode() < 0x80 && c.isLetterOrNumber());
}

}  // namespace

LastScanText::LastScanText(QObject* parent) : QObject(parent) {}

QString LastScanText::of(const QDateTime& scanned) const
{
    return text(scanned, QLocale());
}

QString LastScanText::text(const QDateTime& scanned, const QLocale& locale)
{
    if (!scanned.isValid()) {
        return {};
    }
    const QString format = withoutSeconds(locale.timeFormat(QLocale::ShortFormat));
    return QStringLiteral("Last scan: ") + locale.toString(scanned.toLocalTime().time(), format);
}

QString LastScanText::withoutSeconds(const QString& format)
{
    QString result;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        if (c == u'\'') {
            // A quoted literal, copied as it is ('' stands for one quotation mark); one left open
            // runs to the end.
            qsizetype end = format.indexOf(u'\'', i + 1);
            if (end < 0) {
                end = format.size() - 1;
            }
            result += format.mid(i, end + 1 - i);
            i = end + 1;
        } else if (c == u's') {
            while (i < format.size() && format[i] == u's') {
                ++i;
            }
            if (i + 1 < format.size() && (format[i] == u'.' || format[i] == u',') && format[i + 1] == u'z') {
                ++i;
                while (i < format.size() && format[i] == u'z') {
                    ++i;
                }
            }
            while (!result.isEmpty() && !keptBeforeSeconds(result.back())) {
                result.chop(1);
            }
        } else {
            result += c;
            ++i;
        }
    }
    return result.trimmed();
}

}  // namespace tidewell
