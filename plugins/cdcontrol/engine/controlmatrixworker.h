#pragma once

// The thread on which one engine builds its control matrices. One build at a
// time: Start hands it a copy of the inputs; the finished set comes back as a
// queued call in the owner's thread, where the owner puts it in force between
// two of its own events (never inside one). Stop drops whatever is under way:
// its result never arrives.
//
// Threading: every member function is called in the owner's thread. The build
// itself touches only its copy and its own result.

#include "controlmatrixbuild.h"

#include <QtCore/QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace cdcontrol {

class ControlMatrixWorker
{
public:
    using Deliver = std::function<void(ControlMatrixSet &set)>;
    // Runs in the build's thread before it starts building, with the build's
    // cancel flag; tests hold a build there.
    using Gate = std::function<void(const std::atomic<bool> &cancelled)>;

    // The results reach deliver through owner's event queue; owner outlives the worker.
    ControlMatrixWorker(QObject *owner, Deliver deliver);
    ~ControlMatrixWorker();

    ControlMatrixWorker(const ControlMatrixWorker &) = delete;
    ControlMatrixWorker &operator=(const ControlMatrixWorker &) = delete;

    // True from Start until its result has been delivered or dropped.
    bool Busy() const { return bool(m_job); }
    // Starts a build; ignored while Busy().
    void Start(ControlMatrixInputs inputs);
    // Cancels a build under way and waits until its thread has left the step it
    // is in; its result is dropped.
    void Stop();

    void SetGate(Gate gate) { m_gate = std::move(gate); }
    // Builds started, and builds whose thread has finished (delivered or not).
    int BuildsStarted() const { return m_started; }
    int BuildsFinished() const { return m_finished.load(); }

private:
    struct Job;
    void Finish(const std::shared_ptr<Job> &job);
    void Join();

    // Queued results are posted to this child of the owner, so that they go
    // with the worker when it is destroyed and follow the owner to its thread.
    std::unique_ptr<QObject> m_context;
    Deliver m_deliver;
    Gate m_gate;
    std::shared_ptr<Job> m_job;
    std::thread m_thread;
    int m_started = 0;
    std::atomic<int> m_finished{0};
};

} // namespace cdcontrol
