#pragma once

#include <chrono>
#include <system_error>

namespace tidewell {

// The program's end as the services see it. Once the application has begun it (as it quits),
// every running command is ended with everything it started, later commands fail at once, and
// pauses end early: no worker keeps the program waiting on a command that hangs. There is no
// way back.
class Shutdown {
public:
    Shutdown() = delete;

    // Safe from any thread, any number of times.
    static void begin();
    static bool hasBegun();

    // Waits for `duration`; false, and at once, when the shutdown begins first or has begun.
    static bool pause(std::chrono::milliseconds duration);

    // The error of work that the shutdown cuts short: std::system_error with ECANCELED.
    static std::system_error cancelled();

    // A descriptor that poll() finds readable from the moment the shutdown begins, for waits
    // that must end with it.
    static int descriptor();
};

}  // namespace tidewell
