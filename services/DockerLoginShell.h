#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "services/ChildProcess.h"
#include "services/SystemCommand.h"

namespace tidewell {

// One login shell (`/bin/bash -l -c <script>`) that runs, one after the other, the docker lines
// every scan asks first: the probe, then the two diagnostics when the probe fails, or the two
// `docker ps` queries when a client answered (the second when the first succeeded). A login
// shell can take a large part of a second (a version manager in the profile), so a scan starts
// this one beside its `lsof` and `ps` and pays for one, where a shell for each line would cost
// it up to three in a row.
//
// Each line's answer is the one a login shell of its own would give: its standard output and
// standard error, each preceded by what the profile wrote to that stream, and its exit status.
//
// Belongs to one scan and is used from one thread. When the object goes, a shell that is through
// its script is let exit; one that is still running is ended with everything it started.
class DockerLoginShell {
public:
    using Answer = std::variant<std::string, SystemCommand::CommandError>;

    static constexpr std::string_view probeLine = "docker --version 2>&1";
    static constexpr std::string_view pathLine = "echo $PATH";
    static constexpr std::string_view whichLine = "which docker 2>&1";
    static constexpr std::string_view portsLine = "docker ps --format '{{.Ports}}'";
    static constexpr std::string_view containersLine =
        "docker ps --format '{{.ID}}|{{.Names}}|{{.Image}}|{{.Ports}}'";

    // Starts the shell. Each line may take `lineTimeLimit`, counted from the end of the line
    // before it (the first line's from the start, so that it takes in the profile). Nothing
    // when the shell cannot be started.
    static std::unique_ptr<DockerLoginShell> start(std::chrono::milliseconds lineTimeLimit);
    ~DockerLoginShell();
    DockerLoginShell(const DockerLoginShell&) = delete;
    DockerLoginShell& operator=(const DockerLoginShell&) = delete;

    // The answer of `line`: its output, or the SystemCommand::CommandError that running it alone
    // in a login shell would have thrown; waits for it. A line that the shell has not answered
    // within its time limit, or whose output passes ChildProcess::outputLimit, fails so and
    // ends the shell. Nothing when the shell does not run `line`: a line it does not know, one
    // that the probe's answer passes over, or one it did not reach (it ended first).
    std::optional<Answer> answer(std::string_view line);

private:
    DockerLoginShell(std::chrono::milliseconds lineTimeLimit, const std::string& token);

    // Where the marker after one line stands in standard output: the line's number (0 for the
    // one after the profile) and exit status, whether the script runs no line after it, where
    // the marker begins and where it ends.
    struct OutputMarker {
        int line = 0;
        int status = 0;
        bool last = false;
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    struct ErrorMarker {
        std::size_t begin = 0;
        std::size_t end = 0;
    };

    // Finds the markers in what has come so far; the number of lines (the profile's included)
    // whose markers have come on both streams.
    std::size_t findMarkers();
    // The answer of the line whose marker is the n-th (n >= 1).
    Answer answerAt(std::size_t n, std::string_view line) const;
    void end();

    std::chrono::milliseconds lineTimeLimit_;
    std::string token_;
    ChildProcess::Clock::time_point started_;
    ChildProcess shell_;
    std::vector<OutputMarker> outputMarkers_;
    std::vector<ErrorMarker> errorMarkers_;
    // When the markers of each finished line were both found.
    std::vector<ChildProcess::Clock::time_point> finished_;
    // Lines that failed without a marker: timed out, or cut short by the shutdown.
    std::map<int, SystemCommand::CommandError> failures_;
    bool ended_ = false;
};

}  // namespace tidewell
