#pragma once

#include <QString>

namespace tidewell {

// Starting the application at login, as an XDG autostart entry
// `$XDG_CONFIG_HOME/autostart/tidewell.desktop` (default `~/.config/autostart/`).
class LoginItem {
public:
    enum class Status {
        enabled,
        notRegistered,
        requiresApproval,
        notFound,
    };

    // The entry of the running program.
    LoginItem();
    // An entry in `autostartDirectory` that starts `programPath` (tests).
    LoginItem(QString autostartDirectory, QString programPath);

    Status status() const;

    // Write (register) or remove (unregister) the entry. True on success; on failure false
    // with a readable reason in `errorMessage` when given. Registering leaves an entry that the
    // desktop has switched off as it is (the status stays requiresApproval).
    bool registerItem(QString* errorMessage = nullptr);
    bool unregisterItem(QString* errorMessage = nullptr);

    QString entryPath() const;

private:
    QString autostartDirectory_;
    QString programPath_;
};

}  // namespace tidewell
