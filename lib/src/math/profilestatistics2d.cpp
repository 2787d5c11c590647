// Two-dimensional statistics of a reel: CD (per zone), MD (per profile), total and
// residual figures, accumulated profile by profile.

#include <jorvlib/profilestatistics.h>
#include <jorvlib/profilestatistics_p.h>

#include <jorvcore/base/jorvmetatypes.h>

#include <QtCore/QTime>

#include <algorithm>
#include <cmath>

namespace jvl {

using namespace Internal;

namespace {

// General figures of a reel (the layout of generalData).
enum GeneralEntry {
    ReelNumberEntry = 0,
    ProfileCountEntry = 1,
    OnAutoEntry = 2,
    CdMaxEntry = 3,
    CdMeanEntry = 4,
    CdMinEntry = 5,
    CdSigma2Entry = 6,
    MdMaxEntry = 7,
    MdMeanEntry = 8,
    MdMinEntry = 9,
    MdSigma2Entry = 10,
    TotalMaxEntry = 11,
    TotalMeanEntry = 12,
    TotalMinEntry = 13,
    TotalSigma2Entry = 14,
    ResidualSigma2Entry = 15,
    CdPercentEntry = 16,
    MdPercentEntry = 17,
    TotalPercentEntry = 18,
    ResidualPercentEntry = 19,
    GeneralEntries = 20
};

void Fill(QVarLengthArray<double> &array, int size, double value)
{
    array.resize(size);
    std::fill(array.begin(), array.end(), value);
}

qulonglong RoundToReelNumber(double x)
{
    return x > 0 ? qulonglong(std::llround(x)) : 0;
}

} // namespace

ProfileStatistics::ProfileStatistics(int cdElementsNbr, int mdElementsNbr, qulonglong reelNbr)
    : m_baseReelNumber(reelNbr)
{
    RegisterJorvMetaTypes();
    qRegisterMetaType<QVarLengthArray<double>>("QVarLengthArray<double>");
    Fill(m_generalData, GeneralEntries, 0.0);
    if (cdElementsNbr > 0 && mdElementsNbr > 0)
        initialize2DStatistics(cdElementsNbr, mdElementsNbr, reelNbr);
}

ProfileStatistics::~ProfileStatistics()
{
    if (m_profileCountMin <= m_generalData[ProfileCountEntry]) {
        emit UpdateReelGeneral2DStatistics(ConvertGeneralData());
        m_generalData[ReelNumberEntry] += 1;
        emit reelNumber(RoundToReelNumber(m_generalData[ReelNumberEntry]));
    }
}

qulonglong ProfileStatistics::reelNumber() const
{
    return RoundToReelNumber(m_generalData[ReelNumberEntry]);
}

void ProfileStatistics::setProfileCountMax(int value)
{
    const int stored = qMax(0, qMin(value, m_mdMean.size()));
    if (stored == m_profileCountMax)
        return;
    m_profileCountMax = stored;
    emit profileCountMax(stored);
}

void ProfileStatistics::setProfileCountMin(int value)
{
    const int stored = qMax(1, qMin(value, m_profileCountMax));
    if (stored == m_profileCountMin)
        return;
    m_profileCountMin = stored;
    emit profileCountMin(stored);
}

void ProfileStatistics::setReelNumber(qulonglong value)
{
    if (value == m_baseReelNumber)
        return;
    m_baseReelNumber = value;
    if (value != 0)
        m_generalData[ReelNumberEntry] = double(value);
    emit reelNumber(RoundToReelNumber(m_generalData[ReelNumberEntry]));
}

bool ProfileStatistics::isSetUp() const
{
    return !m_generalData.isEmpty() && !m_cdMean.isEmpty() && !m_mdMean.isEmpty();
}

void ProfileStatistics::initialize2DStatistics(int cdElementsNbr, int mdElementsNbr,
                                               qulonglong reelNbr)
{
    m_profileCount = 0;
    m_totalCount = 0;
    m_totalSum = 0;
    m_totalSumSquares = 0;

    if (isSetUp()) {
        if (m_generalData[ProfileCountEntry] >= m_profileCountMin) {
            emit UpdateReelGeneral2DStatistics(ConvertGeneralData());
            emit UpdateReelCdProfile2DStatistics(m_cdMax, m_cdMean, m_cdMin, m_cdSigma2);
            emit UpdateReelMdProfile2DStatistics(m_mdMax, m_mdMean, m_mdMin, m_mdSigma2);
            if (reelNbr == 0 && m_baseReelNumber != 0)
                ++m_baseReelNumber;
        }
        // A reel too short for its statistics hands its number on to the next one.
        if (reelNbr == 0)
            reelNbr = m_baseReelNumber;
    }

    if (!m_generalData.isEmpty()) {
        if (reelNbr == 0)
            reelNbr = QTime::currentTime().toString(QStringLiteral("hhmm")).toULongLong();
        Fill(m_generalData, GeneralEntries, 0.0);
        m_generalData[ReelNumberEntry] = double(reelNbr);
        m_generalData[TotalMaxEntry] = kLowestStart;
        m_generalData[TotalMinEntry] = kHighestStart;
        emit reelNumber(reelNbr);
    }

    // Negative counts are taken as 0: keep the current size.
    const int mdSize = mdElementsNbr > 0 ? mdElementsNbr : m_mdMean.size();
    if (mdSize != 0) {
        if (m_profileCountMax == 0 || m_profileCountMax > mdSize)
            m_profileCountMax = mdSize;
        Fill(m_mdMax, mdSize, 0.0);
        Fill(m_mdMean, mdSize, 0.0);
        Fill(m_mdMin, mdSize, 0.0);
        Fill(m_mdSigma2, mdSize, 0.0);
    }

    const int cdSize = cdElementsNbr > 0 ? cdElementsNbr : m_cdMean.size();
    if (cdSize != 0) {
        Fill(m_cdMax, cdSize, kLowestStart);
        Fill(m_cdMin, cdSize, kHighestStart);
        Fill(m_cdMean, cdSize, 0.0);
        Fill(m_cdSigma2, cdSize, 0.0);
        Fill(m_cdSum, cdSize, 0.0);
        Fill(m_cdSumSquares, cdSize, 0.0);
        m_cdCount.resize(cdSize);
        std::fill(m_cdCount.begin(), m_cdCount.end(), 0);
    }
}

void ProfileStatistics::calculate2DStatistics(const JorvVArray &profile, double onAuto)
{
    if (!isSetUp())
        return;

    QVarLengthArray<double> zones(m_cdMean.size());
    for (int i = 0; i < zones.size(); ++i) {
        bool ok = false;
        const double x = i < profile.size() ? profile.at(i).toDouble(&ok) : 0.0;
        zones[i] = ok ? x : 0.0;
    }

    if (m_profileCount >= m_profileCountMax)
        initialize2DStatistics(0, 0, 0);

    ++m_profileCount;
    double *g = m_generalData.data();
    g[ProfileCountEntry] = m_profileCount;
    g[OnAutoEntry] = ((m_profileCount - 1) * g[OnAutoEntry] + onAuto) / m_profileCount;

    CalculateCdProfileStatistics(zones, m_cdMax, m_cdMean, m_cdMin, m_cdSigma2);
    const int nCd = CalculateProfileStatistics(m_cdMean, g[CdMaxEntry], g[CdMeanEntry],
                                               g[CdMinEntry], g[CdSigma2Entry]);
    const int k = qMin(m_profileCount, m_mdMean.size()) - 1;
    CalculateProfileStatistics(zones, m_mdMax[k], m_mdMean[k], m_mdMin[k], m_mdSigma2[k]);
    const int nMd = CalculateProfileStatistics(m_mdMean, g[MdMaxEntry], g[MdMeanEntry],
                                               g[MdMinEntry], g[MdSigma2Entry]);
    const int nTotal = CalculateTotalStatistics(zones, g[TotalMaxEntry], g[TotalMeanEntry],
                                                g[TotalMinEntry], g[TotalSigma2Entry]);

    if (nCd > 0 && nMd > 0 && nTotal > 0) {
        const double t = g[TotalSigma2Entry];
        const double m = g[MdSigma2Entry];
        const double c = g[CdSigma2Entry];
        const double residual = t * t * (nTotal - 1) / nTotal - m * m * (nMd - 1) / nMd
            - c * c * (nCd - 1) / nCd;
        g[ResidualSigma2Entry] = std::sqrt(residual > 0 ? residual : 0);
    }
    if (std::fabs(g[CdMeanEntry]) > kNoMeasurement)
        g[CdPercentEntry] = g[CdSigma2Entry] / g[CdMeanEntry] * 100;
    if (std::fabs(g[MdMeanEntry]) > kNoMeasurement)
        g[MdPercentEntry] = g[MdSigma2Entry] / g[MdMeanEntry] * 100;
    if (std::fabs(g[TotalMeanEntry]) > kNoMeasurement) {
        g[TotalPercentEntry] = g[TotalSigma2Entry] / g[TotalMeanEntry] * 100;
        g[ResidualPercentEntry] = g[ResidualSigma2Entry] / g[TotalMeanEntry] * 100;
    }

    emit UpdateScanGeneral2DStatistics(ConvertGeneralData());
    emit UpdateScanCdProfile2DStatistics(m_cdMax, m_cdMean, m_cdMin, m_cdSigma2);
    emit UpdateScanMdProfile2DStatistics(m_mdMax, m_mdMean, m_mdMin, m_mdSigma2);
}

void ProfileStatistics::CalculateCdProfileStatistics(const QVarLengthArray<double> &profile,
                                                     QVarLengthArray<double> &cdMax,
                                                     QVarLengthArray<double> &cdMean,
                                                     QVarLengthArray<double> &cdMin,
                                                     QVarLengthArray<double> &cdSigma2)
{
    const int zones = qMin(profile.size(), m_cdCount.size());
    for (int i = 0; i < zones; ++i) {
        const double x = profile[i];
        if (std::fabs(x) > kNoMeasurement) {
            ++m_cdCount[i];
            m_cdSum[i] += x;
            m_cdSumSquares[i] += x * x;
            cdMean[i] = m_cdSum[i] / m_cdCount[i];
        }
        // A zone valid in fewer than a quarter of the reel's profiles has no mean.
        if (m_profileCount > 0 && double(m_cdCount[i]) / m_profileCount < 0.25)
            cdMean[i] = 0;
        if (std::fabs(cdMean[i]) > kNoMeasurement) {
            cdMax[i] = qMax(cdMax[i], cdMean[i]);
            cdMin[i] = qMin(cdMin[i], cdMean[i]);
        } else {
            cdMax[i] = 0;
            cdMin[i] = 0;
        }
        if (m_cdCount[i] > 1)
            cdSigma2[i] = TwoSigma(m_cdCount[i], m_cdSum[i], m_cdSumSquares[i]);
    }
}

int ProfileStatistics::CalculateTotalStatistics(const QVarLengthArray<double> &profile,
                                                double &max, double &mean, double &min,
                                                double &sigma2)
{
    for (const double x : profile) {
        if (std::fabs(x) <= kNoMeasurement)
            continue;
        ++m_totalCount;
        m_totalSum += x;
        m_totalSumSquares += x * x;
        max = qMax(max, x);
        min = qMin(min, x);
    }
    if (m_totalCount > 0)
        mean = m_totalSum / m_totalCount;
    if (m_totalCount >= 2)
        sigma2 = TwoSigma(m_totalCount, m_totalSum, m_totalSumSquares);
    return m_totalCount;
}

JorvVArray ProfileStatistics::ConvertGeneralData() const
{
    JorvVArray values;
    values.reserve(m_generalData.size());
    for (int i = 0; i < m_generalData.size(); ++i) {
        if (i == ReelNumberEntry)
            values.append(QVariant(RoundToReelNumber(m_generalData[i])));
        else
            values.append(QVariant(RoundDecimals(m_generalData[i], 2)));
    }
    return values;
}

} // namespace jvl
