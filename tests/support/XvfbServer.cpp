/*
 * Starts Xvfb as a forked child that writes its display number on a pipe, reads that number in the
 * constructor, and on destruction sends SIGTERM and reaps the child.
 */
#include "support/XvfbServer.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tidewell::test {

XvfbServer::XvfbServer(const std::string& program, const std::string& screen)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        return;
    }
    // Xvfb is told to write its display number to this inherited write end.
    const std::string displayFd = std::to_string(fds[1]);
    pid_ = ::fork();
    // The child silences all standard streams; a failed exec exits 127, and the parent then sees
    // the pipe close with no number.
    if (pid_ == 0) {
        ::close(fds[0]);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(program.c_str(), "Xvfb", "-displayfd", displayFd.c_str(), "-nolisten", "tcp", "-screen", "0",
                screen.c_str(), "-terminate", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd readable{fds[0], POLLIN, 0};
    // Waits up to ten seconds for each character; a failed fork (pid_ -1) skips reading.
    while (pid_ > 0 && ::poll(&readable, 1, 10000) > 0) {
        char c = 0;
        if (::read(fds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        number += c;
    }
    ::close(fds[0]);
    // No number leaves display_ empty.
    if (!number.empty()) {
        display_ = ":" + number;
    }
}

XvfbServer::~XvfbServer()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        // waitpid is retried when a signal interrupts it, so the child is always reaped.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

}  // namespace tidewell::test
