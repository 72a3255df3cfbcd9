#include "app/Background.h"

#include <QCoreApplication>

#include <climits>

#include "services/Shutdown.h"

namespace tidewell {

namespace {

constexpr int kPoolThreads = 16;

// Before the application object goes, as Qt does for its global pool: the commands of running
// work are ended, so the work ends at once and hands its outcome over while the event machinery
// still exists. Nothing waits for a command that hangs.
void finishPoolsAtQuit()
{
    Shutdown::begin();
    for (QThreadPool* threads : {&Background::pool(), &Background::urgentPool()}) {
        threads->clear();
        threads->waitForDone();
    }
}

// Never destroyed: an idle pool needs nothing at exit, and a running one is finished by
// finishPoolsAtQuit(), which the first pool made registers.
QThreadPool* makePool(int maxThreads)
{
    static const bool registered = [] {
        qAddPostRoutine(finishPoolsAtQuit);
        return true;
    }();
    (void)registered;
    auto* created = new QThreadPool;
    created->setMaxThreadCount(maxThreads);
    return created;
}

}  // namespace

QThreadPool& Background::pool()
{
    static QThreadPool* const instance = makePool(kPoolThreads);
    return *instance;
}

QThreadPool& Background::urgentPool()
{
    // Bounded only by what the user asks for, one request at a time.
    static QThreadPool* const instance = makePool(INT_MAX);
    return *instance;
}

}  // namespace tidewell
