#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "services/PortScanner.h"
#include "services/SystemCommand.h"

namespace tidewell {
namespace {

// What `lsof` itself reports, run directly: its table, or why it could not tell.
struct DirectLsof {
    int status = -1;
    std::string output;
};

DirectLsof runLsofDirectly()
{
    DirectLsof result;
    FILE* pipe = ::popen("lsof -iTCP -sTCP:LISTEN -n -P 2>/dev/null", "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.output.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Opens a listener on 127.0.0.1 (ephemeral port) and closes it again.
bool openAndCloseListener()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0;
    ::close(fd);
    return ok;
}

// This test looks at the whole machine: it only means something when nothing else listens.
TEST(PortScannerIdleMachine, NothingListeningGivesAnEmptyList)
{
    ASSERT_TRUE(openAndCloseListener());

    const DirectLsof before = runLsofDirectly();
    if (before.status != 1 || !before.output.empty()) {
        GTEST_SKIP() << "other listeners on this machine (lsof status " << before.status << "):\n" << before.output;
    }

    std::vector<Port> ports;
    ASSERT_NO_THROW(ports = PortScanner::scanPorts());
    if (!ports.empty()) {
        const DirectLsof after = runLsofDirectly();
        if (after.status != 1 || !after.output.empty()) {
            GTEST_SKIP() << "a listener appeared during the test:\n" << after.output;
        }
    }
    EXPECT_TRUE(ports.empty());
}

}  // namespace
}  // namespace tidewell
