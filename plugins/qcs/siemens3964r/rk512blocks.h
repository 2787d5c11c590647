#ifndef JVL_RK512BLOCKS_H
#define JVL_RK512BLOCKS_H

// The RK512 data blocks of the QCS link: what the words of a send job mean for the link's
// arrays, and which values a fetch job's words carry. Free of tags: the instance publishes
// what a send job changed and hands a fetch job the values its tags hold.
//
// Words are 16-bit unsigned numbers. A slope turns a word into a value by multiplication on
// receipt and a value into a word by division on fetch. Word j of a send job goes to element
// offset + j - 1 of its block's array; words outside the array are skipped.

#include <jorvcore/base/jorvvarray.h>
#include <jorvlib/driverarrays.h>
#include <jorvlib/elementconversions.h>

#include <QtCore/QVector>

#include <functional>

namespace jvl {
namespace rk512 {

// Data blocks with a meaning; any other block's words are only logged, and its fetch
// answers zero words.
enum DataBlock {
    DbFeedbackFetch = 11,
    DbSetpoints = 12,
    DbStatusFetch = 13,
    DbModes = 14,
    DbFlushingFetch = 15,
    DbGlobalMode = 16,
    DbScannerProfile2 = 17,
    DbTarget = 18,
    DbProcessData19 = 19,
    DbErrorMapped = 20,
    DbErrorDatabox = 21,
    DbSetpointActFetch = 23,
    DbProcessData28 = 28,
    DbProcessData29 = 29,
    DbScannerProfile = 40,
    DbFeedback = 61,
    DbSetpointsFetch = 62,
    DbStatus = 63,
};

// Counter indices shared by the OK and the error counters; data blocks 11..63 count under
// their own number.
enum Counter {
    CounterAll = 0,
    CounterSendJobs = 1,
    CounterFetchJobs = 2,
    CounterOther = 3,
    CounterExtraResponse = 4,
};
constexpr int kFirstCountedBlock = 11;
constexpr int kLastCountedBlock = 63;
constexpr int kCounterCount = 64;

// What a send job changed, for the instance to publish.
enum class Changed {
    Nothing,
    Setpoints,
    Modes,
    GlobalMode,   // and the flushing start
    Profile2,     // a complete scanner profile #2
    Target,
    ProcessData19,
    ProcessData28,
    ProcessData29,
    Profile,      // a complete scanner profile
    Feedback,
    Status,
};

// Elements of the process data blocks.
constexpr int kProcessData19Size = 14;
constexpr int kProcessData28Size = 8;
constexpr int kProcessData29Size = 50;

struct Blocks
{
    // Sized by the counts at start (size()).
    JorvDoubleArray scannerProfile;
    double scannerProfileSlope = 0.01;
    JorvDoubleArray scannerProfile2;
    double scannerProfile2Slope = 0.01;
    JorvDoubleArray target;
    double targetSlope = 0.01;
    double errorSlope = 0.01;
    JorvDoubleArray feedback;
    JorvDoubleArray setpoints;
    JorvIntArray status;
    JorvIntArray modes;
    double positionSlope = 0.01;
    int globalMode = 0;
    JorvDoubleArray processData19;
    JorvDoubleArray processData28;
    JorvDoubleArray processData29;
    JorvDoubleArray processData19Slopes;
    JorvDoubleArray processData28Slopes;
    JorvDoubleArray processData29Slopes;
    bool flushingStart = false;
    // A profile sent in parts: its first part (offset 1) arrived since the last publication.
    bool assemblingProfile = false;
    bool assemblingProfile2 = false;

    // Sizes every array by the counts, each filled with its start value (slopes 1.0).
    void size(int zones, int databoxes);

    // Applies the words of a send job. DB 16 reads and may replace flushingStart, which the
    // instance sets from its tag first. A profile counts as changed only once complete.
    Changed apply(int db, int offset, const QVector<quint16> &words);

    // Reads up to `count` values of a source tag from element `first` on.
    using Source = std::function<JorvVArray(int db, int first, int count)>;
    // An element of a source tag whose value gave no word.
    struct Unfit
    {
        int element;
        QVariant value;
    };
    // The elements of a source tag a fetch job turned into words: count of them from first.
    struct Window
    {
        int first = 0;
        int count = 0;
    };
    // The words of a fetch job's reaction (size of them, unanswered ones 0). A value that
    // does not convert or does not fit its word (FetchField), or a slope too close to 0,
    // gives 0 and one more in *errors (the DB's error counter); such values, not those of a
    // flat slope, are listed in *unfit. *read tells which elements were converted.
    QVector<quint16> fetch(int db, int offset, int size, int zones, int databoxes, const Source &source,
                           unsigned int *errors, QVector<Unfit> *unfit = nullptr, Window *read = nullptr) const;

    // The field a scaled word of a fetched block goes out in: the unsigned word, or a
    // negative value's two's complement (-32768..65535), for errors and positions alike.
    static elements::WireField FetchField();
    // A value divided by the slope, rounded half up, as its word of the field; false (word
    // 0) for a value that is no number, does not fit the field, or a slope within 1e-6 of 0.
    static bool ScaledWord(const QVariant &value, double slope, const elements::WireField &field, quint16 *word);
    static bool FlatSlope(double slope);
    // The status word of a zone for DB 13.
    static quint16 StatusWord(int status, int mode);
    // The flushing word of DB 15; false (word 0) when the value is no whole number from 0 to
    // kFlushingHighest (-1, 0.6, NaN, a text).
    static bool FlushingWord(const QVariant &running, int globalMode, quint16 *word);
    static constexpr qint64 kFlushingHighest = 4294967295;
    // What FlushingWord takes, as a line names it.
    static QString FlushingValues();
};

} // namespace rk512
} // namespace jvl

#endif // JVL_RK512BLOCKS_H
