#ifndef VURADCONVERT_H
#define VURADCONVERT_H

// The named conversions of the ODX items between the QCS buffer and the host data, and the
// control handshake state that three of them keep. Lengths are byte counts; a conversion
// returns 1 when done and 0 when it refuses its sizes (destination left unchanged) and never
// touches a byte beyond either length.

#include <jorvcore/base/logtext.h>

#include <QString>
#include <functional>

namespace vurad {

class VuRadConvert {
public:
    using Function = int (*)(VuRadConvert& self, void* destination, const void* source,
                             unsigned short destinationLength, unsigned short sourceLength);
    struct Entry {
        const char* name;
        Function function;
    };
    static constexpr int ConversionCount = 26;
    // The positions in the table of the conversions other code names.
    enum Index {
        FloatToInt = 2,
        IntToOrdinal = 4,
        FloatToOrdinal = 6,
        ConvertMinis = 12,
        ExpandTarget = 13,
        MxSwitch = 14,
        MxStatus = 15,
        JorvSwitch = 16,
        PostIncrement = 19,
        FlushRequest = 20,
        FlushReady = 21,
        Maintenance = 22,
        DoubleToFloat = 23
    };

    // The conversion table in file-keyword order; index 0 is "none".
    static const Entry* Table();
    // Index of an exactly matching name, or -1.
    static int Find(const QString& name);
    // Whether the conversion's destination element holds the value: for the narrowing ones an
    // ordinal 0..255, a whole part within 0..255 or the 32-bit signed range (cut toward zero), a
    // finite number within a float's range; true for every other conversion.
    static bool Keeps(int conversion, double value);

    int Convert(int index, void* destination, const void* source, unsigned short destinationLength,
                unsigned short sourceLength);

    // Shared with the client loop: bit 0x0002 QCS in control, bit 0x0004 restart requested.
    unsigned short* flags = nullptr;
    // The byte telling whether this system is in maintenance mode (1), or null.
    const unsigned char* maintenance = nullptr;
    int switchState = 2;
    int switchRequest = -1;
    int controlStatus = -1;
    int zones = 10;
    int databoxes = 100;
    // The ODX log (text, level).
    std::function<void(const QString&, int)> log;
    // The refusals of the narrowing conversions, one run per item and conversion until a value
    // fits again, so that a value the QCS keeps sending does not log every read cycle.
    jvl::RepeatedLines refusals;

    void Log(const QString& text, int level) const
    {
        if (log)
            log(text, level);
    }
};

} // namespace vurad

#endif // VURADCONVERT_H
