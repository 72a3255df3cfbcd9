#pragma once

#include <exception>
#include <string>

namespace tidewell {

// The base of the services' error types (SystemCommand::CommandError,
// ProcessManager::ProcessError), so that a caller can word any of them without knowing which.
// what() gives the text form.
class ServiceError : public std::exception {
public:
    // The error as debug lines show it: the case name, with its payload when it has one
    // (`executionFailed("...")`, `protectedProcess`).
    virtual std::string textForm() const = 0;
    // A plain wording for people.
    virtual std::string description() const = 0;
};

}  // namespace tidewell
