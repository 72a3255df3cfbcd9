/*
 * Gives tests temporary folders, scoped environment variables, a sandbox of fake programs, capture
 * of output descriptors and process liveness checks read from /proc. Each fixture that changes
 * process-wide state (environment variables, a file descriptor) undoes it in its destructor from a
 * value saved at construction, so overlapping fixtures must end in reverse order of creation.
 * FakeTools builds on TempDir and ScopedEnv, and captureLines wraps CapturedOutput.
 */
#include "support/TestSupport.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "services/ProcessStat.h"
#include "services/Text.h"

namespace tidewell::test {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    // mkdtemp replaces the trailing six X's in place, so the pattern is copied into a writable,
    // null-terminated buffer.
    std::string pattern = (fs::temp_directory_path() / "tidewell-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    path_ = buffer.data();
}

TempDir::~TempDir()
{
    // Every filesystem call below reports into this code instead of throwing, so a failed cleanup
    // leaves files behind rather than throwing from a destructor.
    std::error_code ignored;
    // Give back write permission first, so that folders a test made read-only can go too.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // Symlinked folders are skipped because the permission change would follow the link out of
        // the temporary tree.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    // The iterator never visits the root itself, so it gets its write permission back separately.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name))
{
    // An unset variable leaves previous_ empty, so the destructor unsets it rather than setting it
    // to empty text.
    if (const char* old = std::getenv(name_.c_str())) {
        previous_ = old;
    }
    // An empty value unsets the variable for the object's lifetime.
    if (value) {
        ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

ScopedEnv::~ScopedEnv()
{
    if (previous_) {
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

void writeFile(const fs::path& path, const std::string& content)
{
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path());
    }
    // Truncation replaces any earlier content; a failed open or write leaves the stream failed and
    // throws below.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void writeExecutable(const fs::path& path, const std::string& content)
{
    writeFile(path, content);
    // The default replace option sets exactly 0755 (owner all, read and execute for group and
    // others), whatever mode the file had.
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

std::string readFile(const fs::path& path)
{
    // When the file cannot be opened nothing is extracted, so the result is empty text.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

FakeTools::FakeTools()
{
    const char* path = std::getenv("PATH");
    // With PATH unset, the fallback still gives realTool and the inherited PATH somewhere to look.
    originalPath_ = path != nullptr ? path : "/usr/bin:/bin";
    const fs::path tools = dir_ / "tools";
    fs::create_directories(bin());
    fs::create_directories(tools);
    // Each tool is linked from the first of /usr/bin or /bin that has it; a tool found in neither
    // is absent from the login PATH.
    for (const char* tool : {"cat", "which", "env", "touch"}) {
        for (const char* folder : {"/usr/bin/", "/bin/"}) {
            if (fs::exists(std::string(folder) + tool)) {
                fs::create_symlink(std::string(folder) + tool, tools / tool);
                break;
            }
        }
    }
    // The login shell's PATH holds only the fakes and the linked tools, no system folders.
    writeFile(dir_ / "home" / ".bash_profile", "export PATH=\"" + loginPath() + "\"\n");
    // Fakes come before the inherited PATH so a plain shell finds them first; both variables
    // change only after the folders exist.
    path_.emplace("PATH", bin().string() + ":" + originalPath_);
    home_.emplace("HOME", (dir_ / "home").string());
}

void FakeTools::add(const std::string& name, const std::string& script) const
{
    writeExecutable(bin() / name, "#!/bin/sh\n" + script);
}

std::string FakeTools::loginPath() const
{
    return bin().string() + ":" + (dir_ / "tools").string();
}

std::string FakeTools::realTool(const std::string& name) const
{
    // Searches the PATH saved before the fakes were put first and returns the first executable
    // match, so a fake of that name is never returned.
    for (const std::string& folder : text::splitDroppingEmpty(originalPath_, ':')) {
        const fs::path candidate = fs::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    throw std::runtime_error("no " + name + " on PATH");
}

namespace {

// Hands over what the C and C++ streams still hold for the descriptors, before it changes.
void flushStreams()
{
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
}

}  // namespace

CapturedOutput::CapturedOutput(int fd) : fd_(fd)
{
    // Flushing first keeps output buffered before the capture out of the pipe.
    flushStreams();
    int ends[2];
    // O_CLOEXEC keeps the raw pipe ends out of exec'd children; the dup2 copy on fd_ carries no
    // such flag, so children still write into the capture.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    // A close-on-exec copy of the original descriptor, restored by finish.
    saved_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    ::dup2(ends[1], fd_);
    ::close(ends[1]);
    readEnd_ = ends[0];
    // The thread appends until end of file, which comes once every write end is closed, or a read
    // error other than EINTR; text_ is read only after the join, so it needs no lock.
    reader_ = std::thread([this] {
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(readEnd_, buffer, sizeof buffer);
            if (got > 0) {
                text_.append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                return;
            }
        }
    });
}

CapturedOutput::~CapturedOutput()
{
    finish();
}

std::string CapturedOutput::finish()
{
    // saved_ at -1 marks a finished capture, so a later call, the destructor's included, just
    // returns the text.
    if (saved_ >= 0) {
        flushStreams();
        // The pipe's last write end goes with this dup2 (children of the code under test
        // that still hold it keep the reader waiting until they end).
        ::dup2(saved_, fd_);
        ::close(saved_);
        saved_ = -1;
        // The join waits for end of file, so everything written before the restore is in text_
        // when finish returns.
        reader_.join();
        ::close(readEnd_);
    }
    return text_;
}

std::vector<std::string> CapturedOutput::finishLines()
{
    return text::splitDroppingEmpty(finish(), '\n');
}

std::vector<std::string> captureLines(const std::function<void()>& body)
{
    // The capture defaults to standard output.
    CapturedOutput capture;
    body();
    return capture.finishLines();
}

namespace {
TempDir* isolatedHome = nullptr;
}

void isolateUserDirectories()
{
    // Later calls do nothing; the first call's folder serves the whole run.
    if (isolatedHome != nullptr) {
        return;
    }
    isolatedHome = new TempDir();  // lives for the whole run; removed at exit
    // The exit handler deletes the TempDir, removing the folder with everything the tests left in
    // it.
    std::atexit([] {
        delete isolatedHome;
        isolatedHome = nullptr;
    });
    const fs::path root = isolatedHome->path();
    const struct {
        const char* name;
        const char* folder;
    } variables[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "home/.config"},
        {"XDG_STATE_HOME", "home/.local/state"},
        {"XDG_DATA_HOME", "home/.local/share"},
        {"XDG_CACHE_HOME", "home/.cache"},
    };
    for (const auto& variable : variables) {
        const fs::path folder = root / variable.folder;
        // HOME comes first in the table, so each XDG folder is created inside the isolated home.
        fs::create_directories(folder);
        ::setenv(variable.name, folder.c_str(), 1);
    }
    // A session bus that is not there: nothing under test reaches the desktop's own (a test
    // that needs a bus starts a private one).
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root / "no-session-bus").string()).c_str(), 1);
}

bool processGroupRuns(int group)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        // Entries whose names give no PID, such as non-numeric ones, are skipped.
        const auto pid = text::parseInt32(entry.path().filename().string());
        const auto stat = pid ? ProcessStat::read(*pid) : std::nullopt;
        // State Z marks a process that has ended but has not been reaped.
        if (stat && stat->processGroup == group && stat->state != 'Z') {
            return true;
        }
    }
    return false;
}

bool processRuns(int pid)
{
    const auto stat = ProcessStat::read(pid);
    return stat && stat->state != 'Z';
}

}  // namespace tidewell::test
