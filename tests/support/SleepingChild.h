#pragma once

#include <QProcess>
#include <QString>

#include <cstdint>

namespace tidewell::test {

// A `sleep` child of the test that a kill may end; its owner ends and collects it by its PID
// when the test is over, whatever happened to it.
class SleepingChild {
public:
    SleepingChild()
    {
        process_.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        process_.waitForStarted();
    }
    ~SleepingChild()
    {
        process_.kill();
        process_.waitForFinished();
    }
    SleepingChild(const SleepingChild&) = delete;
    SleepingChild& operator=(const SleepingChild&) = delete;

    std::int32_t pid() const { return static_cast<std::int32_t>(process_.processId()); }
    bool hasEnded() { return process_.state() == QProcess::NotRunning || process_.waitForFinished(0); }

private:
    QProcess process_;
};

}  // namespace tidewell::test
