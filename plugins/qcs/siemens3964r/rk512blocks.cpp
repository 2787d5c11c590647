/*
 * Keeps the arrays behind the RK512 data blocks: apply() writes the words of a send job into the
 * array its block names, and fetch() builds the words that answer a fetch job. size() has to run
 * first, because words beyond an array's size are dropped. On receipt, blocks other than the
 * global mode go through Each() with a rule per word, and the two profiles also pass Assembled(),
 * which tells a finished profile from a part. On fetch, zone status comes from the status and
 * modes arrays that apply() also writes; the other answered blocks take their values from the
 * caller's source.
 */
#include "rk512blocks.h"

#include <QtCore/QtNumeric>

#include <cmath>

namespace jvl {
namespace rk512 {

namespace {

constexpr quint16 kUnchangedWord = 0x8000;  // process data: leave the element as it is
constexpr int kProcessData29BitWord = 49;   // telegram position of DB 29's bit word
constexpr int kProcessData29FirstBit = 40;  // elements 40..45 take its bits 0..5
constexpr double kSmallestSlope = 1e-6;

// Hands fill the element, its word, the element's index k and the word's position j in the
// telegram. With offset 1, word 0 goes to element 0; with offset 0 it would go to element -1 and
// is skipped, so no offset leads outside the array.
template <typename Array, typename Fill>
void Each(Array &array, int offset, const QVector<quint16> &words, Fill &&fill)
{
    for (int j = 0; j < words.size(); ++j) {
        const int k = offset + j - 1;
        if (k >= 0 && k < array.size())
            fill(array[k], words.at(j), k, j);
    }
}

void Scaled(JorvDoubleArray &array, int offset, const QVector<quint16> &words, double slope)
{
    Each(array, offset, words, [slope](double &element, quint16 w, int, int) { element = w * slope; });
}

void ProcessData(JorvDoubleArray &array, const JorvDoubleArray &slopes, int offset,
                 const QVector<quint16> &words, bool bitWord)
{
    Each(array, offset, words, [&](double &element, quint16 w, int k, int j) {
        // Tested before the bit word, so 0x8000 in that place leaves elements 40 to 45 alone as
        // well.
        if (w == kUnchangedWord)
            return;
        // j counts words within this telegram, so at offset 1 the bits sit in the word for element
        // 49. It comes after the words for elements 40 to 45 and replaces what they wrote; element
        // 49 itself is not written.
        if (bitWord && j == kProcessData29BitWord) {
            for (int bit = 0; bit < 6; ++bit) {
                const int e = kProcessData29FirstBit + bit;
                if (e < array.size())
                    array[e] = (w >> bit) & 1 ? 1.0 : 0.0;
            }
            return;
        }
        element = w * (k < slopes.size() ? slopes[k] : 1.0);
    });
}

// A profile sent in one or more parts with rising offsets counts once its last part came,
// provided its first part came since it last counted.
bool Assembled(bool &assembling, int size, int offset, int wordCount)
{
    // Holds when the part reaches the last element: for 100 elements, offset 51 with 50 words
    // gives 101. A single part from offset 1 to the end counts at once, while a last part whose
    // first part did not come gives false.
    if (offset + wordCount > size) {
        const bool complete = assembling || offset <= 1;
        assembling = false;
        return complete;
    }
    if (offset <= 1 && wordCount > 0)
        assembling = true;
    return false;
}

// The status bits DB 63 carries, in the order of the word's bits 0..5.
constexpr int kStatusBits[] = {0x02, 0x01, 0x10, 0x20, 0x40, 0x80};

} // namespace

// Sets the slopes of the process data back to 1.0, so other slopes have to be set after this call.
// The global mode, the flushing start and the two assembling flags keep their values.
void Blocks::size(int zones, int databoxes)
{
    ResetArray(scannerProfile, databoxes, 0.0);
    ResetArray(scannerProfile2, databoxes, 0.0);
    ResetArray(target, zones, 0.0);
    ResetArray(feedback, zones, 0.0);
    ResetArray(setpoints, zones, 0.0);
    ResetArray(status, zones, 0);
    ResetArray(modes, zones, 0);
    ResetArray(processData19, kProcessData19Size, 0.0);
    ResetArray(processData28, kProcessData28Size, 0.0);
    ResetArray(processData29, kProcessData29Size, 0.0);
    ResetArray(processData19Slopes, kProcessData19Size, 1.0);
    ResetArray(processData28Slopes, kProcessData28Size, 1.0);
    ResetArray(processData29Slopes, kProcessData29Size, 1.0);
}

Changed Blocks::apply(int db, int offset, const QVector<quint16> &words)
{
    switch (db) {
    case DbSetpoints:
        Scaled(setpoints, offset, words, positionSlope);
        return Changed::Setpoints;
    case DbModes:
        // Manual and local zones stay as they are.
        Each(modes, offset, words, [](int &mode, quint16 w, int, int) {
            if (mode <= 1)
                mode = (w & 0x02) ? 0 : 1;
        });
        return Changed::Modes;
    case DbGlobalMode:
        // Only the word for element 0 counts: word 0 at offset 1, word 1 at offset 0. Its bit 8 is
        // taken as the flushing start even when a global mode above 1 stays as it is.
        for (int j = 0; j < words.size(); ++j) {
            if (offset + j - 1 != 0)
                continue;
            const quint16 w = words.at(j);
            if (globalMode <= 1)
                globalMode = (w & 0x01) ? 0 : 1;
            flushingStart = (w >> 8) & 1;
        }
        return Changed::GlobalMode;
    case DbScannerProfile2:
        Scaled(scannerProfile2, offset, words, scannerProfile2Slope);
        return Assembled(assemblingProfile2, scannerProfile2.size(), offset, words.size()) ? Changed::Profile2
                                                                                            : Changed::Nothing;
    case DbTarget:
        Scaled(target, offset, words, targetSlope);
        return Changed::Target;
    case DbProcessData19:
        ProcessData(processData19, processData19Slopes, offset, words, false);
        return Changed::ProcessData19;
    case DbProcessData28:
        ProcessData(processData28, processData28Slopes, offset, words, false);
        return Changed::ProcessData28;
    case DbProcessData29:
        ProcessData(processData29, processData29Slopes, offset, words, true);
        return Changed::ProcessData29;
    case DbScannerProfile:
        Scaled(scannerProfile, offset, words, scannerProfileSlope);
        return Assembled(assemblingProfile, scannerProfile.size(), offset, words.size()) ? Changed::Profile
                                                                                          : Changed::Nothing;
    case DbFeedback:
        Scaled(feedback, offset, words, positionSlope);
        return Changed::Feedback;
    case DbStatus:
        // Each element is rebuilt from its word alone, so status bits outside the table, such as
        // 0x400, do not survive. Word 0x0005 has bits 0 and 2 and gives 0x02 | 0x10 = 0x12.
        Each(status, offset, words, [](int &element, quint16 w, int, int) {
            int bits = 0;
            for (int bit = 0; bit < 6; ++bit) {
                if ((w >> bit) & 1)
                    bits |= kStatusBits[bit];
            }
            element = bits;
        });
        return Changed::Status;
    default:
        return Changed::Nothing;
    }
}

QVector<quint16> Blocks::fetch(int db, int offset, int size, int zones, int databoxes, const Source &source,
                               unsigned int *errors, QVector<Unfit> *unfit, Window *read) const
{
    // Cleared first, so the early returns and DB 13, which does not ask the source, report an
    // empty range.
    if (read)
        *read = Window();
    QVector<quint16> words(qMax(0, size), 0);
    const int d = offset - 1;
    // An offset of 0 names no element for word 0: the values start at element 0 with word 1.
    const int skip = d < 0 ? -d : 0;
    const int first = d + skip;

    int limit = 0;
    switch (db) {
    case DbFeedbackFetch:
    case DbErrorMapped:
    case DbSetpointActFetch:
    case DbSetpointsFetch:
    case DbStatusFetch:
        limit = zones;
        break;
    case DbErrorDatabox:
        limit = databoxes;
        break;
    case DbFlushingFetch:
        limit = 1;
        break;
    default:
        return words;
    }
    // With 10 zones, offset 0 and size 5, first is 0, skip is 1 and count is 4: words 1 to 4 carry
    // elements 0 to 3. Offset 12 gives 10 - 11 = -1, and the zero words go out as they are.
    const int count = qMin(limit - first, size - skip);
    if (count <= 0)
        return words;

    if (db == DbStatusFetch) {
        for (int i = 0; i < count; ++i) {
            const int z = first + i;
            if (z < status.size() && z < modes.size())
                words[skip + i] = StatusWord(status[z], modes[z]);
        }
        return words;
    }

    const JorvVArray values = source ? source(db, first, count) : JorvVArray();
    const double slope = db == DbErrorMapped || db == DbErrorDatabox ? errorSlope : positionSlope;
    const elements::WireField field = FetchField();
    if (read)
        *read = {first, qMin(count, int(values.size()))};
    // The source may hand back fewer values than asked for; the words after them stay 0 and count
    // as no error.
    for (int i = 0; i < qMin(count, int(values.size())); ++i) {
        quint16 word = 0;
        const bool ok = db == DbFlushingFetch ? FlushingWord(values.at(i), globalMode, &word)
                                              : ScaledWord(values.at(i), slope, field, &word);
        if (!ok && errors)
            ++*errors;
        // DB 15 uses no slope, so its rejected values are listed whatever positionSlope is.
        if (!ok && unfit && (db == DbFlushingFetch || !FlatSlope(slope)))
            unfit->append({first + i, values.at(i)});
        words[skip + i] = word;
    }
    return words;
}

elements::WireField Blocks::FetchField()
{
    // The QCS reads a position as the unsigned word it sends positions in (DB 12, 61), and a
    // word carries a negative error or position as its two's complement (-2 as 0xFFFE).
    return elements::WireField::Numbers(-32768, 65535);
}

bool Blocks::FlatSlope(double slope)
{
    // The negated comparison makes a NaN slope flat too; a plain test for <= would let it through
    // to the division.
    return !(std::fabs(slope) > kSmallestSlope);
}

bool Blocks::ScaledWord(const QVariant &value, double slope, const elements::WireField &field, quint16 *word)
{
    *word = 0;
    double v = 0.0;
    if (!elements::ToDouble(value, &v) || FlatSlope(slope))
        return false;
    // Halves round upward (2.5 gives 3, -2.5 gives -2); a word beyond the field is no word
    // of the value, never its low 16 bits.
    qint64 number = 0;
    // With slope 0.01, 1.234 gives floor(123.9) = 123, -0.02 gives -2 and so the word 0xFFFE, and
    // 655.36 gives 65536, which is past the field's 65535.
    if (!elements::RoundedFits(std::floor(v / slope + 0.5), field, &number))
        return false;
    *word = quint16(number & 0xFFFF);
    return true;
}

// Bits 2 to 5 carry status bits 0x10 to 0x80 in the same places as DB 63. The mode also goes in as
// 3 - mode from bit 12 up, so modes 0 to 3 give 0x3000, 0x2000, 0x1000 and 0. Status 0x12 in mode
// 0 gives 0x3000 | 0x40 | 0x04 | 0x02 | 0x01 = 0x3047.
quint16 Blocks::StatusWord(int status, int mode)
{
    quint16 word = 0;
    if (status & (0x001 | 0x002 | 0x400 | 0x800))
        word |= 0x01;
    if (mode <= 1)
        word |= 0x02;
    if (status & 0x10)
        word |= 0x04;
    if (status & 0x20)
        word |= 0x08;
    if (status & 0x40)
        word |= 0x10;
    if (status & 0x80)
        word |= 0x20;
    if (mode == 0)
        word |= 0x40;
    return quint16(word | quint16((3 - mode) * 4096));
}

bool Blocks::FlushingWord(const QVariant &running, int globalMode, quint16 *word)
{
    *word = 0;
    // A fraction is no state of the flushing: never rounded to "running".
    qint64 v = 0;
    if (!elements::ToWholeNumber(running, 0, kFlushingHighest, &v))
        return false;
    // Bits 8 and 0 sit where apply() reads them in DB 16. A running value of 1 in global mode 0
    // gives 0x3000 | 0x0100 | 0x0001 = 0x3101.
    quint16 w = quint16((3 - globalMode) * 4096);
    if (v != 0)
        w |= 0x0100;
    if (globalMode == 0)
        w |= 0x0001;
    *word = w;
    return true;
}

QString Blocks::FlushingValues()
{
    return QStringLiteral("a whole number from 0 to %1").arg(kFlushingHighest);
}

} // namespace rk512
} // namespace jvl
