#pragma once

#include <QUrl>

#include <memory>

namespace tidewell {

// Hands an address to the program the user has chosen for it: a web address to the browser, a
// "mailto:" address to the mail program. One opener serves the whole process; the default one
// goes through the desktop (QDesktopServices, which on Linux asks the desktop portal or
// xdg-open). Tests install a recording opener, so that no test ever starts a real browser.
//
// Callers go through Workspace::openUrl, which refuses an empty, invalid or relative address
// before any opener sees it.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // True when the address was handed over. GUI thread only.
    virtual bool openUrl(const QUrl& url) = 0;

    // The process-wide opener; the desktop opener unless another one has been installed.
    // Installing and reading may happen on any thread.
    static std::shared_ptr<UrlOpener> shared();

    // Makes `opener` the process-wide opener and returns the one it replaces (null when the
    // default had not been created yet). Installing null brings back the desktop opener.
    static std::shared_ptr<UrlOpener> install(std::shared_ptr<UrlOpener> opener);
};

}  // namespace tidewell
