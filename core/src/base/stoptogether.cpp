#include <jorvcore/base/stoptogether.h>

#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>

#include <utility>
#include <vector>

namespace jvl {

namespace {

struct Filed
{
    const void *owner;
    std::function<void()> finisher;
};

QMutex filedLock;
int openScopes = 0;          // guarded by filedLock
std::vector<Filed> filed;    // guarded by filedLock

// Takes the finishers of owner (all when null and all is set) out of the list; they run
// outside the lock, as they wait for other threads.
std::vector<Filed> take(const void *owner, bool all)
{
    std::vector<Filed> taken;
    QMutexLocker lock(&filedLock);
    for (auto it = filed.begin(); it != filed.end();) {
        if (all || it->owner == owner) {
            taken.push_back(std::move(*it));
            it = filed.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

void run(std::vector<Filed> &taken)
{
    for (Filed &f : taken)
        f.finisher();
}

} // namespace

StopTogether::StopTogether()
{
    QMutexLocker lock(&filedLock);
    ++openScopes;
}

StopTogether::~StopTogether()
{
    {
        QMutexLocker lock(&filedLock);
        if (--openScopes > 0)
            return;
    }
    // A finisher may file another (a stopping thread deleting a database): run until none
    // is left.
    for (;;) {
        std::vector<Filed> taken = take(nullptr, true);
        if (taken.empty())
            break;
        run(taken);
    }
}

bool StopTogether::Defer(const void *owner, std::function<void()> finisher)
{
    QMutexLocker lock(&filedLock);
    if (openScopes == 0)
        return false;
    filed.push_back(Filed{owner, std::move(finisher)});
    return true;
}

void StopTogether::Finish(const void *owner)
{
    std::vector<Filed> taken = take(owner, false);
    run(taken);
}

} // namespace jvl
