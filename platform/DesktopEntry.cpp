/*
 * Parses the text of a .desktop file and splits its Exec value into arguments. fromText keeps the
 * raw values of the unlocalised keys in the [Desktop Entry] group. value resolves the string
 * escapes only when a key is read. execArguments hands that resolved text to splitExec, which then
 * applies the Exec quoting rules. The two layers of escaping are undone in that order.
 */
#include "platform/DesktopEntry.h"

#include <QFile>

namespace tidewell {

namespace {

QString unescapeStringValue(const QString& value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 == value.size()) {
            result += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case u's': result += u' '; break;
        case u'n': result += u'\n'; break;
        case u't': result += u'\t'; break;
        case u'r': result += u'\r'; break;
        case u'\\': result += u'\\'; break;
        // Not an escape of a string value: kept as it stands, so that the quoting rules of Exec
        // still see \" \` and \$.
        default: result += c; result += next; break;
        }
    }
    return result;
}

}  // namespace

DesktopEntry DesktopEntry::fromText(const QString& text)
{
    DesktopEntry entry;
    bool inEntryGroup = false;
    const QStringList lines = text.split(u'\n');
    for (QString line : lines) {
        // Lines are split on LF alone, so a CR left by CRLF line ends is dropped here.
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#')) {
            continue;
        }
        if (trimmed.startsWith(u'[')) {
            // Any group header switches the group. Only an exact "[Desktop Entry]" turns reading
            // on, and every later header turns it off.
            inEntryGroup = trimmed == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inEntryGroup) {
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        // Localised keys such as Name[de] are skipped. A key seen before keeps its first value.
        if (key.contains(u'[') || entry.keys_.contains(key)) {
            continue;
        }
        // The value is everything after the first '=', trimmed: "Exec = a=b" gives key Exec and
        // value "a=b".
        entry.keys_.insert(key, line.mid(equals + 1).trimmed());
    }
    return entry;
}

std::optional<DesktopEntry> DesktopEntry::read(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives nothing; an empty file gives an entry with no keys.
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return fromText(QString::fromUtf8(file.readAll()));
}

bool DesktopEntry::contains(const QString& key) const
{
    return keys_.contains(key);
}

QString DesktopEntry::value(const QString& key) const
{
    return unescapeStringValue(keys_.value(key));
}

QStringList DesktopEntry::execArguments() const
{
    return splitExec(value(QStringLiteral("Exec")));
}

QStringList DesktopEntry::splitExec(const QString& exec)
{
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    const auto finish = [&] {
        if (!inArgument) {
            return;
        }
        QString expanded;
        bool onlyFieldCodes = true;
        for (qsizetype i = 0; i < current.size(); ++i) {
            // A '%' and the character after it form a field code. "%%" leaves '%', and any other
            // code is dropped: "--file=%f" gives "--file=", "100%%" gives "100%". A lone '%' at
            // the end is kept.
            if (current.at(i) == u'%' && i + 1 < current.size()) {
                if (current.at(++i) == u'%') {
                    expanded += u'%';
                    onlyFieldCodes = false;
                }
                continue;
            }
            expanded += current.at(i);
            onlyFieldCodes = false;
        }
        // A field code such as %U stands for zero or more arguments of its own; none are given
        // here, so it leaves no empty argument behind. A quoted "" stays an empty argument.
        if (!(onlyFieldCodes && !current.isEmpty())) {
            arguments.append(expanded);
        }
        current.clear();
        inArgument = false;
    };
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\' && i + 1 < exec.size() && QStringLiteral("\"`$\\").contains(exec.at(i + 1))) {
                current += exec.at(++i);
            } else {
                current += c;
            }
        } else if (c == u' ' || c == u'\t' || c == u'\n') {
            // Runs of blanks end one argument only, because finish does nothing while no argument
            // is open.
            finish();
        } else if (c == u'"') {
            // A quote may open in the middle of an argument: a"b c" gives the single argument "ab
            // c".
            quoted = true;
            inArgument = true;
        } else {
            current += c;
            inArgument = true;
        }
    }
    // The last argument is finished here, including one whose closing quote is missing.
    finish();
    return arguments;
}

}  // namespace tidewell
