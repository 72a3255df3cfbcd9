#include <gtest/gtest.h>

#include <QFile>
#include <QLocalServer>
#include <QLockFile>
#include <QSignalSpy>
#include <QTest>

#include <optional>
#include <thread>

#include "platform/SingleInstance.h"
#include "support/TestSupport.h"

namespace tidewell {
namespace {

using Claim = SingleInstance::Claim;

QString folderOf(const test::TempDir& dir)
{
    return QString::fromStdString(dir.path().string());
}

// A second start asks the first for its panel; the second never listens itself. The second is
// made on a helper thread, since it waits for the first's answer while the first answers from
// this thread's event loop.
TEST(SingleInstance, ASecondClaimAsksTheFirstToShowItsPanel)
{
    test::TempDir dir;
    SingleInstance first(folderOf(dir));
    ASSERT_EQ(first.claim(), Claim::first);
    QSignalSpy shown(&first, &SingleInstance::showRequested);

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        std::optional<Claim> second;
        std::thread later([&] {
            SingleInstance instance(folderOf(dir));
            second = instance.claim();
        });
        QTRY_COMPARE(shown.count(), start);
        later.join();
        EXPECT_EQ(second, Claim::alreadyRunning);
    }
}

TEST(SingleInstance, ALockAndSocketLeftByAnEndedProcessAreTakenOver)
{
    test::TempDir dir;
    const QString lockPath = folderOf(dir) + QStringLiteral("/tidewell.lock");
    // The lock file of a process that has ended: QLockFile's format with a PID that no process has.
    QFile stale(lockPath);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("2147483646\ntidewell\n\n");
    stale.close();
    QFile socketLeftOver(folderOf(dir) + QStringLiteral("/tidewell.socket"));
    ASSERT_TRUE(socketLeftOver.open(QIODevice::WriteOnly));
    socketLeftOver.close();

    SingleInstance instance(folderOf(dir));
    EXPECT_EQ(instance.claim(), Claim::first);
}

TEST(SingleInstance, AHolderThatNeverListensGetsNoRequestAndTheSecondSaysSo)
{
    test::TempDir dir;
    QLockFile holder(folderOf(dir) + QStringLiteral("/tidewell.lock"));
    ASSERT_TRUE(holder.tryLock(0));

    SingleInstance second(folderOf(dir));
    EXPECT_EQ(second.claim(), Claim::noAnswer);
}

}  // namespace
}  // namespace tidewell
