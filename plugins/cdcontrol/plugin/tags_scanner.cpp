// Scanner tags: the profile setup (watchdog, limits, raw conversion and edge detection,
// how the two raw profiles combine, sheet width tracking and limits), the raw profile
// inputs of a scan with their flags and validity values, the scanner position and the
// measured sheet width, and the processed scanner and mapped profiles that the engine
// publishes back.
#include "cdcontrolinstance.h"
#include "gradetables.h"
#include "taggroups.h"

#include <finitenumbers.h>

#include <jorvcore/base/timescale.h>
#include <jorvlib/bridgepublication.h>
#include <jorvlib/changedvalues.h>

namespace cdcontrol {

namespace {
// Ties the scanner's tags to the control instance: each table entry names a tag and, for an input,
// the handler that checks a written value and stores it in the instance. Setup values steer what
// happens later to measurements: the offset moves the raw windows, the width limits filter the
// measured width, and mode and mixing decide which raw profile starts a calculation. An accepted
// raw array ends a sheet break, restarts the watchdog, and then either calculates at once or waits
// for its partner. Both raw array handlers share one delay timer, whose running state marks a
// half-complete pair.
struct Scanner;

constexpr int kTrackingColumn = 5;  // of a mapping model row
constexpr int kProfileDelay = 5000;  // ms the first profile of a pair waits for the second
// Column count shared by .Scanner.Profile.Stats and .MappedProfile.Stats, which keeps both
// statistics tags at the same length.
constexpr int kStatistics = 13;

} // namespace

// Holds only static functions; the state they work on lives in the CdControlInstance passed to
// each of them, so one set of handlers serves several instances. Scanner is declared but not
// defined, since it only selects this specialization.
template <>
struct TagGroup<Scanner>
{
    // The moisture systems (types 0 to 3) measure in percent and need other limits.
    static bool Moisture(const CdControlInstance &cd) { return cd.m_actuatorType >= 0 && cd.m_actuatorType <= 3; }
    // Type 10 changes nothing but the fallbacks of the two sheet width limits: 0.95 and 0.45 of
    // the actuator width instead of 1.0 and 0.8.
    static bool Diebolts(const CdControlInstance &cd) { return cd.m_actuatorType == 10; }

    // Gives the tag's range with another replacement value. The table can hold just one fallback
    // per tag, while some tags need one that depends on the actuator type of the instance.
    static TagRange WithFallback(const TagUpdate &u, double fallback)
    {
        // A copy, so that the minimum and maximum of the table entry carry over and the entry
        // itself, which other instances use too, stays as it is.
        TagRange range = u.spec.valueRange;
        range.fallback = fallback;
        return range;
    }

    // Runs when one of the three limit tags is created and puts into the engine the same number
    // that the tag's initialFrom gives the tag. Without it, a moisture system would show 20 as its
    // maximum while the member still held its earlier value.
    static void PresetMoistureLimits(CdControlInstance &cd, const TagUpdate &u)
    {
        // For the other types there is nothing to align: their tags take the initial value from
        // the member itself.
        if (!Moisture(cd))
            return;
        // As a QByteArray the suffix is compared by content. Whatever is neither Maximum nor
        // Minimum ends in the last branch and sets the 2-sigma limit, so hooking this function to
        // a further tag needs a branch of its own.
        const QByteArray suffix(u.spec.suffix);
        if (suffix == ".Scanner.Profile.Maximum")
            cd.m_scannerProfileMaximum = 20.0;
        else if (suffix == ".Scanner.Profile.Minimum")
            cd.m_scannerProfileMinimum = 2.0;
        else
            cd.m_scannerProfileMax2Sigma = 100.0;
    }

