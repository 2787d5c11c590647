// The profile statistics tags of a CD control instance: the two-dimensional statistics of
// the scanner and the mapped profile over the current reel, their reel histories with the
// reel time stamps, and the command that clears the histories. The statistics objects
// compute; the slots here publish what they report.
#include "cdcontrolinstance.h"
#include "taggroups.h"

#include <arraypublication.h>

#include <jorvlib/bridgepublication.h>
#include <jorvlib/changedvalues.h>

#include <QtCore/QDateTime>
#include <QtCore/QDebug>
#include <QtCore/QStringList>

namespace cdcontrol {

namespace {
// Declared but not defined here, since it only selects the TagGroup specialisation below. The
// unnamed namespace keeps that specialisation local to this file.
struct Statistics;

constexpr int kStatistics2D = 20;    // values of one row
constexpr int kHistoryRows = 100;    // reels kept, newest first

// A default QDateTime is not valid, but the variant still carries the QDateTime type, so an unused
// reel slot can be told from every real stamp without changing the tag's value type.
QVariant InvalidTime()
{
    return QVariant(QDateTime());
}
}  // namespace

// The instance's slots at the bottom call the static helpers here, and the tables attach the
// handler. As a TagGroup it is a friend of the instance, which is how it reaches the verbose level
// and the tags.
template <>
struct TagGroup<Statistics>
{
    // "ReelNo.: 5 Count: 12 ... RES2sig: 0.3" at verbose level 2 and above.
    static void LogStatistics(const CdControlInstance &cd, const JorvVArray &s)
    {
        if (cd.m_verboseLevel < 2)
            return;
        // Label i names value i of the row, so the order here must follow the order in which the
        // statistics report. There are 16 labels for a row of 20, so values 16 to 19 do not appear
        // in the log.
        static const char *const labels[] = {"ReelNo.:", "Count:", "OnAuto:", "CDmax:", "CDavrg:", "CDmin:",
                                             "CD2sig:", "MDmax:", "MDavrg:", "MDmin:", "MD2sig:", "TOTmax:",
                                             "TOTavrg:", "TOTmin:", "TOT2sig:", "RES2sig:"};
        QStringList words;
        for (int i = 0; i < int(sizeof(labels) / sizeof(labels[0])); ++i)
            words << QLatin1String(labels[i]) << QString::number(s.value(i).toDouble());
        qCDebug(lcCdControl).noquote() << cd.LogPrefix() << words.join(QLatin1Char(' '));
    }

    // The reel's row in front of the newest 99 rows of the history.
    static void PrependRow(jvl::BridgePublication *history, const JorvVArray &s)
    {
        if (!history)
            return;
        JorvVArray kept;
        // Asks for 99 * 20 = 1980 values from index 0. The row at 1980 to 1999, the oldest of a
        // full history, is not read and so falls out.
        history->RequestData(kept, 0, (kHistoryRows - 1) * kStatistics2D);
        JorvVArray rows(kStatistics2D);
        // Copied value by value to force the width: a shorter report is filled up with 0.0 and a
        // longer one is cut at 20. Any other width would shift every older row out of its columns.
        for (int i = 0; i < kStatistics2D; ++i)
            rows[i] = s.value(i, 0.0);
        // With a full history this gives 20 + 1980 = 2000 values, exactly the 100 rows of the tag.
        rows.append(kept.constData(), kept.size());
        jvl::UpdateChangedValues(history, rows, 0, 0);
    }

    // Shifts the stamps by one slot as PrependRow shifts the rows by one, so slot k dates row k as
    // long as both are called once per reel.
    static void PrependReelTime(jvl::BridgePublication *times)
    {
        if (!times)
            return;
        JorvVArray kept;
        // Keeps 99 stamps, which with the new one make 100, one for each history row.
        times->RequestData(kept, 0, kHistoryRows - 1);
        JorvVArray stamps;
        stamps.append(QVariant(QDateTime::currentDateTime()));
        stamps.append(kept.constData(), kept.size());
        jvl::UpdateChangedValues(times, stamps, 0, 0);
    }

    // Writes over the current scan's row from index 0; nothing is kept of the scan before.
    static void PublishScan(CdControlInstance &cd, const char *suffix, const JorvVArray &s)
    {
        LogStatistics(cd, s);
        jvl::UpdateChangedValues(cd.Tag(QLatin1String(suffix)), s, 0, 0);
    }

    static void UpdateCdControlStatisticsHistoryClear(CdControlInstance &cd, const TagUpdate &u)
    {
        // The command is a single value at index 0; any other shape is ignored.
        if (u.index != 0 || u.values.size() != 1)
            return;
        QVariant value = u.values.at(0);
        // convert() changes the variant in place, hence the copy, and fails for a value that
        // cannot become a bool. Writing false passes the conversion but clears nothing.
        if (value.convert(QMetaType::Bool) && value.toBool())
            cd.ClearReelStatisticsHistory();
    }

