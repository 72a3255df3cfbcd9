#include <gtest/gtest.h>

#include <QFile>
#include <QLocalServer>
#include <QLockFile>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/SingleInstance.h"
#include "services/ChildProcess.h"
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

namespace fs = std::filesystem;

int modeOf(const fs::path& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

// Without a usable XDG_RUNTIME_DIR the lock and the socket go to a folder only this user may
// enter, in the user's cache folder; where none will do, nothing is checked.
TEST(SingleInstance, WithoutAUsableRuntimeFolderAPrivateCacheFolderIsUsed)
{
    const struct {
        const char* label;
        const char* runtime;     // XDG_RUNTIME_DIR: "" unset, "own" a 0700 folder, "open" a 0777 one
        const char* atFolder;    // what stands at <cache>/tidewell-runtime first: "", "open", "link"
        bool usable;
    } cases[] = {
        {"runtime folder", "own", "", true},
        {"runtime folder unset", "", "", true},
        {"runtime folder open to others", "open", "", true},
        {"cache folder left open to others", "", "open", true},
        {"a link at the cache folder", "", "link", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::TempDir dir;
        const fs::path runtime = dir / "runtime";
        const fs::path cache = dir / "cache";
        const fs::path folder = cache / "tidewell-runtime";
        const fs::path elsewhere = dir / "elsewhere";
        fs::create_directories(runtime);
        fs::create_directories(elsewhere);
        ::chmod(runtime.c_str(), std::string(c.runtime) == "open" ? 0777 : 0700);
        ::chmod(elsewhere.c_str(), 0700);
        if (std::string(c.atFolder) == "open") {
            fs::create_directories(folder);
            ::chmod(folder.c_str(), 0755);
        } else if (std::string(c.atFolder) == "link") {
            fs::create_directories(cache);
            fs::create_directory_symlink(elsewhere, folder);
        }
        test::ScopedEnv runtimeVariable("XDG_RUNTIME_DIR",
                                        *c.runtime ? std::optional<std::string>(runtime.string()) : std::nullopt);
        test::ScopedEnv cacheVariable("XDG_CACHE_HOME", cache.string());

        const bool useRuntime = std::string(c.runtime) == "own";
        const QString expected = !c.usable ? QString() : QString::fromStdString((useRuntime ? runtime : folder).string());
        EXPECT_EQ(SingleInstance::privateFolder(), expected);
        SingleInstance instance;
        EXPECT_EQ(instance.claim(), c.usable ? Claim::first : Claim::unchecked);
        if (c.usable) {
            EXPECT_EQ(modeOf(useRuntime ? runtime : folder), 0700);
            EXPECT_TRUE(fs::exists((useRuntime ? runtime : folder) / "tidewell.lock"));
        }
        EXPECT_TRUE(fs::is_empty(elsewhere));
        if (std::string(c.runtime) == "open") {
            EXPECT_EQ(modeOf(runtime), 0777) << "the runtime folder is not this program's to change";
            EXPECT_TRUE(fs::is_empty(runtime));
        }
    }
}

constexpr const char* kAsOtherUser = "TIDEWELL_TEST_AS_OTHER_USER";

// Another user made Qt's fallback runtime folder ($TMPDIR/runtime-<user>) first, open to all,
// and the current folder cannot be written: the start still takes its lock, in a folder of its
// own, and puts nothing in the shared or the current folder. The test runs itself again as
// `nobody`, for which it has to be root.
TEST(SingleInstance, AnotherUsersFallbackFolderAndAnUnwritableCurrentFolderAreLeftAlone)
{
    const char* inside = std::getenv(kAsOtherUser);
    if (inside == nullptr) {
        const std::string setpriv = "/usr/bin/setpriv";
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root, to make another user's folder and to run as the unprivileged user nobody";
        }
        if (!fs::exists(setpriv)) {
            GTEST_SKIP() << "no " << setpriv << " (util-linux) to run as the unprivileged user nobody";
        }
        test::TempDir dir;
        ::chmod(dir.path().c_str(), 0755);
        const fs::path shared = dir / "tmp";
        const fs::path current = dir / "current";
        const fs::path home = dir / "home";
        fs::create_directories(shared / "runtime-nobody");
        fs::create_directories(current);
        fs::create_directories(home);
        ::chmod(shared.c_str(), 01777);
        ::chmod((shared / "runtime-nobody").c_str(), 0777);  // root's, open to all
        ::chmod(current.c_str(), 0755);                      // root's: nobody cannot write here
        ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
        ::chmod(home.c_str(), 0700);

        const std::string self = fs::read_symlink("/proc/self/exe").string();
        const std::string filter =
            "--gtest_filter=SingleInstance.AnotherUsersFallbackFolderAndAnUnwritableCurrentFolderAreLeftAlone";
        const std::vector<std::string> argv = {
            "/usr/bin/env", "-u", "XDG_RUNTIME_DIR", "-u", "XDG_CACHE_HOME", "TMPDIR=" + shared.string(),
            std::string(kAsOtherUser) + "=" + home.string(), setpriv, "--reuid=65534", "--regid=65534",
            "--clear-groups", "/bin/sh", "-c", "cd \"$0\" && exec \"$1\" \"$2\"", current.string(), self, filter};
        const auto result = ChildProcess::run("/usr/bin/env", argv, std::chrono::seconds(120));
        if (result.standardError.find("Permission denied") != std::string::npos &&
            result.standardOutput.find("[ RUN") == std::string::npos) {
            GTEST_SKIP() << "the unprivileged user cannot run this test program: " << result.standardError;
        }
        EXPECT_TRUE(result.succeeded()) << result.standardOutput << result.standardError;
        EXPECT_NE(result.standardOutput.find("[  PASSED  ] 1 test"), std::string::npos) << result.standardOutput;

        EXPECT_TRUE(fs::is_empty(current));
        EXPECT_TRUE(fs::is_empty(shared / "runtime-nobody"));
        EXPECT_FALSE(fs::exists(shared / "tidewell.socket"));
        EXPECT_FALSE(fs::exists(shared / "tidewell.lock"));
        EXPECT_EQ(modeOf(home / ".cache/tidewell-runtime"), 0700);
        return;
    }

    // As nobody, in the folder it cannot write, with the home folder the test made.
    test::ScopedEnv home("HOME", inside);
    test::ScopedEnv cache("XDG_CACHE_HOME", std::nullopt);
    ASSERT_NE(::geteuid(), 0u);
    EXPECT_EQ(SingleInstance::privateFolder(), QString::fromUtf8(inside) + QStringLiteral("/.cache/tidewell-runtime"));
    SingleInstance first;
    ASSERT_EQ(first.claim(), Claim::first);
    QSignalSpy shown(&first, &SingleInstance::showRequested);
    std::optional<Claim> second;
    std::thread later([&] { second = SingleInstance().claim(); });
    QTRY_COMPARE(shown.count(), 1);
    later.join();
    EXPECT_EQ(second, Claim::alreadyRunning);
    EXPECT_TRUE(fs::exists(fs::path(inside) / ".cache/tidewell-runtime/tidewell.lock"));
}

}  // namespace
}  // namespace tidewell
