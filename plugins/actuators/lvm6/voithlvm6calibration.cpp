// Calibration on a selection of zones: the selection tags, and the one-shot requests that
// copy setpoints to the write positions or leave a command per zone for the sequencer
// (preset, calibrate, stop). A request acts on the zones, republishes what it changed,
// clears the selection and resets itself; zones that failed or do not answer are left out.
#include "voithlvm6instance.h"

#include "voithlvm6tags.h"

#include <jorvlib/bridgepublication.h>
#include <jorvvocabulary/actuatorvocabulary.h>

namespace jvl {
namespace voithlvm6 {

namespace {

using Spec = VoithLVM6Tags::Spec;
using Tags = VoithLVM6Tags;
using I = VoithLVM6Instance;

#define CALIBRATION(text) "Voith LVM-6 actuator calibration data: " text

// Start false at every start, so that no stored request fires; the handlers write their
// own request lines.
Spec Request(const char *suffix, const char *description)
{
    return Spec(suffix, TagKind::Volatile, QMetaType::Bool, false, description).notPrimed();
}

const Spec kCalibration[] = {
    Request(".Calibration.SelectZones", CALIBRATION("select/deselect individual zones"))
        .columns(1, Tags::Zones)
        .handler(&Tags::Call<&I::UpdateCalibrationSelectZones>, TagSignal::WriteRequest, kHandlerLogs),
    Request(".Calibration.SelectAll", CALIBRATION("select/deselect all zones"))
        .handler(&Tags::Call<&I::UpdateCalibrationSelectAll>, TagSignal::WriteRequest, kHandlerLogs),
    Request(".Calibration.Start", CALIBRATION("start calibration process"))
        .handler(&Tags::Call<&I::UpdateCalibrationStart>, TagSignal::WriteRequest, kHandlerLogs),
    Request(".Calibration.Stop", CALIBRATION("stop calibration process"))
        .handler(&Tags::Call<&I::UpdateCalibrationStop>, TagSignal::WriteRequest, kHandlerLogs),
    Request(".Calibration.Copy", CALIBRATION("copy setpoints to preset positions"))
        .handler(&Tags::Call<&I::UpdateCalibrationCopy>, TagSignal::WriteRequest, kHandlerLogs),
    Request(".Calibration.Preset", CALIBRATION("calibration position preset"))
        .handler(&Tags::Call<&I::UpdateCalibrationPreset>, TagSignal::WriteRequest, kHandlerLogs),
};

#undef CALIBRATION

// The slot of each tag above, in the same order.
const VoithLVM6Tags::Slot kCalibrationSlots[] = {
    &I::UpdateCalibrationSelectZones, &I::UpdateCalibrationSelectAll, &I::UpdateCalibrationStart,
    &I::UpdateCalibrationStop,        &I::UpdateCalibrationCopy,      &I::UpdateCalibrationPreset,
};
static_assert(sizeof kCalibrationSlots / sizeof kCalibrationSlots[0] == sizeof kCalibration / sizeof kCalibration[0],
              "one slot per calibration tag");

bool Excluded(int status)
{
    return status == int(ActuatorStatus::Failed) || status == int(ActuatorStatus::NoResponse);
}

} // namespace

void VoithLVM6Instance::createCalibrationTags()
{
    // The plain rack systems calibrate otherwise.
    if (actuatorSystem == 10 || actuatorSystem == 13 || actuatorSystem == 14)
        return;
    for (size_t i = 0; i < sizeof kCalibration / sizeof kCalibration[0]; ++i) {
        const Spec &spec = kCalibration[i];
        BridgePublication *t = tag(spec.suffix);
        if (!t) {
            CreateTag(spec);
            continue;
        }
        // Created with the other setup-data tags: only the handler is added.
        const VoithLVM6Tags::Slot slot = kCalibrationSlots[i];
        connect(t, &Publication::RequestedUpdateCompleted, this,
                [this, slot](const JorvVArray &values, int index, const QVariant &userData) {
                    (this->*slot)(values, index, userData);
                });
    }
}

void VoithLVM6Instance::UpdateCalibrationSelectZones(JorvVArray values, int index, QVariant)
{
    if (index < 0 || values.isEmpty())
        return;
    LogUpdateRequest(1, tag(".Calibration.SelectZones"), values, index);
    JorvBoolArray &selected = m_zones.calibrationSelect;
    const int end = int(qMin<qint64>(qint64(index) + values.size(), selected.size()));
    for (int i = index; i < end; ++i)
        selected[i] = values.at(i - index).toBool();
}

void VoithLVM6Instance::UpdateCalibrationSelectAll(JorvVArray values, int index, QVariant)
{
    if (index != 0 || values.isEmpty())
        return;
    LogUpdateRequest(1, tag(".Calibration.SelectAll"), values, index);
    JorvBoolArray &selected = m_zones.calibrationSelect;
    int count = 0;
    for (bool s : selected)
        count += s ? 1 : 0;
    const int half = selected.size() / 2;
    // A selection of more than half is taken as all selected, else as none.
    const bool all = values.at(0).toBool();
    if (all && count <= half)
        std::fill(selected.begin(), selected.end(), true);
    else if (!all && count > half)
        std::fill(selected.begin(), selected.end(), false);
    PublishChanged(".Calibration.SelectZones", selected);
}

void VoithLVM6Instance::UpdateCalibrationCopy(JorvVArray values, int index, QVariant)
{
    calibrationRequest(CalibrationAction::Copy, ".Calibration.Copy", values, index);
}

void VoithLVM6Instance::UpdateCalibrationPreset(JorvVArray values, int index, QVariant)
{
    calibrationRequest(CalibrationAction::Preset, ".Calibration.Preset", values, index);
}

void VoithLVM6Instance::UpdateCalibrationStart(JorvVArray values, int index, QVariant)
{
    calibrationRequest(CalibrationAction::Start, ".Calibration.Start", values, index);
}

void VoithLVM6Instance::UpdateCalibrationStop(JorvVArray values, int index, QVariant)
{
    calibrationRequest(CalibrationAction::Stop, ".Calibration.Stop", values, index);
}

void VoithLVM6Instance::calibrationRequest(CalibrationAction action, const char *suffix, const JorvVArray &values,
                                           int index)
{
    if (index != 0 || values.isEmpty())
        return;
    LogUpdateRequest(1, tag(suffix), values, index);
    if (!values.at(0).toBool())
        return;
    struct Row { int command; const char *line; };
    static const Row kRows[] = {
        {0, "copying setpoint to preset position of actuator #%1"},
        {int(ActuatorCommand::WriteActuatorPosition), "presetting position of actuator #%1"},
        {int(ActuatorCommand::CalibrateActuator), "calibrating position of actuator #%1"},
        {int(ActuatorCommand::StopPositioning), "stopping positioning of actuator #%1"},
    };
    const Row &row = kRows[int(action)];
    JorvBoolArray &selected = m_zones.calibrationSelect;
    for (int i = 0; i < selected.size() && i < statuses.size(); ++i) {
        const int status = statuses[i];
        // Stop also reaches the zones that are calibrating, selected or not.
        const bool wanted = selected[i]
                            || (action == CalibrationAction::Stop && status == int(ActuatorStatus::Calibrating));
        if (!wanted || Excluded(status))
            continue;
        Log(2, QString::fromLatin1(row.line).arg(i + 1));
        if (action == CalibrationAction::Copy) {
            if (i < writePositions.size() && i < setpoints.size())
                writePositions[i] = setpoints[i];
        } else if (i < commands.size()) {
            commands[i] = row.command;
        }
    }
    if (action == CalibrationAction::Copy)
        PublishChanged(".Set.WritePosition", writePositions);
    else
        PublishChanged(".Set.Command", commands);
    std::fill(selected.begin(), selected.end(), false);
    PublishChanged(".Calibration.SelectZones", selected);
    PublishValue(".Calibration.SelectAll", false);
    PublishValue(suffix, false);
}

} // namespace voithlvm6
} // namespace jvl
