#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace tidewell {

// Runs blocking work on a thread pool of its own and hands its outcome to a context object's
// thread (the GUI thread for the application's objects):
//
//     Background::run(this, [scanner] { return scanner(); },
//                     [this](std::vector<Port> ports) { ... },       // the value
//                     [this](std::exception_ptr error) { ... });     // what the work threw
//
// Exactly one of the two handlers runs, on the context's thread and from its event loop (never
// inside run() itself, however quick the work), unless the context object is destroyed first:
// then the outcome is dropped. The handlers may capture the context (they only
// ever run while it exists); the work must not, since it runs on a worker thread, and should
// capture by value whatever it needs. No handle is returned: the work cannot be cancelled.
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
        using Value = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;
        using Delivery = Relay<Value, std::decay_t<OnResult>, std::decay_t<OnError>>;

        auto* relay = new Delivery(context, std::forward<OnResult>(onResult), std::forward<OnError>(onError));

        // The worker never sees the context, only the relay, which outlives the work. Its
        // exceptions travel as values, so any type arrives intact rather than wrapped by
        // QtConcurrent.
        (void)QtConcurrent::run(&threads, [work = std::forward<Work>(work), relay]() mutable {
            typename Delivery::Outcome outcome;
            try {
                if constexpr (std::is_void_v<Result>) {
                    work();
                    outcome.value.emplace();
                } else {
                    outcome.value.emplace(work());
                }
            } catch (...) {
                outcome.error = std::current_exception();
            }
            // Always through the relay's event queue, also when the work was so quick that
            // run() has not returned yet: the handlers never run inside the call that started
            // the work.
            QMetaObject::invokeMethod(
                relay, [relay, outcome = std::move(outcome)]() mutable { relay->deliver(std::move(outcome)); },
                Qt::QueuedConnection);
        });
    }

    // Lives on the context's thread from run() until the outcome has arrived there, so the
    // worker always posts to a live object; whether the real context still exists is checked
    // on its own thread, where it cannot be destroyed while the check runs.
    template <typename Value, typename OnResult, typename OnError>
    class Relay : public QObject {
    public:
        struct Outcome {
            std::optional<Value> value;
            std::exception_ptr error;
        };

        template <typename R, typename E>
        Relay(QObject* context, R&& onResult, E&& onError)
            : context_(context), onResult_(std::forward<R>(onResult)), onError_(std::forward<E>(onError))
        {
            moveToThread(context->thread());
        }

        void deliver(Outcome outcome)
        {
            deleteLater();
            if (!context_) {
                return;
            }
            if (outcome.error) {
                onError_(outcome.error);
            } else if constexpr (std::is_same_v<Value, std::monostate>) {
                onResult_();
            } else {
                onResult_(std::move(*outcome.value));
            }
        }

    private:
        QPointer<QObject> context_;
        OnResult onResult_;
        OnError onError_;
    };
};

}  // namespace tidewell