    static TagTable Scanner();
    static TagTable Mapped();
    static TagTable Reel();
};

void CdControlInstance::UpdateScannerProfileScan2DStatistics(const JorvVArray &statistics)
{
    TagGroup<Statistics>::PublishScan(*this, ".Scanner.Profile.Stats2D", statistics);
}

// Of the two scan slots only this one sets the scan time, so the stamp tells when the mapped row
// was published, not when the scanner row was.
void CdControlInstance::UpdateMappedProfileScan2DStatistics(const JorvVArray &statistics)
{
    TagGroup<Statistics>::PublishScan(*this, ".MappedProfile.Stats2D", statistics);
    jvl::UpdateValue(Tag(QStringLiteral(".CdControl.Statistics.Scan.Time")),
                     QDateTime::currentDateTime(), 0);
}

void CdControlInstance::UpdateScannerProfileReel2DStatistics(const JorvVArray &statistics)
{
    TagGroup<Statistics>::LogStatistics(*this, statistics);
    TagGroup<Statistics>::PrependRow(Tag(QStringLiteral(".Scanner.Profile.History2D")), statistics);
}

// The reel time is pushed here and not in the scanner's slot. If both did it, a reel reported by
// both would take two stamps and the times would run ahead of the rows.
void CdControlInstance::UpdateMappedProfileReel2DStatistics(const JorvVArray &statistics)
{
    TagGroup<Statistics>::LogStatistics(*this, statistics);
    TagGroup<Statistics>::PrependRow(Tag(QStringLiteral(".MappedProfile.History2D")), statistics);
    TagGroup<Statistics>::PrependReelTime(Tag(QStringLiteral(".CdControl.Statistics.Reel.Time")));
}

void CdControlInstance::UpdateReelNumber2DStatistics(qulonglong reelNumber)
{
    if (reelNumber == 0)
        return;
    // A reel number that follows another tag is that tag's to give.
    jvl::BridgePublication *number = Tag(QStringLiteral(".Machine.ReelNumber"));
    // Member and tag are set together. When the tag is absent or follows another tag, both are
    // left alone, yet the markers below are still written.
    if (number && !number->getSubscription()) {
        m_machineReelNumber = reelNumber;
        jvl::UpdateValue(number, QVariant::fromValue(quint64(reelNumber)), 0);
    }
    // One marker row in each history.
    const JorvVArray marker(1);
    UpdateChangesActuatorStatusHistory(marker, 0, 1);
    UpdateChangesActuatorModeHistory(marker, 0, 1);
    UpdateChangesActuatorFeedbackHistory(marker, 0, 1);
    UpdateChangesMappedProfileHistory(marker, 0, 1);
    UpdateChangesScannerProfileHistory(marker, 0, 1);
}

// Overwrites both histories and the reel times in full, so that no stamp stays behind without its
// row. The current scan rows and the scan time are not touched.
void CdControlInstance::ClearReelStatisticsHistory()
{
    JorvVArray zeros;
    // 100 * 20 = 2000 zeros cover the whole history from index 0.
    jvl::FillArray(zeros, kHistoryRows * kStatistics2D, 0.0);
    jvl::UpdateChangedValues(Tag(QStringLiteral(".MappedProfile.History2D")), zeros, 0, 0);
    jvl::UpdateChangedValues(Tag(QStringLiteral(".Scanner.Profile.History2D")), zeros, 0, 0);
    JorvVArray times;
    jvl::FillArray(times, kHistoryRows, InvalidTime());
    jvl::UpdateChangedValues(Tag(QStringLiteral(".CdControl.Statistics.Reel.Time")), times, 0, 0);
}

TagTable TagGroup<Statistics>::Scanner()
{
    // The suffixes are repeated as literals in the slots above, so a renamed tag must be renamed
    // there too. The shape of 20 columns by 100 rows is the one PrependRow and the clearing count
    // on.
    static const TagSpec specs[] = {
        TagSpec(".Scanner.Profile.Stats2D", TagKind::StoredResizable, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: scanner profile 2D statistics of the scanner measurement values of the appropriate sensor across the web"))
            .columns(kStatistics2D),
        TagSpec(".Scanner.Profile.History2D", TagKind::StoredResizable, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: scanner profile 2D statistics history of the scanner measurement values of the appropriate sensor across the web"))
            .columns(kStatistics2D)
            .rows(kHistoryRows),
    };
    return MakeTagTable(specs);
}

TagTable TagGroup<Statistics>::Mapped()
{
    static const TagSpec specs[] = {
        TagSpec(".MappedProfile.Stats2D", TagKind::StoredResizable, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: mapped profile 2D statistics of the mapped (and filtered..) values of the appropriate sensor across the web"))
            .columns(kStatistics2D),
        TagSpec(".MappedProfile.History2D", TagKind::StoredResizable, QMetaType::Double, 0.0,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: mapped profile 2D statistics history of the mapped (and filtered..) values of the appropriate sensor across the web"))
            .columns(kStatistics2D)
            .rows(kHistoryRows),
    };
    return MakeTagTable(specs);
}

TagTable TagGroup<Statistics>::Reel()
{
    using G = TagGroup<Statistics>;
    // Only the clear command has a handler; the two times are written by the slots. The reel times
    // have one column per history row, so their count must change together with kHistoryRows.
    static const TagSpec specs[] = {
        TagSpec(".CdControl.Statistics.History.Clear", TagKind::Volatile, QMetaType::Bool, false,
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: CD control statistics calculations - clear history"))
            .handler(&G::UpdateCdControlStatisticsHistoryClear),
        TagSpec(".CdControl.Statistics.Scan.Time", TagKind::StoredConfiguration, QMetaType::QDateTime,
                InvalidTime(),
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: CD control statistics calculations - scan time stamp")),
        TagSpec(".CdControl.Statistics.Reel.Time", TagKind::StoredResizable, QMetaType::QDateTime,
                InvalidTime(),
                QT_TRANSLATE_NOOP("cdcontrol::CdControl",
                                  "CD control actual data: CD control statistics calculations - reel time stamp"))
            .columns(kHistoryRows),
    };
    return MakeTagTable(specs);
}

// The group type is not visible outside this file, so these three functions are the way to its
// tables.
TagTable ScannerStatisticsTags()
{
    return TagGroup<Statistics>::Scanner();
}

TagTable MappedStatisticsTags()
{
    return TagGroup<Statistics>::Mapped();
}

TagTable ReelStatisticsTags()
{
    return TagGroup<Statistics>::Reel();
}

}  // namespace cdcontrol
