#ifndef JORV_PROFILESTATISTICS_H
#define JORV_PROFILESTATISTICS_H

#include <jorvlib/jorv3lib_global.h>

#include <jorvcore/base/jorvvarray.h>

#include <QtCore/QMetaType>
#include <QtCore/QObject>
#include <QtCore/QVarLengthArray>

// The per-zone and per-profile arrays travel in queued signals. Other headers of the
// system may declare the same type; the guard keeps the declaration single.
#ifndef JORV_QVARLENGTHARRAY_DOUBLE_METATYPE
#define JORV_QVARLENGTHARRAY_DOUBLE_METATYPE
Q_DECLARE_METATYPE(QVarLengthArray<double>)
#endif

namespace jvl {

// Statistics of CD profiles (one value per zone across the sheet). A value whose
// magnitude is at most 1e-6 means no measurement; two sigma is twice the sample standard
// deviation (n - 1).
//
// The static operations work on one profile: its valid range between the sheet edges and
// its 13 figures. An instance accumulates a reel (a run of profiles) as a two-dimensional
// field, splits its variation into CD, MD and residual parts and emits them after every
// profile (scan signals) and when the reel ends (reel signals). An instance lives in its
// owner's thread and holds no lock; receivers in other threads get queued copies.
class JORV3LIB_EXPORT ProfileStatistics : public QObject
{
    Q_OBJECT

public:
    explicit ProfileStatistics(int cdElementsNbr = 0, int mdElementsNbr = 0, qulonglong reelNbr = 0);
    // Emits the current reel's general statistics (when it has profileCountMin profiles)
    // and the next reel's number.
    ~ProfileStatistics() override;

    int profileCount() const { return m_profileCount; }
    int profileCountMax() const { return m_profileCountMax; }
    int profileCountMin() const { return m_profileCountMin; }
    // The current reel's number (general entry 0).
    qulonglong reelNumber() const;

    // Valid range: first and last are 1-based zones, read and written; first 0 means the
    // first zone, last 0 the last zone, a negative last counts back from the end. Mode 0
    // or below takes them as they are; 1 cuts zero edges or flat edge runs; 2 cuts zero
    // edges only; 3 to 100 also trims edge zones further than mode % of the mean from it.
    static bool CalculateProfileStatistics(const QVarLengthArray<double> &profile, int &first,
                                           int &last, int mode);
    // The 13 figures into result: first, last, max, mean, min, range, two sigma, range and
    // two sigma in % of the mean, seconds since the previous computation into the same
    // result, its previous value, and the times (ms since the epoch) of this and the
    // previous computation.
    static bool CalculateProfileStatistics(const QVarLengthArray<double> &profile,
                                           QVarLengthArray<double> &result, int mode, int first,
                                           int last);
    // The same with range and two sigma in % of target (entries 7 and 8).
    static bool CalculateProfileStatistics(const QVarLengthArray<double> &profile,
                                           QVarLengthArray<double> &result, double target,
                                           int mode, int first, int last);
    // Maximum, mean, minimum and two sigma of the valid values; returns their number.
    static int CalculateProfileStatistics(const QVarLengthArray<double> &profile, double &max,
                                          double &mean, double &min, double &sigma2);

signals:
    void profileCountMax(int value);
    void profileCountMin(int value);
    void reelNumber(qulonglong value);
    void UpdateReelGeneral2DStatistics(const JorvVArray &general);
    void UpdateScanGeneral2DStatistics(const JorvVArray &general);
    void UpdateReelCdProfile2DStatistics(const QVarLengthArray<double> &max,
                                         const QVarLengthArray<double> &mean,
                                         const QVarLengthArray<double> &min,
                                         const QVarLengthArray<double> &sigma2);
    void UpdateScanCdProfile2DStatistics(const QVarLengthArray<double> &max,
                                         const QVarLengthArray<double> &mean,
                                         const QVarLengthArray<double> &min,
                                         const QVarLengthArray<double> &sigma2);
    void UpdateReelMdProfile2DStatistics(const QVarLengthArray<double> &max,
                                         const QVarLengthArray<double> &mean,
                                         const QVarLengthArray<double> &min,
                                         const QVarLengthArray<double> &sigma2);
    void UpdateScanMdProfile2DStatistics(const QVarLengthArray<double> &max,
                                         const QVarLengthArray<double> &mean,
                                         const QVarLengthArray<double> &min,
                                         const QVarLengthArray<double> &sigma2);

public slots:
    void setProfileCountMax(int value);
    void setProfileCountMin(int value);
    void setReelNumber(qulonglong value);
    // Finishes the current reel and starts a new one. A count of 0 keeps the current size;
    // a reel number of 0 means the next one (or, with none known, the clock's hhmm).
    void initialize2DStatistics(int cdElementsNbr = 0, int mdElementsNbr = 0, qulonglong reelNbr = 0);
    // Adds one profile (one element per zone; missing or non-numeric zones count as no
    // measurement) and emits the scan statistics.
    void calculate2DStatistics(const JorvVArray &profile, double onAuto = 0);

private:
    bool isSetUp() const;
    void CalculateCdProfileStatistics(const QVarLengthArray<double> &profile,
                                      QVarLengthArray<double> &cdMax,
                                      QVarLengthArray<double> &cdMean,
                                      QVarLengthArray<double> &cdMin,
                                      QVarLengthArray<double> &cdSigma2);
    int CalculateTotalStatistics(const QVarLengthArray<double> &profile, double &max,
                                 double &mean, double &min, double &sigma2);
    JorvVArray ConvertGeneralData() const;

    int m_profileCount = 0;
    int m_profileCountMax = 0;
    int m_profileCountMin = 0;
    qulonglong m_baseReelNumber = 0;
    int m_totalCount = 0;
    double m_totalSum = 0;
    double m_totalSumSquares = 0;
    QVarLengthArray<double> m_generalData;
    QVarLengthArray<double> m_cdMax;
    QVarLengthArray<double> m_cdMean;
    QVarLengthArray<double> m_cdMin;
    QVarLengthArray<double> m_cdSigma2;
    QVarLengthArray<double> m_mdMax;
    QVarLengthArray<double> m_mdMean;
    QVarLengthArray<double> m_mdMin;
    QVarLengthArray<double> m_mdSigma2;
    QVarLengthArray<int> m_cdCount;
    QVarLengthArray<double> m_cdSum;
    QVarLengthArray<double> m_cdSumSquares;
};

} // namespace jvl

#endif // JORV_PROFILESTATISTICS_H
