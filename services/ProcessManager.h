#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/Port.h"
#include "services/ServiceError.h"

namespace tidewell {

// Ends what owns a listening port: stops the container behind it, or sends `kill -9` to the
// owning process after refusing protected system processes, then checks that it is gone.
// Stateless; every operation may run on several threads at once. The operations that run
// commands block (they wait for each command and for the pauses after a kill or a stop):
// call them off the GUI thread.
class ProcessManager {
public:
    class ProcessError : public ServiceError {
    public:
        // `processChanged`: the PID no longer belongs to the process that the scan saw.
        enum class Case { killFailed, dockerStopFailed, processNotFound, permissionDenied, protectedProcess, processChanged };

        static ProcessError killFailed(std::string message);
        static ProcessError dockerStopFailed(std::string message);
        static ProcessError processNotFound();
        static ProcessError permissionDenied();
        static ProcessError protectedProcess();
        // "the process on port <port> has changed"
        static ProcessError processChanged(std::int64_t port);

        Case errorCase() const { return case_; }
        // The payload of `killFailed`, `dockerStopFailed` and `processChanged`; empty for the
        // other cases.
        const std::string& message() const { return message_; }

        // `killFailed("...")`, `dockerStopFailed("...")`, `processNotFound`, `permissionDenied`,
        // `protectedProcess`, `processChanged("...")`.
        std::string textForm() const override;
        // A plain wording for people.
        std::string description() const override;

        // The text form.
        const char* what() const noexcept override;

    private:
        ProcessError(Case errorCase, std::string message);
        Case case_;
        std::string message_;
        std::string what_;
    };

    // What the scan saw of a process: the port it listened on and when it started
    // (ProcessInfo::startTime; none when the process ended before the scan could read it).
    struct SeenProcess {
        std::int64_t port = 0;
        std::optional<std::uint64_t> startTime;
    };

    ProcessManager() = delete;

    // With `dockerInfo`, stops its container and ignores `pid`. Otherwise refuses a protected
    // process, sends `kill -9` and checks half a second later that the process is gone.
    // A PID of zero or below is refused with `processNotFound` before any command runs. With
    // `seen`, a PID that now belongs to a process with another start time (the one seen has
    // ended and the system gave its PID to another), or a process whose start time the scan
    // never read, is refused with `processChanged` ("the process on port N has changed")
    // before any signal is sent. Throws ProcessError,
    // SystemCommand::CommandError (the failed `kill`, unchanged), or std::system_error
    // (ECANCELED) when the program's shutdown cuts the wait after the kill short.
    static void killProcess(std::int32_t pid, const std::optional<DockerInfo>& dockerInfo,
                            const std::optional<SeenProcess>& seen = std::nullopt);

    // `docker stop`, and `docker kill` when the stop fails or leaves the container running (or
    // the program's shutdown cuts the wait after the stop short). Throws only `dockerStopFailed`.
    static void stopDockerContainer(const std::string& containerID);
};

}  // namespace tidewell
