// The actual-data tags: what the units report, published at the end of every poll cycle.
#include "tasowheelinstance.h"

#include <jorvlib/bridgepublication.h>
#include <jorvlib/tagpreparation.h>

namespace jvl {

namespace {

template <typename T>
JorvVArray Filled(int n, const T &value)
{
    JorvVArray values;
    FillArray(values, n, value);
    return values;
}

} // namespace

void TasoWheelInstance::createActualTags()
{
    const int z = NbrZones;
    const int u = NbrUnits();
    const QString act = QStringLiteral("TasoWheel actuator actual data: ");
    const auto state = [this](const char *suffix, JorvVArray values, const QString &description, int rows = 1) {
        return createTag(suffix, values, description, State, rows);
    };

    m_tagActNbrUnits = state(".Act.NbrUnits", Filled(1, ActNbrUnits),
                             tr("TasoWheel actuator actual data: link's number of actual units [0]"));
    m_tagActAvailableSlaves = state(".Act.AvailableSlaves", Filled(m_nbrLinks, QString()),
                                    tr("TasoWheel actuator actual data: available Modbus slave controller(s) []"));
    m_tagActPressure = state(".Act.Pressure", Filled(qMax(NbrSensors, 1), 0.0),
                             act + QStringLiteral("purge air pressure feedback [bar]"));

    // Simulated actuators start where their setpoints are.
    JorvVArray position = Filled(z, 0.0);
    if (m_simulation) {
        for (int i = 0; i < z; ++i) {
            ActPosition[i] = SetPosition[i];
            position[i] = SetPosition[i];
        }
    }
    m_tagActPosition = state(".Act.Position", position, act + QStringLiteral("position feedback [%]"));
    m_tagActStatus = state(".Act.Status", Filled(z, 0), act + QStringLiteral("actuator status"));
    connect(m_tagActStatus, &Publication::RequestedUpdateCompleted, this,
            [this](const JorvVArray &values, int index, const QVariant &userData) {
                UpdateActStatus(values, index, userData);
            });
    m_tagActStatusBits = state(".Act.StatusBits", Filled(z, 0),
                               act + QStringLiteral("status bits. Please see the appropriate documentation"));
    m_tagActNbrMoves = state(".Act.NbrMoves", Filled(z, 0),
                             act + QStringLiteral("actual number of actuator positioning moves"));
    m_tagActVoltageInt = state(".Act.VoltageInt", Filled(u, 5.0),
                               act + QStringLiteral("slave board internal voltage (5VDC)"));
    m_tagActVoltageExt = state(".Act.VoltageExt", Filled(u, 24.0),
                               act + QStringLiteral("slave board external voltage (24VDC)"));
    m_tagActTemperature = state(".Act.Temperature", Filled(u, 35.0),
                                act + QStringLiteral("slave board temperature (Deg. C)"));
    m_tagActFeedbackMeas = state(".Act.FeedbackMeas", Filled(u, 0.0),
                                 act + QStringLiteral("16-bit feedback voltage measurement result. 0 = 0V, "
                                                      "65535 = 4.095V"));
    m_tagActExternalMeas = state(".Act.ExternalMeas", Filled(u, 0.0),
                                 act + QStringLiteral("10-bit measurement of external analogue input. Full "
                                                      "range 4.095V"));
    m_tagActStepDifference = state(".Act.StepDifference", Filled(z, 0),
                                   act + QStringLiteral("step efficiency difference (%), result of low pulse "
                                                        "efficiency ratio calculation"));
    m_tagActHomeRunLeft = state(".Act.HomeRunLeft", Filled(z, 0),
                                act + QStringLiteral("contents of 'motor move' are copied here after every step"));
    m_tagActLastMeasurement = state(".Act.LastMeasurement", Filled(z, 0.0),
                                    act + QStringLiteral("last measurement value is used with drifting calculation"));
    m_tagActOverrunErrors = state(".Act.OverrunErrors", Filled(u, 0),
                                  act + QStringLiteral("overrun error counter, counts overrun of input data from bus"));
    m_tagActTimeoutErrors = state(".Act.TimeoutErrors", Filled(u, 0),
                                  act + QStringLiteral("inter-character timeout error counter, active while "
                                                       "receiving messages"));
    m_tagActMessageCounter = state(".Act.MessageCounter", Filled(u, 0),
                                   act + QStringLiteral("counter of received valid messages"));
    m_tagActModbusCRCErrors = state(".Act.ModbusCRCErrors", Filled(u, 0),
                                    act + QStringLiteral("Modbus CRC error counter, active while receiving messages"));
    m_tagActLocateMoves = state(".Act.LocateMoves", Filled(z, 0),
                                act + QStringLiteral("number of moves which are needed to reach target."));
    m_tagActStatusFlags = state(".Act.StatusFlags", Filled(z, 0),
                                act + QStringLiteral("0: location ready, 1: location in area, 2: location error, "
                                                     "3:auto-location active, 4:linearization error, 5: ADC "
                                                     "initial flag, 6: out of range, 7: in small step area, 8: "
                                                     "measurement error, 9: drifting error"));
    m_tagActCalibrationData = state(".Act.CalibrationData", Filled(11 * z, 65535),
                                    act + QStringLiteral("11 16-bit values of 'Feedback' in exact actuator positions "
                                                         "0%, 10%, 20%...90% and 100%. Can be used by master for "
                                                         "linearization purposes etc. All read 0xFFFF if data not "
                                                         "available."),
                                    z);
    m_tagActBoardIDString = state(".Act.BoardIDString", Filled(u, QString()),
                                  act + QStringLiteral("board ID string of 40 ASCII characters for actuator and/or "
                                                       "electronics identification. May also contain binary "
                                                       "information."));
}

void TasoWheelInstance::UpdateActStatus(JorvVArray varray, int index, QVariant)
{
    if (index < 0)
        return;
    logUpdate(m_tagActStatus, varray, index);
    for (int i = index; i < ActStatus.size() && i < index + varray.size(); ++i) {
        bool ok = false;
        const int status = varray.at(i - index).toInt(&ok);
        if (ok)
            ActStatus[i] = status;
    }
}

} // namespace jvl
