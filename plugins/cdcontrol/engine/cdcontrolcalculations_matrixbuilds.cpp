// When the control matrices are built and how a new set comes into force: the
// builds run on the engine's matrix worker, so that neither a control step nor
// a tag handler waits for one.

#include "cdcontrolcalculations.h"
#include "controlmatrixworker.h"

#include <QtCore/QLoggingCategory>

namespace cdcontrol {

ControlMatrixInputs CdControlCalculations::ControlMatrixSnapshot() const
{
    ControlMatrixInputs in;
    in.initialised = m_initialised;
    in.zones = m_nbrZones;
    in.databoxes = m_nbrDataboxes;
    in.responseLength = m_actuatorResponseArray.size();
    in.shape = ResponseShape{m_databoxesPerZone, m_actuatorResponseWidth, m_actuatorResponseMode};
    in.mapping = m_cdControlMappingArray;
    in.shrinkage = m_shrinkageProfileArray;
    in.optimizationMode = m_cdControlOptimizationMode;
    in.optimizationControls = m_cdControlOptimizationControls;
    in.optimizationSmoothing = m_cdControlOptimizationSmoothing;
    in.optimizationSplitting = m_cdControlOptimizationSplitting;
    in.frequencies = m_cdControlOptimizationFrequencies;
    in.logSteps = VerboseLevel() > 1;
    in.dump = VerboseLevel() > 2;
    return in;
}

void CdControlCalculations::RequestControlMatrices()
{
    if (!m_initialised || m_matrixBuildsStopped)
        return;
    m_matrixBuildRequested = true;
    if (m_matrixBuildScheduled)
        return;
    // Started from the event loop, so that the requests of one handler (or of
    // the instance's start) give one build with their last inputs.
    m_matrixBuildScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_matrixBuildScheduled = false;
            StartControlMatrixBuild();
        },
        Qt::QueuedConnection);
}

bool CdControlCalculations::ControlMatricesPending() const
{
    return m_matrixBuildRequested || m_matrixWorker->Busy();
}

void CdControlCalculations::StartControlMatrixBuild()
{
    // A request during a build waits for it; the delivery starts the next one.
    if (!m_matrixBuildRequested || m_matrixWorker->Busy() || m_matrixBuildsStopped)
        return;
    m_matrixBuildRequested = false;
    if (m_modelDeltaAwaiting) {
        m_modelDeltaAwaiting = false;
        m_modelDeltaInBuild = true;
    }
    m_matrixWorker->Start(ControlMatrixSnapshot());
}

void CdControlCalculations::CalculateControlMatrices()
{
    // The inputs as they are now supersede whatever is requested or under way.
    m_matrixWorker->Stop();
    m_matrixBuildRequested = false;
    ControlMatrixSet set;
    BuildControlMatrices(ControlMatrixSnapshot(), set);
    PutControlMatricesInForce(set);
    if (m_modelDeltaInBuild || m_modelDeltaAwaiting) {
        m_modelDeltaInBuild = m_modelDeltaAwaiting = false;
        CalculateModelDelta();
    }
}

void CdControlCalculations::StopControlMatrixBuilds()
{
    m_matrixBuildsStopped = true;
    m_matrixBuildRequested = false;
    m_modelDeltaAwaiting = m_modelDeltaInBuild = false;
    m_matrixWorker->Stop();
}

void CdControlCalculations::PutControlMatricesInForce(ControlMatrixSet &set)
{
    for (const QString &line : qAsConst(set.log))
        Log(line);
    if (!set.warning.isEmpty())
        qCWarning(Category()).noquote() << LogPrefix() << set.warning;
    // A set for other counts (the arrays were sized again meanwhile) is stale.
    const auto zones = std::uint32_t(m_nbrZones);
    const auto databoxes = std::uint32_t(m_nbrDataboxes);
    if (!set.complete || set.model.rows() != databoxes || set.model.cols() != zones
        || set.control.rows() != zones || set.control.cols() != databoxes || set.position.rows() != zones
        || set.position.cols() != zones)
        return;
    m_modelMatrix = set.model;
    m_controlMatrix = set.control;
    m_positionMatrix = set.position;
    m_controlMatricesBuilt = true;
}

void CdControlCalculations::CalculateModelDeltaWithNewMatrices()
{
    if (m_matrixBuildRequested)
        m_modelDeltaAwaiting = true;
    else
        CalculateModelDelta();
}

} // namespace cdcontrol
