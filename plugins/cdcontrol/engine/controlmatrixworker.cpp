#include "controlmatrixworker.h"

#include <mutex>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace cdcontrol {

namespace {

// A build is background work: where a core is short, the control steps of the
// instances come first.
void LowerBuildPriority()
{
#ifdef Q_OS_LINUX
    (void)::setpriority(PRIO_PROCESS, id_t(::gettid()), 10);
#endif
}

} // namespace

struct ControlMatrixWorker::Job
{
    ControlMatrixInputs inputs;
    ControlMatrixSet set;
    std::atomic<bool> cancelled{false};
    // Held while the thread posts its result, so that Stop either sees the
    // result posted or keeps it from being posted.
    std::mutex posting;
};

ControlMatrixWorker::ControlMatrixWorker(QObject *owner, Deliver deliver)
    : m_context(new QObject(owner)), m_deliver(std::move(deliver))
{
}

ControlMatrixWorker::~ControlMatrixWorker()
{
    Stop();
}

void ControlMatrixWorker::Start(ControlMatrixInputs inputs)
{
    if (m_job)
        return;
    Join();
    auto job = std::make_shared<Job>();
    job->inputs = std::move(inputs);
    m_job = job;
    ++m_started;
    QObject *context = m_context.get();
    m_thread = std::thread([this, job, context, gate = m_gate] {
        LowerBuildPriority();
        if (gate)
            gate(job->cancelled);
        if (!job->cancelled)
            BuildControlMatrices(job->inputs, job->set, &job->cancelled);
        std::lock_guard<std::mutex> guard(job->posting);
        ++m_finished;
        if (!job->cancelled)
            QMetaObject::invokeMethod(context, [this, job] { Finish(job); }, Qt::QueuedConnection);
    });
}

void ControlMatrixWorker::Stop()
{
    if (m_job) {
        std::lock_guard<std::mutex> guard(m_job->posting);
        m_job->cancelled = true;
    }
    Join();
    m_job.reset();
}

void ControlMatrixWorker::Finish(const std::shared_ptr<Job> &job)
{
    // A result posted before a Stop is stale.
    if (job != m_job || job->cancelled)
        return;
    Join();
    m_job.reset();
    m_deliver(job->set);
}

void ControlMatrixWorker::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace cdcontrol
