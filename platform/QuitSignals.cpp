#include "platform/QuitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace tidewell {

namespace {

constexpr int quitSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The pipe's write end, for the handler; set before any handler is installed.
volatile sig_atomic_t writeEnd = -1;

void onSignal(int number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // Non-blocking: with the pipe full, signals enough to quit are already waiting in it.
    (void)!::write(writeEnd, &byte, 1);
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("Tidewell: no pipe for the quit signals");
        return;
    }
    writeEnd = fds[1];
    notifier_ = std::make_unique<QSocketNotifier>(fds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &QuitSignals::onReadable);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on rather than fail with EINTR where they can.
    action.sa_flags = SA_RESTART;
    for (const int number : quitSignals) {
        ::sigaction(number, &action, nullptr);
    }
}

// The handlers and the pipe stay: a signal that comes while the program ends is taken and
// left unread.
QuitSignals::~QuitSignals() = default;

void QuitSignals::onReadable()
{
    unsigned char bytes[64];
    ssize_t got;
    while ((got = ::read(static_cast<int>(notifier_->socket()), bytes, sizeof bytes)) > 0) {
        if (number_ == 0) {
            number_ = bytes[0];
            emit received(number_);
        }
    }
}

}  // namespace tidewell
