#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace tidewell {

// Runs blocking work on Qt's global thread pool and hands its outcome to a context object's
// thread (the GUI thread for the application's objects):
//
//     Background::run(this, [scanner] { return scanner(); },
//                     [this](std::vector<Port> ports) { ... },       // the value
//                     [this](std::exception_ptr error) { ... });     // what the work threw
//
// Exactly one of the two handlers runs, on the context's thread, unless the context object is
// destroyed first: then the outcome is dropped. The handlers may capture the context (they only
// ever run while it exists); the work must not, since it runs on a worker thread, and should
// capture by value whatever it needs. No handle is returned: the work cannot be cancelled.
//
// Must be called on the context's thread.
class Background {
public:
    Background() = delete;

    template <typename Work, typename OnResult, typename OnError>
    static void run(QObject* context, Work&& work, OnResult&& onResult, OnError&& onError)
    {
        using Result = std::invoke_result_t<std::decay_t<Work>&>;
        using Value = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;

        struct Outcome {
            std::optional<Value> value;
            std::exception_ptr error;
        };

        // The worker never sees the context. Its exceptions travel as values, so any type
        // arrives intact rather than wrapped by QtConcurrent.
        QFuture<Outcome> future = QtConcurrent::run([work = std::forward<Work>(work)]() mutable {
            Outcome outcome;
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
            return outcome;
        });

        // Delivery goes through a relay object of our own that lives until the outcome has
        // arrived, so Qt's continuation always finds its target alive; whether the real context
        // still exists is checked on its own thread, where it can be destroyed without racing
        // the worker.
        auto* relay = new QObject;
        relay->moveToThread(context->thread());
        future.then(relay, [relay, guard = QPointer<QObject>(context), onResult = std::forward<OnResult>(onResult),
                            onError = std::forward<OnError>(onError)](QFuture<Outcome> done) mutable {
            relay->deleteLater();
            if (!guard) {
                return;
            }
            Outcome outcome = done.takeResult();
            if (outcome.error) {
                onError(outcome.error);
            } else if constexpr (std::is_void_v<Result>) {
                onResult();
            } else {
                onResult(std::move(*outcome.value));
            }
        });
    }
};

}  // namespace tidewell
