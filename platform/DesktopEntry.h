#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace tidewell {

// One desktop entry (a `.desktop` file) as far as the program reads them: the unlocalised keys of
// its [Desktop Entry] group, the first of a repeated key winning. Keys of other groups (desktop
// actions and the like) and localised keys (`Name[de]`) are not kept. A plain value; every
// function here may be used on any thread.
class DesktopEntry {
public:
    // The entry written in `text`; without a [Desktop Entry] group it has no keys.
    static DesktopEntry fromText(const QString& text);
    // The entry in the file at `path`, read as UTF-8; nothing when the file cannot be read.
    static std::optional<DesktopEntry> read(const QString& path);

    bool contains(const QString& key) const;
    // The value of `key` with the escapes of a string value (\s \n \t \r \\) resolved; empty text
    // when the key is absent.
    QString value(const QString& key) const;

    // The program and arguments that the Exec key starts, as splitExec gives them.
    QStringList execArguments() const;

    // Splits an Exec value (escapes of the string value already resolved) into arguments the way
    // a launcher does: double-quoted arguments with \" \` \$ and \\ inside them, `%%` for a
    // percent sign, and every other field code (%f, %U, %i, ...) left out; an argument made of
    // field codes alone disappears.
    static QStringList splitExec(const QString& exec);

private:
    QHash<QString, QString> keys_;  // raw values, escapes not yet resolved
};

}  // namespace tidewell
