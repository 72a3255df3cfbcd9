#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <latch>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/Background.h"

namespace tidewell {
namespace {

TEST(Background, DeliversTheValueOnTheContextThreadAfterWorkingElsewhere)
{
    QObject context;
    QThread* workThread = nullptr;
    QThread* deliveryThread = nullptr;
    std::optional<int> value;

    Background::run(
        &context,
        [&workThread] {
            workThread = QThread::currentThread();
            return 42;
        },
        [&](int result) {
            deliveryThread = QThread::currentThread();
            value = result;
        },
        [](const std::exception_ptr&) { FAIL() << "no error expected"; });

    EXPECT_FALSE(value) << "delivered through the event loop, never inside run()";
    ASSERT_TRUE(QTest::qWaitFor([&] { return value.has_value(); }));
    EXPECT_EQ(*value, 42);
    EXPECT_NE(workThread, QThread::currentThread());
    EXPECT_EQ(deliveryThread, QThread::currentThread());
}

TEST(Background, NeverDeliversInsideTheCallThatStartedTheWork)
{
    // Instant work is often done before run() has returned, above all when the pool's threads
    // are already awake; its outcome must still wait for the event loop. Many quick rounds, so
    // that this timing comes up.
    QObject context;
    bool insideRun = false;
    int delivered = 0;
    int deliveredInsideRun = 0;
    const auto record = [&] {
        ++delivered;
        deliveredInsideRun += insideRun ? 1 : 0;
    };
    constexpr int rounds = 1000;
    for (int round = 0; round < rounds; ++round) {
        insideRun = true;
        if (round % 2 == 0) {
            Background::run(
                &context, [] { return 1; }, [&](int) { record(); }, [&](const std::exception_ptr&) { record(); });
        } else {
            Background::run(
                &context, []() -> int { throw std::runtime_error("instant failure"); }, [&](int) { record(); },
                [&](const std::exception_ptr&) { record(); });
        }
        insideRun = false;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered == rounds; }));
    EXPECT_EQ(deliveredInsideRun, 0) << "of " << rounds << " outcomes";
}

TEST(Background, DeliversWhatTheWorkThrew)
{
    QObject context;
    std::string message;
    bool voidDone = false;

    Background::run(
        &context, []() -> int { throw std::out_of_range("no such port"); }, [](int) { FAIL() << "no value expected"; },
        [&](const std::exception_ptr& error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::out_of_range& e) {
                message = e.what();
            }
        });
    Background::run(
        &context, [] {}, [&] { voidDone = true; }, [](const std::exception_ptr&) { FAIL(); });

    ASSERT_TRUE(QTest::qWaitFor([&] { return !message.empty() && voidDone; }));
    EXPECT_EQ(message, "no such port");
}

TEST(Background, DropsTheOutcomeWhenTheContextIsGone)
{
    auto context = std::make_unique<QObject>();
    auto release = std::make_shared<std::latch>(1);
    bool delivered = false;

    Background::run(
        context.get(),
        [release] {
            release->wait();
            return 1;
        },
        [&](int) { delivered = true; }, [&](const std::exception_ptr&) { delivered = true; });

    context.reset();
    release->count_down();
    // The work has ended and its outcome is queued; hand out everything that is queued.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(delivered);
}

}  // namespace
}  // namespace tidewell