    // Stores the watchdog period in seconds and applies it to a watchdog that is already running.
    // A period of 1e-6 or less counts as 0 and stops the timer; ProfileAccepted uses the same
    // threshold, so it does not start it again either.
    static void UpdateScannerProfileTimeout(CdControlInstance &cd, const TagUpdate &u)
    {
        // The timer code below runs whatever TakeScalar decides, so an update of another shape has
        // to leave here, or it would restart a running watchdog.
        if (!u.oneValueAtStart())
            return;
        cd.TakeScalar(u, cd.m_scannerProfileTimeout);
        // A new period never starts a stopped watchdog: the next accepted profile does.
        if (cd.m_scannerProfileTimeout > 1e-6 && cd.m_scannerProfileTimeoutTimer.isActive())
            cd.StartTimer(cd.m_scannerProfileTimeoutTimer, cd.m_scannerProfileTimeout);
        else
            cd.m_scannerProfileTimeoutTimer.stop();
    }
    // The table's fallback of 1000 suits only the non-moisture types, hence the override for types
    // 0 to 3. The same pairs of numbers stand in PresetMoistureLimits and in the initialFrom of
    // the table; a change to one of them has to be made in all three places. This holds for the
    // next two handlers as well.
    static void UpdateScannerProfileMaximum(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_scannerProfileMaximum, WithFallback(u, Moisture(cd) ? 20.0 : 1000.0));
    }
    static void UpdateScannerProfileMinimum(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_scannerProfileMinimum, WithFallback(u, Moisture(cd) ? 2.0 : 10.0));
    }
    static void UpdateScannerProfileMax2Sigma(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_scannerProfileMax2Sigma, WithFallback(u, Moisture(cd) ? 100.0 : 25.0));
    }
    static void UpdateScannerProfileMinWidth(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_scannerProfileMinWidth);
    }
    static void UpdateScannerProfileEdgeLimit(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_scannerProfileEdgeLimit);
    }

    // The raw tags follow their source from the offset on; a negative offset moves the
    // source's first value to databox -offset.
    static void SetRawWindow(CdControlInstance &cd, jvl::BridgePublication *tag)
    {
        // With 400 databoxes and an offset of 10, the tag reads 400 values from source index 10
        // on. With an offset of -10 it reads 390 values from index 0, meant for databoxes 10 to
        // 399.
        const int offset = cd.m_scannerProfileOffset;
        tag->setSubscriptionIndex(qMax(offset, 0));
        // The count shrinks by the size of a negative offset, so that the shifted values end at
        // the last databox. It cannot fall below 0 as long as the offset is not below minus the
        // databox count, which is the lower bound UpdateScannerProfileOffset sets.
        tag->setSubscriptionCount(cd.m_nbrDataboxes + qMin(offset, 0));
    }
    // Gives a raw tag its window when it is created, from the offset held at that time. It is
    // needed because an offset taken earlier could not reach a tag that did not exist yet.
    static void SetRawWindowAtCreation(CdControlInstance &cd, const TagUpdate &u)
    {
        SetRawWindow(cd, u.tag);
    }
    // Takes a new offset and moves the windows of the raw tags that already exist. The values and
    // flags of both profiles share this one offset.
    static void UpdateScannerProfileOffset(CdControlInstance &cd, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        TagRange range = u.spec.valueRange;
        // Replaces the fixed -5000 of the table. With 400 databoxes the smallest offset is -400,
        // which leaves a window of no values.
        range.minimum = -cd.m_nbrDataboxes;
        cd.TakeScalar(u, cd.m_scannerProfileOffset, range);
        // Until both raw arrays exist the offset is just stored; SetRawWindowAtCreation applies it
        // when they are created.
        if (!cd.Tag(QStringLiteral(".Scanner.Profile.RawArray")) || !cd.Tag(QStringLiteral(".Scanner.Profile2.RawArray")))
            return;
        // All four windows must move together, or a flag would describe another databox than the
        // value at the same index.
        for (const char *suffix : {".Scanner.Profile.RawArray", ".Scanner.Profile2.RawArray",
                                   ".Scanner.Profile.RawFlags", ".Scanner.Profile2.RawFlags"}) {
            // Only the two arrays were tested above, so a flags tag may still be absent and is
            // then passed over.
            if (jvl::BridgePublication *tag = cd.Tag(QLatin1String(suffix)))
                SetRawWindow(cd, tag);
        }
    }

    static void UpdateScannerProfileReversed(CdControlInstance &cd, const TagUpdate &u)
    {
        TakeSwitch(u, cd.m_scannerProfileReversed);
    }
    static void UpdateScannerProfileFillHoles(CdControlInstance &cd, const TagUpdate &u)
    {
        TakeSwitch(u, cd.m_scannerProfileFillHoles);
    }
    static void UpdateScannerProfileIgnoreEdges(CdControlInstance &cd, const TagUpdate &u)
    {
        TakeSwitch(u, cd.m_scannerProfileIgnoreEdges);
    }
    static void UpdateScannerProfileAutoCenter(CdControlInstance &cd, const TagUpdate &u)
    {
        TakeSwitch(u, cd.m_scannerProfileAutoCenter);
    }

    // Percent on the tag, a fraction in the engine. A refused write is undone only when
    // the kept weight is itself out of range.
    static void UpdateScannerProfileMixing(CdControlInstance &cd, const TagUpdate &u)
    {
        // The common scalar steps are not used here, because tag and member have different scales:
        // the checks and the replacement are done in this handler, and the table entry has no
        // range.
        if (!u.oneValueAtStart())
            return;
        double percent = 0.0;
        const bool ok = FiniteDouble(u.values.at(0), percent);
        const double weight = percent * 0.01;
        // A written 30 becomes 0.3. At 0 only the first profile counts and at 1 only the second;
        // both ends are allowed and are what OnlyProfile1 and OnlyProfile2 look for.
        if (ok && weight >= 0.0 && weight <= 1.0) {
            cd.m_scannerProfileMixing = weight;
        } else if (cd.m_scannerProfileMixing < 0.0 || cd.m_scannerProfileMixing > 1.0) {
            // Reached by a refused write while the held weight is unusable too; member and tag
            // then both return to 0, which means the first profile alone.
            cd.m_scannerProfileMixing = 0.0;
            jvl::UpdateValue(u.tag, 0.0, 0);
        }
    }
    // The mode is read anew with each raw array, so a change works from the next arrival on. Mode
    // 0 calculates from the first profile and turns the second away, mode 1 waits for the pair
    // unless the mixing has settled on one profile, and mode 2 also waits for the pair at a mixing
    // of 0.
    static void UpdateScannerProfileMode(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_scannerProfileMode);
    }

    static void UpdateScannerSheetWidthTracking(CdControlInstance &cd, const TagUpdate &u)
    {
        // The steps after TakeScalar publish, recalculate and write to the grade model even if the
        // value was refused, so an update of another shape must not get that far.
        if (!u.oneValueAtStart())
            return;
        // Checked as an unsigned number, so that a negative one fails the range.
        quint32 mode = quint32(qMax(cd.m_scannerSheetWidthTracking, 0));
        // As an unsigned number -1 would be 4294967295, far above the maximum of 5. After a
        // refusal, mode still holds the number it was given above, so the next line stores the old
        // mode again.
        cd.TakeScalar(u, mode);
        cd.m_scannerSheetWidthTracking = int(mode);
        // The table entry asks for Refusal::Keep, so the handler itself puts the mode in force
        // back on the tag, as a signed number.
        jvl::UpdateValue(u.tag, cd.m_scannerSheetWidthTracking, 0);
        // The new mode is already stored at this point; the calculation takes no argument and can
        // see it only in the instance. Mode 0 means no tracking and leaves the mapping as it is.
        if (cd.m_scannerSheetWidthTracking != 0)
            cd.CalculateShrinkageMapping();
        // Keeps the mapping model's current row in step with the tag. It is written for mode 0 as
        // well, or the row would go on holding a tracking mode that has been switched off.
        TagGroup<GradeModels>::WriteCurrentRow(cd, GradeModel::Mapping,
                                               {{kTrackingColumn, cd.m_scannerSheetWidthTracking}});
    }

    // Both limits lie within 0.3 to 1 times the actuator width, each on its own.
    static TagRange SheetWidthRange(const CdControlInstance &cd, double fallbackFactor)
    {
        // Worked out at each write, since it depends on the actuators of the instance, and
        // therefore absent from the table. For a total width of 5000 the limits may lie from 1500
        // to 5000. The maximum falls back to 5000, or 4750 for type 10, and the minimum to 4000,
        // or 2250 for type 10.
        const double total = cd.CalculateActuatorTotalWidth();
        return TagRange{0.3 * total, total, total * fallbackFactor, Refusal::KeepAndRepublish};
    }
    static void UpdateScannerSheetWidthMaximum(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_scannerSheetWidthMaximum, SheetWidthRange(cd, Diebolts(cd) ? 0.95 : 1.0));
    }
    static void UpdateScannerSheetWidthMinimum(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.TakeScalar(u, cd.m_scannerSheetWidthMinimum, SheetWidthRange(cd, Diebolts(cd) ? 0.45 : 0.8));
    }

    // The small tolerance lets a weight that is not quite 0 after the conversion from percent
    // still count as 0. At a weight such as 0.3 neither this test nor the next one holds, and both
    // profiles are needed.
    static bool OnlyProfile1(const CdControlInstance &cd) { return cd.m_scannerProfileMixing <= 1e-6; }
    // Matches from 99.9999 percent on, again to allow for rounding.
    static bool OnlyProfile2(const CdControlInstance &cd) { return cd.m_scannerProfileMixing >= 0.999999; }

    // Starts the wait for the partner profile. Both callers get here only with the timer idle:
    // QTimer::start on a running timer would begin the wait anew.
    static void StartProfileDelay(CdControlInstance &cd)
    {
        cd.m_scannerProfileDelayTimer.start(jvl::ScaledInterval(kProfileDelay));
    }

    // An accepted raw profile ends a sheet break, the pending one reported by the QCS
    // included: a break reported later must count as a change again.
    static void ProfileAccepted(CdControlInstance &cd, const char *firstAfterBreak)
    {
        // The flags are cleared before the tag is written, so that whatever runs inside the tag
        // update already finds the break ended.
        cd.m_machineSheetBreak = false;
        cd.m_machineSheetBreakPending = false;
        // Either profile restarts the watchdog once it is accepted. In mode 0 the second one is
        // turned away before this point and does not keep the watchdog alive. A timeout of 0
        // leaves the timer alone.
        if (cd.m_scannerProfileTimeout > 1e-6)
            cd.StartTimer(cd.m_scannerProfileTimeoutTimer, cd.m_scannerProfileTimeout);
        // The result of the update decides about the log entry, because the text speaks of the
        // first profile after a break and must not follow each later one.
        if (jvl::UpdateValue(cd.Tag(QStringLiteral(".Machine.SheetBreak")), false, 0) > 0)
            cd.AddLogEntry(QLatin1String(firstAfterBreak));
    }

    // Checks a new first profile and decides whether to calculate now, leave it to the second
    // profile, or wait for it. UpdateScannerProfile2RawArray is the counterpart, and the two must
    // agree on who calculates in each combination of mode and mixing.
    static void UpdateScannerProfileRawArray(CdControlInstance &cd, const TagUpdate &u)
    {
        QTimer &delay = cd.m_scannerProfileDelayTimer;
        if (!cd.CheckScannerProfileRawArray(u.values, u.index)) {
            // A refused profile also ends a wait its partner has begun, so the next accepted
            // profile starts a new pair. ProfileAccepted is not reached: a sheet break stays on
            // and the watchdog runs on towards its timeout.
            delay.stop();
            return;
        }
        ProfileAccepted(cd, "^^^ first valid scanner profile array after sheet break ^^^");
        const int mode = cd.m_scannerProfileMode;
        // Nothing to wait for: mode 0 knows only this profile, and in mode 1 a weight of 0 gives
        // the second one no share. Mode 2 is left out on purpose of this shortcut, even at a
        // weight of 0.
        if (mode == 0 || (mode == 1 && OnlyProfile1(cd))) {
            cd.CalculateScannerProfile();
            // Ends a wait that may still be running from before a change of mode or mixing.
            delay.stop();
        } else if (OnlyProfile2(cd)) {
            // At a weight of 1 the second profile's handler does the calculation; this profile has
            // only ended a break and fed the watchdog.
            delay.stop();
        } else if (delay.isActive()) {
            // A running timer stands for a partner that is already there. In mode 1 with a weight
            // of 0.3, the first array starts the timer, and the second, arriving within the delay,
            // stops it and calculates, so the pair gives one calculation and not two.
            delay.stop();
            cd.CalculateScannerProfile();
        } else {
            StartProfileDelay(cd);
        }
    }

    static void UpdateScannerProfile2RawArray(CdControlInstance &cd, const TagUpdate &u)
    {
        QTimer &delay = cd.m_scannerProfileDelayTimer;
        const int mode = cd.m_scannerProfileMode;
        // In mode 0 the check is not even called, as || stops at the first true operand, and the
        // array has no effect beyond ending a wait.
        if (mode == 0 || !cd.CheckScannerProfile2RawArray(u.values, u.index)) {
            delay.stop();
            return;
        }
        ProfileAccepted(cd, "^^^ first valid scanner profile #2 array after sheet break ^^^");
        // Holds for modes 1 and 2 alike: with the full weight on this profile there is no partner
        // to wait for, and the first profile's handler leaves the calculation to this one.
        if (OnlyProfile2(cd)) {
            cd.CalculateScannerProfile();
        } else if (mode == 2 || !OnlyProfile1(cd)) {
            // The pairing works as in the first handler, whichever profile comes first. Mode 1
            // with a weight of 0 does not get here, because the first profile's handler has
            // calculated by itself.
            if (!delay.isActive()) {
                StartProfileDelay(cd);
            } else {
                delay.stop();
                cd.CalculateScannerProfile();
            }
        }
    }

    // Flags of databoxes: a value received at index i belongs to databox i - offset for a
    // negative offset. A window that does not fit is dropped whole.
    static void TakeFlags(CdControlInstance &cd, const TagUpdate &u, IntArray &flags)
    {
        if (u.values.isEmpty())
            return;
        // For a positive offset the shift is 0, since the subscription already begins at the
        // offset. For an offset of -10, the value at index 0 goes to element 10.
        const int first = u.index + qMax(0, -cd.m_scannerProfileOffset);
        // The target array is not resized here, so this test is what keeps the writes below inside
        // it. With 400 flags, an offset of -10 and index 0, up to 390 values fit; 391 would end
        // one past the array and are all dropped.
        if (cd.m_nbrDataboxes <= 0 || first + u.values.size() > flags.size())
            return;
        for (int k = 0; k < u.values.size(); ++k) {
            bool ok = false;
            // A value that does not convert leaves the earlier flag of its databox in place, while
            // the rest of the window is still taken.
            const int flag = IntValue(u.values.at(k), &ok);
            if (ok)
                flags[first + k] = flag;
        }
    }
    // Flags are stored without starting a calculation; only the raw arrays do that. The same goes
    // for the validity values further down.
    static void UpdateScannerProfileRawFlags(CdControlInstance &cd, const TagUpdate &u)
    {
        TakeFlags(cd, u, cd.m_scannerProfileRawFlags);
    }
    static void UpdateScannerProfile2RawFlags(CdControlInstance &cd, const TagUpdate &u)
    {
        TakeFlags(cd, u, cd.m_scannerProfile2RawFlags);
    }

    // Takes whatever integer is written, without a range, and keeps the held number when the value
    // does not convert.
    static void TakeValidity(const TagUpdate &u, int &validity)
    {
        if (!u.oneValueAtStart())
            return;
        bool ok = false;
        const int value = IntValue(u.values.at(0), &ok);
        if (ok)
            validity = value;
    }
    static void UpdateScannerProfileValidity(CdControlInstance &cd, const TagUpdate &u)
    {
        TakeValidity(u, cd.m_scannerProfileValidity);
    }
    static void UpdateScannerProfile2Validity(CdControlInstance &cd, const TagUpdate &u)
    {
        TakeValidity(u, cd.m_scannerProfile2Validity);
    }

    // A width outside the limits stays on the tag but never reaches the engine.
    static void UpdateScannerSheetWidth(CdControlInstance &cd, const TagUpdate &u)
    {
        if (!u.oneValueAtStart())
            return;
        double width = 0.0;
        const bool ok = FiniteDouble(u.values.at(0), width);
        // Both limits themselves are accepted. With limits of 4000 and 5000, a width of 3900
        // leaves the last accepted one in force, which at first is the middle value set by
        // PublishMidSheetWidth.
        if (ok && width >= cd.m_scannerSheetWidthMinimum && width <= cd.m_scannerSheetWidthMaximum)
            cd.m_scannerSheetWidth = width;
    }

    // The position is shown only; the update line is all the instance does with it.
    static void UpdateScannerPosition(CdControlInstance &, const TagUpdate &) {}

    // Every start begins with the mid-range sheet width, whatever was received before.
    static QVariant MidSheetWidth(const CdControlInstance &cd)
    {
        // Limits of 4000 and 5000 give 4500. The table also uses this function for the tag's
        // initial value, so both starting values follow one rule.
        return (cd.m_scannerSheetWidthMaximum + cd.m_scannerSheetWidthMinimum) / 2.0;
    }
    // Runs once the tag is created and sets the member before publishing, so that engine and tag
    // start with the same width. The middle is taken from the limits held at that moment, so those
    // should be in place by then.
    static void PublishMidSheetWidth(CdControlInstance &cd, const TagUpdate &u)
    {
        cd.m_scannerSheetWidth = MidSheetWidth(cd).toDouble();
        u.tag->Update(QVariant(cd.m_scannerSheetWidth), 0, QStringLiteral("publisher"));
    }

    static TagTable Setup();
    static TagTable ScannerProfile();
    static TagTable MappedProfile();
};

