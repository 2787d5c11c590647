/*
 * Lays the modules' words out in the terminal's registers and moves them between those registers
 * and the process images. ComputeBusConfig has to run first, since PackOutputs and UnpackInputs
 * take class, address and word count from its six-number rows. Both walk the rows in order with
 * one running index per image part, so a module's place in the image follows from the modules
 * before it and not from its register address. No state is kept between calls; the results lie in
 * the caller's arrays.
 */
#include "festosbxlayout.h"

#include <jorvlib/vmath.h>

#include <cstring>

namespace jvl {
namespace festo {

// Class 4 counts as both analog input and analog output, and class 7 likewise for digital, so such
// modules take part in both packing and unpacking.
bool ClassHasAnalogInputs(int c) { return c == 2 || c == 4; }
bool ClassHasAnalogOutputs(int c) { return c == 3 || c == 4; }
bool ClassHasDigitalInputs(int c) { return c == 5 || c == 7; }
bool ClassHasDigitalOutputs(int c) { return c == 6 || c == 7; }

void ComputeBusConfig(const JorvIntArray &moduleList, const JorvIntArray &reference, JorvIntArray &actual,
                      int &inputWords, int &outputWords, int maxWords, QStringList *problems)
{
    const int rows = reference.size() / 2;
    const int modules = moduleList.size() / 4;
    ResetArray(actual, 6 * rows, 0);
    inputWords = 0;
    outputWords = 0;
    for (int r = 0; r < rows; ++r) {
        const int type = reference[2 * r];
        // Type 0 marks an empty row and is passed over without a message, so row 0 of the module
        // list is never placed.
        if (type == 0)
            continue;
        if (type < 0 || type >= modules) {
            if (problems)
                *problems << QStringLiteral("bus configuration row %1: module type %2 is not in the module list, "
                                            "row left empty").arg(r).arg(type);
            continue;
        }
        const int moduleClass = moduleList[4 * type + 1];
        const int in = qMax(0, moduleList[4 * type + 2]);
        const int out = qMax(0, moduleList[4 * type + 3]);
        // Tested before either counter moves, so a refused row uses up no addresses and a smaller
        // module after it can still fit. With maxWords 10 and 8 input words placed, a module of 3
        // is refused and one of 2 takes words 8 and 9.
        if (inputWords + in > maxWords || outputWords + out > maxWords) {
            if (problems)
                *problems << QStringLiteral("bus configuration row %1: module type %2 with %3 input and %4 output "
                                            "words exceeds the %5-word exchange buffer, row left empty")
                                 .arg(r).arg(type).arg(in).arg(out).arg(maxWords);
            continue;
        }
        int *row = actual.data() + 6 * r;
        row[0] = type;
        row[1] = moduleClass;
        // Modules with 2, 0 and 3 input words get addresses 0, -1 and 2; the copy functions skip a
        // negative address.
        row[2] = in > 0 ? inputWords : -1;
        row[3] = in;
        row[4] = out > 0 ? outputWords : -1;
        row[5] = out;
        inputWords += in;
        outputWords += out;
    }
}

namespace {

// Words of a module's area that the image takes, while the part has room.
void TakeWords(const ImagePart &part, int &next, int count, const uint16_t *from)
{
    for (int k = 0; k < count && next < part.end; ++k)
        (*part.image)[next++] = from[k];
}

void GiveWords(const ImagePart &part, int &next, int count, uint16_t *to)
{
    for (int k = 0; k < count && next < part.end; ++k)
        to[k] = uint16_t((*part.image)[next++] & 0xFFFFu);
}

} // namespace

void PackOutputs(const JorvIntArray &actual, int outputWords, const ImagePart &analog, const ImagePart &digital,
                 uint16_t *registers)
{
    std::memset(registers, 0, sizeof(uint16_t) * size_t(qMax(0, outputWords)));
    int nextAnalog = analog.begin;
    int nextDigital = digital.begin;
    for (int r = 0; 6 * r + 5 < actual.size(); ++r) {
        const int *row = actual.constData() + 6 * r;
        const int moduleClass = row[1];
        const int address = row[4];
        const int words = row[5];
        // The range test keeps the writes inside the words zeroed above.
        if (moduleClass == 0 || words <= 0 || address < 0 || address + words > outputWords)
            continue;
        if (ClassHasAnalogOutputs(moduleClass))
            GiveWords(analog, nextAnalog, words, registers + address);
        else if (ClassHasDigitalOutputs(moduleClass))
            GiveWords(digital, nextDigital, words, registers + address);
    }
}

void UnpackInputs(const JorvIntArray &actual, int inputWords, const uint16_t *registers, const ImagePart &analog,
                  const ImagePart &digital)
{
    int nextAnalog = analog.begin;
    int nextDigital = digital.begin;
    for (int r = 0; 6 * r + 5 < actual.size(); ++r) {
        const int *row = actual.constData() + 6 * r;
        const int moduleClass = row[1];
        const int address = row[2];
        const int words = row[3];
        if (moduleClass == 0 || words <= 0 || address < 0 || address + words > inputWords)
            continue;
        // The image index moves by words - 1: two 5-word modules at registers 0 and 5 fill image
        // words 0 to 3 and 4 to 7 of the part.
        if (ClassHasAnalogInputs(moduleClass))
            TakeWords(analog, nextAnalog, words - 1, registers + address);
        else if (ClassHasDigitalInputs(moduleClass))
            TakeWords(digital, nextDigital, words - 1, registers + address);
    }
}

int NextHeartBeat(int heartBeat)
{
    return heartBeat >= 999999999 || heartBeat < 0 ? 0 : heartBeat + 1;
}

double ScaleInput(unsigned int word, double offset, double slope, double minimum, double maximum)
{
    // Slopes are kept away from zero by their tags.
    double v = algo::vmath::Round((double(word) - offset) / slope, 2);
    if (v > maximum)
        v = maximum;
    // The negated test is also true for NaN, which therefore ends at the minimum.
    if (!(v > minimum))
        v = minimum;
    return v;
}

} // namespace festo
} // namespace jvl
