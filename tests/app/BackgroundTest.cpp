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

TEST(Background, WaitingWorkNeverStarvesTheRestAlsoOnTwoCores)
{
    // Qt's global pool as a two-core machine sizes it, taken up by work that waits: the
    // background work runs on a pool of its own.
    QThreadPool* global = QThreadPool::globalInstance();
    const int globalSize = global->maxThreadCount();
    global->setMaxThreadCount(2);
    auto release = std::make_shared<std::latch>(1);
    for (int i = 0; i < 2; ++i) {
        global->start([release] { release->wait(); });
    }
    // Its own pool is sized for waiting, not for cores: more hung commands than such a
    // machine has cores leave room for the next scan.
    QObject context;
    int waitersDone = 0;
    for (int i = 0; i < 8; ++i) {
        Background::run(
            &context, [release] { release->wait(); }, [&] { ++waitersDone; }, [](const std::exception_ptr&) {});
    }
    bool done = false;
    Background::run(&context, [] { return 1; }, [&](int) { done = true; }, [](const std::exception_ptr&) {});
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }));

    release->count_down();
    EXPECT_TRUE(QTest::qWaitFor([&] { return waitersDone == 8; }));
    global->waitForDone();
    global->setMaxThreadCount(globalSize);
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
    Background::pool().waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(delivered);
}

}  // namespace
}  // namespace tidewell
