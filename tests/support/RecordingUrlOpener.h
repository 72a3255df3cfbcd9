#pragma once

// An address opener for tests: keeps every address it is asked to open, in order, and opens
// nothing. `ScopedRecordingUrlOpener` installs a fresh one as the process-wide opener and puts the
// previous opener back when it goes away:
//
//     tidewell::test::ScopedRecordingUrlOpener opener;
//     ... code under test ...
//     EXPECT_EQ(opener->opened, QList<QUrl>{QUrl("https://tidewell.example/releases")});

#include "platform/UrlOpener.h"

#include <QList>
#include <QUrl>

#include <memory>
#include <utility>

namespace tidewell::test {

class RecordingUrlOpener : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override
    {
        opened.append(url);
        return answer;
    }

    QList<QUrl> opened;
    // What openUrl answers.
    bool answer = true;
};

// Installs a fresh RecordingUrlOpener for its lifetime, then restores the previous opener.
class ScopedRecordingUrlOpener {
public:
    ScopedRecordingUrlOpener()
        : opener_(std::make_shared<RecordingUrlOpener>()), previous_(UrlOpener::install(opener_))
    {
    }
    ~ScopedRecordingUrlOpener() { UrlOpener::install(std::move(previous_)); }
    ScopedRecordingUrlOpener(const ScopedRecordingUrlOpener&) = delete;
    ScopedRecordingUrlOpener& operator=(const ScopedRecordingUrlOpener&) = delete;

    RecordingUrlOpener& opener() { return *opener_; }
    RecordingUrlOpener* operator->() { return opener_.get(); }

private:
    std::shared_ptr<RecordingUrlOpener> opener_;
    std::shared_ptr<UrlOpener> previous_;
};

}  // namespace tidewell::test
