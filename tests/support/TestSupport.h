#pragma once

#include <filesystem>
#include <optional>
#include <string>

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

// Points HOME and the XDG base directories at a fresh temporary folder for the whole test
// run, so that no test can touch the user's real files. Called by the test mains.
void isolateUserDirectories();

}  // namespace tidewell::test
