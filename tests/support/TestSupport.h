#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace tidewell::test {

// A fresh directory under the system temporary folder, removed with everything in it
// when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Sets an environment variable for the lifetime of the object and restores the old value
// (or its absence) afterwards.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// Writes a text file, creating parent folders.
void writeFile(const std::filesystem::path& path, const std::string& content);

// Writes an executable script (mode 0755), creating parent folders.
void writeExecutable(const std::filesystem::path& path, const std::string& content);

// Reads a whole file; empty text when it does not exist.
std::string readFile(const std::filesystem::path& path);

// A folder of fake programs that take the place of the real ones in every shell the code under
// test starts: they come first on the inherited PATH (for `bash -c`), and they make up the
// PATH of a login shell (`bash -l -c`: HOME points at a folder whose .bash_profile sets PATH)
// together with a folder of a few real tools they may use (cat, which, env, touch), so that a
// program installed on the machine, such as a real `docker`, never answers there. Both
// variables are restored when the fixture goes away.
class FakeTools {
public:
    FakeTools();
    FakeTools(const FakeTools&) = delete;
    FakeTools& operator=(const FakeTools&) = delete;

    // Writes the fake program `name`: a /bin/sh script with `script` as its body.
    void add(const std::string& name, const std::string& script) const;

    // The folder of the fakes.
    std::filesystem::path bin() const { return dir_ / "bin"; }
    // A path of that name in the fixture's own folder (for what the fakes log or read).
    std::filesystem::path file(const std::string& name) const { return dir_ / name; }
    // The PATH of the login shell.
    std::string loginPath() const;
    // The real program of that name on the PATH from before the fakes were put first.
    std::string realTool(const std::string& name) const;

private:
    TempDir dir_;
    std::string originalPath_;
    std::optional<ScopedEnv> path_;
    std::optional<ScopedEnv> home_;
};

// Everything this process writes to one of its output descriptors (standard output unless told
// otherwise) from the capture's creation until finish(). The descriptor points at a pipe that a
// reader thread drains meanwhile, so output of any size and from any thread is taken as a
// reader of the real stream would see it, and the code under test never blocks on it.
class CapturedOutput {
public:
    explicit CapturedOutput(int fd = STDOUT_FILENO);
    // Finishes the capture when the test has not.
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    // Points the descriptor back where it was and returns all that was written.
    std::string finish();
    // The same, cut into lines, empty ones dropped.
    std::vector<std::string> finishLines();

private:
    int fd_;
    int saved_ = -1;
    int readEnd_ = -1;
    std::thread reader_;
    std::string text_;
};

// The lines (empty ones dropped) that `body` writes on standard output.
std::vector<std::string> captureLines(const std::function<void()>& body);

// Whether any process of the process group still runs; one that has ended and waits for its
// parent to reap it does not count.
bool processGroupRuns(int group);

// Whether the process runs; one that has ended and waits for its parent to reap it does not
// count.
bool processRuns(int pid);

// Points HOME and the XDG base directories at a fresh temporary folder for the whole test
// run, so that no test can touch the user's real files, and the session bus at nothing.
// Called by the test mains.
void isolateUserDirectories();

}  // namespace tidewell::test
