#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace tidewell {

// Runs blocking work on a thread pool of its own and hands its outcome to a context object's
// thread (the GUI thread for the application's objects), with Qt's continuations:
//
//     Background::run(this, [scanner] { return scanner(); },
//                     [this](std::vector<Port> ports) { ... },       // the value
//                     [this](std::exception_ptr error) { ... });     // what the work threw
//
// Exactly one of the two handlers runs, on the context's thread and from its event loop (never
// inside run() itself, however quick the work), unless the context object is destroyed first:
// then the outcome is dropped. The handlers may capture the context (they only ever run while
// it exists); the work must not, since it runs on a worker thread, and should capture by value
// whatever it needs. No handle is returned: the work cannot be cancelled.
//
// Why not QtConcurrent::run(...).then(context, ...) at each call site: with Qt 6.4 a
// continuation attached to work that has already finished runs at once, inside the call that
// attaches it, and the worker thread tests whether the context still exists and then posts to
// it, which races with the context's destruction on its own thread. Here the continuations are
// attached before the work starts, and their context is a receiver that only its own delivery
// deletes; whether the real context still exists is asked on the context's thread.
//
// When the application quits, the services' shutdown begins (Shutdown::begin()): the commands
// of running work are ended at once, so the work ends too, and is waited for only that long.
//
// Must be called on the context's thread.
class Background {
public:
    Background() = delete;

    // The pool that runs the work of run(), apart from Qt's global one. The work mostly waits
    // on commands, which may take up to their time limit, so the pool is sized for waiting
    // rather than for the cores (16 threads, also on a two-core machine): a hung command never
    // holds up the next scan. Work not yet started when the application quits is dropped.
    static QThreadPool& pool();

    // The pool of runAtOnce(): as many threads as there is work, so nothing waits there.
    static QThreadPool& urgentPool();

    template <typename Work, typename OnResult, typename OnError>
    static void run(QObject* context, Work&& work, OnResult&& onResult, OnError&& onError)
    {
        start(pool(), context, std::forward<Work>(work), std::forward<OnResult>(onResult),
              std::forward<OnError>(onError));
    }

    // As run(), but the work starts at once on a thread of its own, however much of run()'s
    // work is waiting or queued: for what the user has asked for and waits to see, such as
    // ending a process.
    template <typename Work, typename OnResult, typename OnError>
    static void runAtOnce(QObject* context, Work&& work, OnResult&& onResult, OnError&& onError)
    {
        start(urgentPool(), context, std::forward<Work>(work), std::forward<OnResult>(onResult),
              std::forward<OnError>(onError));
    }

private:
    template <typename Work, typename OnResult, typename OnError>
    static void start(QThreadPool& threads, QObject* context, Work&& work, OnResult&& onResult, OnError&& onError)
    {
        using Result = std::invoke_result_t<std::decay_t<Work>&>;

        // Lives on the context's thread until the outcome has been handed over there.
        auto* receiver = new QObject;
        receiver->moveToThread(context->thread());
        const QPointer<QObject> target(context);

        auto promise = std::make_shared<QPromise<Result>>();
        promise->start();
        QFuture<Result> outcome = promise->future();
        auto delivered = [&] {
            if constexpr (std::is_void_v<Result>) {
                return outcome.then(receiver, [receiver, target, onResult = std::forward<OnResult>(onResult)]() mutable {
                    receiver->deleteLater();
                    if (target) {
                        onResult();
                    }
                });
            } else {
                return outcome.then(receiver, [receiver, target, onResult = std::forward<OnResult>(onResult)](
                                                  Result value) mutable {
                    receiver->deleteLater();
                    if (target) {
                        onResult(std::move(value));
                    }
                });
            }
        }();
        // Qt calls a handler without parameters from within its catch block. It sees only what
        // the work threw: the handlers themselves must not throw.
        (void)delivered.onFailed(receiver, [receiver, target, onError = std::forward<OnError>(onError)]() mutable {
            receiver->deleteLater();
            if (target) {
                onError(std::current_exception());
            }
        });

        // Any exception is stored as it was thrown, not wrapped as QtConcurrent would.
        threads.start([promise, work = std::forward<Work>(work)]() mutable {
            try {
                if constexpr (std::is_void_v<Result>) {
                    work();
                } else {
                    promise->addResult(work());
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
    }
};

}  // namespace tidewell