// Two kinds of entry lack a range because their handlers do the checking: the mixing, which is
// tested as a fraction, and the sheet width limits, whose bounds come from SheetWidthRange. The
// moisture-dependent limits need initialFrom and created together, one for the tag and the other
// for the member.
TagTable TagGroup<Scanner>::Setup()
{
    using G = TagGroup<Scanner>;
    // Built once, on the first call, and then used for all instances. An entry must therefore hold
    // nothing that belongs to one instance; such values come in through the functions, which
    // receive the instance as an argument.
    static const TagSpec specs[] = {
        TagSpec(".Scanner.Profile.Timeout", TagKind::StoredConfiguration, QMetaType::Double, 120.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: scanner profile timeout for sheet break detection, 0 disables [s]"))
            .range(0, 600, 120.0)
            .handler(&G::UpdateScannerProfileTimeout),
        TagSpec(".Scanner.Profile.Maximum", TagKind::StoredConfiguration, QMetaType::Double, 1000.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: maximum scanner profile average and individual profile values [EU]"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(Moisture(cd) ? 20.0 : cd.m_scannerProfileMaximum); })
            .created(&G::PresetMoistureLimits)
            .range(0, 10000, 1000.0)
            .handler(&G::UpdateScannerProfileMaximum),
        TagSpec(".Scanner.Profile.Minimum", TagKind::StoredConfiguration, QMetaType::Double, 10.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: minimum scanner profile average and individual profile values [EU]"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(Moisture(cd) ? 2.0 : cd.m_scannerProfileMinimum); })
            .created(&G::PresetMoistureLimits)
            .range(0, 10000, 10.0)
            .handler(&G::UpdateScannerProfileMinimum),
        TagSpec(".Scanner.Profile.Max2Sigma", TagKind::StoredConfiguration, QMetaType::Double, 25.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: maximum acceptable relative 2-sigma value for scanner profile [%]"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(Moisture(cd) ? 100.0 : cd.m_scannerProfileMax2Sigma); })
            .created(&G::PresetMoistureLimits)
            .range(0, 100, 25.0)
            .handler(&G::UpdateScannerProfileMax2Sigma),
        TagSpec(".Scanner.Profile.MinWidth", TagKind::StoredConfiguration, QMetaType::Double, 50.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: minimum acceptable width of scanner profile in percent of total [%]"))
            .range(0, 100, 50.0)
            .handler(&G::UpdateScannerProfileMinWidth),
        TagSpec(".Scanner.Profile.EdgeLimit", TagKind::StoredConfiguration, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: edge limit for automatic detection of scanner edges out of the raw data"))
            .range(0, 100, 0.0)
            .handler(&G::UpdateScannerProfileEdgeLimit),
        // The lower bound follows the databox count.
        TagSpec(".Scanner.Profile.Offset", TagKind::StoredConfiguration, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: scanner profile offset in databoxes, default 0"))
            .range(-5000, 10000, 0)
            .handler(&G::UpdateScannerProfileOffset, TagSignal::EveryUpdate),
        TagSpec(".Scanner.Profile.Reversed", TagKind::StoredConfiguration, QMetaType::Bool, false,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: reverse orientation of scanner profile [false]"))
            .handler(&G::UpdateScannerProfileReversed),
        TagSpec(".Scanner.Profile.FillHoles", TagKind::StoredConfiguration, QMetaType::Bool, false,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: fill holes of scanner profile with profile average [false]"))
            .handler(&G::UpdateScannerProfileFillHoles),
        TagSpec(".Scanner.Profile.IgnoreEdges", TagKind::StoredConfiguration, QMetaType::Bool, false,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: ignore edges of scanner profile in case of unlaminated product edges [false]"))
            .handler(&G::UpdateScannerProfileIgnoreEdges),
        TagSpec(".Scanner.Profile.AutoCenter", TagKind::StoredConfiguration, QMetaType::Bool, false,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: auto-centering of scanner profile by automatic calculation of scanner profile offset [false]"))
            .handler(&G::UpdateScannerProfileAutoCenter, TagSignal::EveryUpdate),
        TagSpec(".Scanner.Profile.Mixing", TagKind::StoredConfiguration, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: mixing with continuous weighting of scanner profile #1 and #2, 0 [%] means just profile #1, 100 [%] means just profile #2"))
            .handler(&G::UpdateScannerProfileMixing),
        TagSpec(".Scanner.Profile.Mode", TagKind::StoredConfiguration, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: scanner profile mode for CD control, 0 = single profile mode, 1 = plain profiles mode, 2 = moisture profile mode"))
            .range(0, 2, 0)
            .handler(&G::UpdateScannerProfileMode),
        TagSpec(".Scanner.SheetWidth.Tracking", TagKind::StoredConfiguration, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: scanner sheet width automatic tracking, 0: no tracking, 1: edge width, 2: edge height, 3: edge ratio, 4: edge position"))
            .range(0, 5, 0u, Refusal::Keep)
            .handler(&G::UpdateScannerSheetWidthTracking, TagSignal::EveryUpdate),
        TagSpec(".Scanner.SheetWidth.Maximum", TagKind::StoredConfiguration, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: maximum scanner sheet width limit [mm,EU]"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_scannerSheetWidthMaximum); })
            .handler(&G::UpdateScannerSheetWidthMaximum),
        TagSpec(".Scanner.SheetWidth.Minimum", TagKind::StoredConfiguration, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control setup data: minimum scanner sheet width limit [mm,EU]"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_scannerSheetWidthMinimum); })
            .handler(&G::UpdateScannerSheetWidthMinimum),
    };
    return MakeTagTable(specs);
}

// Inputs carry a handler; the statistics, array, history and adjusted tags have none, because they
// are results. Each raw array and raw flags tag needs the window hook, so that values and flags
// cover the same databoxes. The raw arrays ask for TagSignal::EveryUpdate because an arrival feeds
// the watchdog and the pairing, whatever its values are.
TagTable TagGroup<Scanner>::ScannerProfile()
{
    using G = TagGroup<Scanner>;
    static const TagSpec specs[] = {
        TagSpec(".Scanner.Position", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: scanner position telling where the scanner is actually scanning"))
            .handler(&G::UpdateScannerPosition, TagSignal::WriteRequest, 2),
        TagSpec(".Scanner.SheetWidth", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: actual sheet width measured by the scanner [mm,EU]"))
            .initialFrom(&G::MidSheetWidth)
            .handler(&G::UpdateScannerSheetWidth, TagSignal::EveryUpdate, 2)
            .created(&G::PublishMidSheetWidth),
        TagSpec(".Scanner.Profile.RawArray", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: scanner profile raw array holding the raw scanner measurement values of the appropriate sensor across the web"))
            .columns(1, TagUnit::Databoxes)
            .created(&G::SetRawWindowAtCreation)
            .handler(&G::UpdateScannerProfileRawArray, TagSignal::EveryUpdate, 2),
        TagSpec(".Scanner.Profile.RawFlags", TagKind::Volatile, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: scanner profile raw flags holding the information about validity of individual databoxes of the appropriate sensor across the web, 0 = valid"))
            .columns(1, TagUnit::Databoxes)
            .created(&G::SetRawWindowAtCreation)
            .handler(&G::UpdateScannerProfileRawFlags, TagSignal::WriteRequest, 2),
        TagSpec(".Scanner.Profile.Validity", TagKind::Volatile, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: scanner profile validity information telling the scanner (raw) profile data is valid and usable, 0 = valid"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_scannerProfileValidity); })
            .handler(&G::UpdateScannerProfileValidity, TagSignal::WriteRequest, 2),
        TagSpec(".Scanner.Profile2.RawArray", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: scanner profile #2 raw array holding the raw scanner measurement values of the appropriate sensor across the web"))
            .columns(1, TagUnit::Databoxes)
            .created(&G::SetRawWindowAtCreation)
            .handler(&G::UpdateScannerProfile2RawArray, TagSignal::EveryUpdate, 2),
        TagSpec(".Scanner.Profile2.RawFlags", TagKind::Volatile, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: scanner profile #2 raw flags holding the information about validity of individual databoxes of the appropriate sensor across the web, 0 = valid"))
            .columns(1, TagUnit::Databoxes)
            .created(&G::SetRawWindowAtCreation)
            .handler(&G::UpdateScannerProfile2RawFlags, TagSignal::WriteRequest, 2),
        TagSpec(".Scanner.Profile2.Validity", TagKind::Volatile, QMetaType::Int, 0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: scanner profile #2 validity information telling the scanner (raw) profile data is valid and usable, 0 = valid"))
            .initialFrom([](const CdControlInstance &cd) { return QVariant(cd.m_scannerProfile2Validity); })
            .handler(&G::UpdateScannerProfile2Validity, TagSignal::WriteRequest, 2),
        TagSpec(".Scanner.Profile.Stats", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: statistical information of scanner profile array holding the scanner measurement values of the appropriate sensor across the web"))
            .columns(kStatistics),
        TagSpec(".Scanner.Profile.Array", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: scanner profile array holding the scanner measurement values of the appropriate sensor across the web"))
            .columns(1, TagUnit::Databoxes),
        TagSpec(".Scanner.Profile.History", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: scanner profile history holding the history of scanner measurement values of the appropriate sensor across the web"))
            .columns(1, TagUnit::Databoxes),
        TagSpec(".Scanner.Profile.Adjusted", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: adjusted scanner profile array holding the scanner measurement values minus the target profile of the appropriate sensor across the web"))
            .columns(1, TagUnit::Databoxes),
    };
    return MakeTagTable(specs);
}

// Results only, hence no handlers. The arrays have one column per zone, whereas the scanner's own
// arrays have one per databox.
TagTable TagGroup<Scanner>::MappedProfile()
{
    static const TagSpec specs[] = {
        TagSpec(".MappedProfile.Stats", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: statistical information of mapped profile array holding the mapped (and filtered..) values of the appropriate sensor across the web"))
            .columns(kStatistics),
        TagSpec(".MappedProfile.Array", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: mapped profile array holding the mapped (and filtered..) values of the appropriate sensor across the web"))
            .columns(1, TagUnit::Zones),
        TagSpec(".MappedProfile.History", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: mapped profile history holding the history of the mapped (and filtered..) values of the appropriate sensor across the web"))
            .columns(1, TagUnit::Zones),
        TagSpec(".MappedProfile.Adjusted", TagKind::Volatile, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: adjusted mapped profile array holding the mapped (and filtered..) values minus the target profile of the appropriate sensor across the web"))
            .columns(1, TagUnit::Zones),
    };
    return MakeTagTable(specs);
}

// Scanner lies in an unnamed namespace, so other source files cannot name its TagGroup; this
// function and the two after it are their way to the tables.
TagTable ScannerSetupTags()
{
    return TagGroup<Scanner>::Setup();
}

// Creating these tags reads the profile offset and the sheet width limits, which the setup tags
// supply. A later offset still reaches the raw windows through its handler, but the limit handlers
// do not work out the starting width again.
TagTable ScannerProfileTags()
{
    return TagGroup<Scanner>::ScannerProfile();
}

TagTable MappedProfileTags()
{
    return TagGroup<Scanner>::MappedProfile();
}

} // namespace cdcontrol
