#pragma once

// Port records for tests and a scanner whose results the test scripts.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "services/Port.h"

namespace tidewell::test {

inline ProcessInfo process(std::int32_t pid, std::string name, bool isSystem = false,
                           std::optional<DockerInfo> docker = std::nullopt)
{
    ProcessInfo info;
    info.pid = pid;
    info.name = std::move(name);
    info.user = "dev";
    info.isSystemProcess = isSystem;
    info.dockerInfo = std::move(docker);
    return info;
}

inline Port port(std::int64_t number, std::optional<ProcessInfo> owner = std::nullopt,
                 Port::IPVersion version = Port::IPVersion::ipv4)
{
    Port result;
    result.number = number;
    result.address = version == Port::IPVersion::ipv4 ? "127.0.0.1" : "::1";
    result.state = "LISTEN";
    result.ipVersion = version;
    result.processInfo = std::move(owner);
    return result;
}

// The container of a database, as `docker ps` would give it.
inline DockerInfo webDatabase()
{
    DockerInfo docker;
    docker.containerID = "3f2a9c1b7d4e";
    docker.containerName = "web-db";
    docker.imageName = "postgres:16";
    return docker;
}

inline std::vector<std::int64_t> numbers(const std::vector<Port>& ports)
{
    std::vector<std::int64_t> result;
    for (const Port& p : ports) {
        result.push_back(p.number);
    }
    return result;
}

// A scanner whose calls take their outcomes, in call order, from a queue the test fills.
// Thread-safe: the state calls it on worker threads.
class ScriptedScanner {
public:
    using Outcome = std::function<std::vector<Port>()>;

    void push(Outcome outcome)
    {
        std::lock_guard lock(mutex_);
        outcomes_.push_back(std::move(outcome));
    }
    void returns(std::vector<Port> ports)
    {
        push([ports] { return ports; });
    }
    template <typename Error>
    void fails(Error error)
    {
        push([error]() -> std::vector<Port> { throw error; });
    }

    int calls() const { return calls_; }

    std::vector<Port> operator()()
    {
        Outcome outcome;
        {
            std::lock_guard lock(mutex_);
            ++calls_;
            if (outcomes_.empty()) {
                throw std::logic_error("unexpected scan");
            }
            outcome = std::move(outcomes_.front());
            outcomes_.pop_front();
        }
        return outcome();
    }

private:
    std::mutex mutex_;
    std::deque<Outcome> outcomes_;
    std::atomic<int> calls_{0};
};

// The next scan of `scanner`, held in flight until release() (or the end of the object's life),
// then returning `ports`: lets a test look at the views while a scan runs.
class HeldScan {
public:
    explicit HeldScan(ScriptedScanner& scanner, std::vector<Port> ports = {})
        : HeldScan(scanner, [ports = std::move(ports)] { return ports; })
    {
    }
    // The same with any outcome: the ports it returns, or the error it throws.
    HeldScan(ScriptedScanner& scanner, ScriptedScanner::Outcome outcome)
    {
        scanner.push([gate = gate_, outcome = std::move(outcome)] {
            gate->wait();
            return outcome();
        });
    }
    ~HeldScan() { release(); }
    HeldScan(const HeldScan&) = delete;
    HeldScan& operator=(const HeldScan&) = delete;

    void release()
    {
        if (!gate_->try_wait()) {
            gate_->count_down();
        }
    }

private:
    std::shared_ptr<std::latch> gate_ = std::make_shared<std::latch>(1);
};

}  // namespace tidewell::test
