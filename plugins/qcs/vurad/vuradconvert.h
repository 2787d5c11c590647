#ifndef VURADCONVERT_H
#define VURADCONVERT_H

// The named conversions of the ODX items between the QCS buffer and the host data, and the
// control handshake state that three of them keep. Lengths are byte counts; a conversion
// returns 1 when done and 0 when it refuses its sizes (destination left unchanged) and never
// touches a byte beyond either length.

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

    // The conversion table in file-keyword order; index 0 is "none".
    static const Entry* Table();
    // Index of an exactly matching name, or -1.
    static int Find(const QString& name);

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

    void Log(const QString& text, int level) const
    {
        if (log)
            log(text, level);
    }
};

} // namespace vurad

#endif // VURADCONVERT_H
