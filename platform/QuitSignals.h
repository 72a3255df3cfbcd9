#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace tidewell {

// Takes SIGTERM (the system or a user ending the program), SIGHUP (the session's logout) and
// SIGINT (Ctrl+C in a terminal) into the event loop, so that they end the program the way its
// Quit does, with its running commands ended and its instance lock released, rather than at
// once with children left behind.
//
// The handler only writes the signal's number into a pipe (write() is safe in a handler); the
// GUI thread reads it through a socket notifier. Handlers, unlike a blocked signal mask, are
// not inherited by the programs started later, which see these signals as usual.
//
//     QuitSignals signals;
//     connect(&signals, &QuitSignals::received, &application, &QCoreApplication::quit);
//     const int status = QApplication::exec();
//     return signals.number() != 0 ? 128 + signals.number() : status;
//
// One object per process, made on the GUI thread once the application object exists. The
// handlers stay for the rest of the process, so a second signal while the program ends does
// not cut its cleanup short.
class QuitSignals : public QObject {
    Q_OBJECT

public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // The first of the signals received; 0 while none has come.
    int number() const { return number_; }

signals:
    // The first of the signals has come; sent once.
    void received(int signalNumber);

private:
    void onReadable();

    std::unique_ptr<QSocketNotifier> notifier_;
    int number_ = 0;
};

}  // namespace tidewell
