#include "app/Background.h"

#include <QCoreApplication>

namespace tidewell {

namespace {

constexpr int kPoolThreads = 16;

// Before the application object goes, as Qt does for its global pool: a worker that is still
// running hands its outcome over while the event machinery still exists.
void finishPoolAtQuit()
{
    Background::pool().clear();
    Background::pool().waitForDone();
}

}  // namespace

QThreadPool& Background::pool()
{
    // Never destroyed: an idle pool needs nothing at exit, and a running one is waited for by
    // finishPoolAtQuit().
    static QThreadPool* const instance = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(kPoolThreads);
        qAddPostRoutine(finishPoolAtQuit);
        return created;
    }();
    return *instance;
}

}  // namespace tidewell
