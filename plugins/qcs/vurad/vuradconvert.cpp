/*
 * Converts the data of an ODX item between the QCS buffer and the host data, using a conversion
 * picked by name from a fixed table. Find turns the name into a table index; Convert checks the
 * index and the pointers and calls that row's function. The element conversions share one loop
 * that walks both buffers, and the narrowing ones first check the whole input with Keeps. The
 * switch, status and maintenance conversions also keep state in the VuRadConvert object and set
 * bits in the flag word it points to, so their result depends on the calls made before.
 */
#include "vuradconvert.h"

#include <jorv3odx.h>
#include <jorvlib/elementconversions.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vurad {

namespace {

// Handshake values are 32-bit, but their items may be shorter: read and write only what
// the lengths hold.
int readValue(const void* source, unsigned short length)
{
    // Starting from zero means that a short item is not sign-extended: the two bytes 0xFFFF read
    // as 65535, not as -1. Filling the first bytes gives the right number on a little-endian host.
    int32_t v = 0;
    std::memcpy(&v, source, std::min<size_t>(sizeof v, length));
    return v;
}

// A two-byte destination receives the low half of the value on a little-endian host, so 65536 is
// stored as 0. Of a longer destination only the first four bytes are written.
void writeValue(void* destination, unsigned short length, int value)
{
    const int32_t v = value;
    std::memcpy(destination, &v, std::min<size_t>(sizeof v, length));
}

// Applies the rule to element after element. It does no range check itself, so a caller whose rule
// could overflow has to check the values first, as narrowing does.
template <typename From, typename To, typename Rule>
int elements(void* destination, const void* source, unsigned short dl, unsigned short sl, Rule rule)
{
    // The shorter side decides, counted in whole elements. Ten source bytes of int32 and a
    // three-byte destination give min(2, 3) = 2 elements; the two spare source bytes are ignored
    // and the third destination byte keeps its content.
    const size_t n = std::min<size_t>(sl / sizeof(From), dl / sizeof(To));
    for (size_t i = 0; i < n; ++i) {
        From f;
        // Copying through a local variable avoids reading or writing an element at an address that
        // is not aligned for its type.
        std::memcpy(&f, static_cast<const char*>(source) + i * sizeof(From), sizeof f);
        const To t = rule(f);
        std::memcpy(static_cast<char*>(destination) + i * sizeof(To), &t, sizeof t);
    }
    return 1;
}

// For conversions whose destination type takes every source value, so none can be refused. An
// int32 beyond 24 significant bits is rounded to a nearby float: 16777217 becomes 16777216.
template <typename From, typename To>
int plain(VuRadConvert&, void* d, const void* s, unsigned short dl, unsigned short sl)
{
    return elements<From, To>(d, s, dl, sl, [](From f) { return static_cast<To>(f); });
}

// Raw byte copy, cut at the shorter length. The rest of a longer destination is not cleared.
int none(VuRadConvert&, void* d, const void* s, unsigned short dl, unsigned short sl)
{
    std::memcpy(d, s, std::min(dl, sl));
    return 1;
}

// Element conversions into a narrower type: every element must fit its destination
// (VuRadConvert::Keeps), else nothing is converted (0, destination unchanged) rather than an
// element cut or wrapped. The refusal's line is thinned per destination, which stands for the
// item (a read converts into the item's own host data), until its values fit again.
template <typename From, typename To, typename Rule>
int narrowing(VuRadConvert& self, void* destination, const void* source, unsigned short dl, unsigned short sl,
              int conversion, const char* name, Rule rule)
{
    const QString kind = QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(quintptr(destination), 0, 16);
    const size_t n = std::min<size_t>(sl / sizeof(From), dl / sizeof(To));
    // This pass only checks and writes nothing, which keeps the destination whole on a refusal:
    // for int_to_ordinal the values {10, 300} return 0 and not even the 10 is stored.
    for (size_t i = 0; i < n; ++i) {
        From f;
        std::memcpy(&f, static_cast<const char*>(source) + i * sizeof(From), sizeof f);
        // A double holds every int32 and float exactly, so the check sees the same value that the
        // rule converts later.
        if (!VuRadConvert::Keeps(conversion, double(f))) {
            const QString line = self.refusals.take(
                kind, QStringLiteral("Element %1 (%2) does not fit the destination in %3, nothing converted")
                          .arg(i)
                          .arg(double(f))
                          .arg(QLatin1String(name)));
            // take returns a null string while a repeated refusal is being held back; the
            // conversion still returns 0 then.
            if (!line.isNull())
                self.Log(line, 1);
            return 0;
        }
    }
    self.refusals.end(kind);
    return elements<From, To>(destination, source, dl, sl, rule);
}

// The finite test keeps NaN and infinity away from the integer casts, which have no defined result
// for them. Cutting comes before comparing, so 255.9 passes as 255 and -0.5 passes as 0, while 256
// is refused.
bool wholePartIn(double v, double low, double high)
{
    return std::isfinite(v) && std::trunc(v) >= low && std::trunc(v) <= high;
}

int intToOrdinal(VuRadConvert& self, void* d, const void* s, unsigned short dl, unsigned short sl)
{
    return narrowing<int32_t, uint8_t>(self, d, s, dl, sl, VuRadConvert::IntToOrdinal, "int_to_ordinal",
                                       [](int32_t v) { return static_cast<uint8_t>(v); });
}

int floatToOrdinal(VuRadConvert& self, void* d, const void* s, unsigned short dl, unsigned short sl)
{
    // Truncated toward zero, as the conversion is defined; the whole part must be an ordinal.
    return narrowing<float, uint8_t>(self, d, s, dl, sl, VuRadConvert::FloatToOrdinal, "float_to_ordinal",
                                     [](float v) { return static_cast<uint8_t>(std::trunc(v)); });
}

// The cast to int32_t is defined only for a whole part within the type's range, which narrowing
// has checked by then. The float 2147483648 is one past the limit and is refused.
int floatToInt(VuRadConvert& self, void* d, const void* s, unsigned short dl, unsigned short sl)
{
    return narrowing<float, int32_t>(self, d, s, dl, sl, VuRadConvert::FloatToInt, "float_to_int",
                                     [](float v) { return static_cast<int32_t>(std::trunc(v)); });
}

// Only the range is checked, not the precision: 0.1 passes and is rounded to the nearest float.
int doubleToFloat(VuRadConvert& self, void* d, const void* s, unsigned short dl, unsigned short sl)
{
    return narrowing<double, float>(self, d, s, dl, sl, VuRadConvert::DoubleToFloat, "double_to_float",
                                    [](double v) { return static_cast<float>(v); });
}

// Resamples m source floats onto n destination floats by overlap, as if both rows covered the same
// width. Each output is the average of the sources below it, weighted by how much of each it
// covers. With m = 3 and n = 2 the outputs are (2*s0 + s1)/3 and (s1 + 2*s2)/3. With clamp, one
// source below 0.1 makes every output it contributes to 0.
int mapFloatArray(VuRadConvert& self, void* destination, const void* source, unsigned short dl,
                  unsigned short sl, bool clamp)
{
    if (dl < 4 || sl < 4) {
        self.Log(QStringLiteral("odxMapFloatArray() called with 0-length vector"), 1);
        return 0;
    }
    const int n = dl / 4;
    const int m = sl / 4;
    std::vector<float> src(m);
    std::memcpy(src.data(), source, size_t(m) * 4);
    const float a = float(n) / float(m);
    // The number of source elements that one output covers: 1.5 for three sources on two outputs,
    // 0.5 for two sources on four. Multiplying by a, its inverse, turns the sum of the parts back
    // into an average.
    const float share = 1.0f / a;
    const float cap = std::min(1.0f, share);
    // How much of each source element has been handed out so far, from 0 to 1. It carries a partly
    // used source over to the next output.
    std::vector<float> column(m, 0.0f);
    std::vector<float> out(n, 0.0f);
    int c = 0;
    const float eps = 1e-6f;
    for (int j = 0; j < n; ++j) {
        float sum = 0.0f;
        bool pending = true;
        bool zeroed = false;
        for (int i = c; i < m; ++i) {
            // The part taken is limited by one whole element, by what this output still needs and
            // by what is left of the source. For the second output of the 3 to 2 case, source 1
            // has 0.5 left, so g is 0.5.
            const float g = std::min({cap, share - sum, 1.0f - column[i]});
            if (pending && g > eps) {
                // The first source that still gave something is where the next output starts,
                // since the sources before it are used up.
                c = i;
                pending = false;
            }
            column[i] += g;
            if (clamp && g > eps && src[i] < 0.1f) {
                out[j] = 0.0f;
                // Once an output is zeroed, later sources must not add to it again: with clamp,
                // {0.05, 10} on one output gives 0, not 5.025.
                zeroed = true;
            } else if (zeroed && g > eps) {
                out[j] = 0.0f;
            } else if (g > 0.0f) {
                out[j] += src[i] * g * a;
            }
            sum += g;
            // The tolerance absorbs float rounding; an exact comparison could miss the end of the
            // share and run on through the remaining sources.
            if (!pending && sum >= share - eps)
                break;
        }
    }
    std::memcpy(destination, out.data(), size_t(n) * 4);
    return 1;
}

int mapFloat(VuRadConvert& self, void* d, const void* s, unsigned short dl, unsigned short sl)
{
    return mapFloatArray(self, d, s, dl, sl, false);
}

int mapFloatClamp(VuRadConvert& self, void* d, const void* s, unsigned short dl, unsigned short sl)
{
    return mapFloatArray(self, d, s, dl, sl, true);
}

// Leaves out trailing values near zero before mapping, so that they do not stretch the profile:
// {5, 6, 0, 0} on two outputs gives {5, 6} instead of {5.5, 0}.
int mapFloatNoTail(VuRadConvert& self, void* d, const void* s, unsigned short dl, unsigned short sl)
{
    unsigned short length = sl - sl % 4;
    // The first element always stays, so an all-zero profile still maps to zeros. A source shorter
    // than four bytes gets length 0 here, and mapFloatArray refuses it.
    while (length > 4) {
        float v;
        std::memcpy(&v, static_cast<const char*>(s) + length - 4, 4);
        if (std::fabs(v) > 1e-6f)
            break;
        length -= 4;
    }
    return mapFloatArray(self, d, s, dl, length, false);
}

// Bit 0x4 wins over bit 0x2: 7 gives 0, 3 gives 1, and a value with neither bit, such as 1, gives
// 3.
int mxStatToJorv(VuRadConvert&, void* d, const void* s, unsigned short dl, unsigned short sl)
{
    return elements<int32_t, int32_t>(d, s, dl, sl, [](int32_t v) { return (v & 0x4) ? 0 : (v & 0x2) ? 1 : 3; });
}

// The codes are chosen so that mxStatToJorv turns 7, 3 and 1 back into 0, 1 and 3. Status 2 shares
// the code 1 with 3 and so comes back as 3.
int jorvStatToMx(VuRadConvert& self, void* d, const void* s, unsigned short dl, unsigned short sl)
{
    return elements<int32_t, int32_t>(d, s, dl, sl, [&self](int32_t v) {
        switch (v) {
        case 0: return 7;
        case 1: return 3;
        case 2:
        case 3: return 1;
        default:
            // An unknown status becomes 0 in its own element only; the other elements are
            // converted and the call still returns 1.
            self.Log(QStringLiteral("Unknown Jorv actuator status in odxJorvToMxStatus()"), 1);
            return 0;
        }
    });
}

// Averages pairs of floats, but only if both exceed 1: (10, 20) gives 15, while (10, 0.5) gives 0
// rather than half a reading.
int convertMinis(VuRadConvert&, void* d, const void* s, unsigned short dl, unsigned short sl)
{
    const size_t n = std::min<size_t>(sl / 8, dl / 4);
    for (size_t i = 0; i < n; ++i) {
        float pair[2];
        std::memcpy(pair, static_cast<const char*>(s) + i * 8, 8);
        const float v = (pair[0] > 1.0f && pair[1] > 1.0f) ? (pair[0] + pair[1]) * 0.5f : 0.0f;
        std::memcpy(static_cast<char*>(d) + i * 4, &v, 4);
    }
    return 1;
}

// Repeats each zone value for the databoxes of its zone: with 10 zones and 100 databoxes every
// source float is written ten times in a row. The test on zones also prevents a division by zero.
int expandTarget(VuRadConvert& self, void* d, const void* s, unsigned short dl, unsigned short sl)
{
    if (self.zones <= 0 || self.databoxes <= 0)
        return 0;
    const int repeat = self.databoxes / self.zones;
    const size_t sources = sl / 4;
    const size_t room = dl / 4;
    size_t out = 0;
    // Both loops stop when the destination is full, so more source values than it has room for do
    // no harm.
    for (size_t i = 0; i < sources && out < room; ++i)
        for (int k = 0; k < repeat && out < room; ++k, ++out)
            std::memcpy(static_cast<char*>(d) + out * 4, static_cast<const char*>(s) + i * 4, 4);
    return 1;
}

// A refused request leaves the flags and the destination alone. An accepted one changes the
// control bit and sets the restart bit in the same step, and that restart bit then blocks further
// switches, from either side, until it is cleared.
int mxSwitchControl(VuRadConvert& self, void* d, const void* s, unsigned short dl, unsigned short sl)
{
    if ((sl != 1 && sl != 2) || dl != 2 || !self.flags) {
        self.Log(QStringLiteral("Data size error in SwitchControlMX ()"), 1);
        return 0;
    }
    if (self.maintenance && *self.maintenance == 1) {
        self.Log(QStringLiteral("Attempt to switch modes from MX while in Jorv Maintenance mode"), 2);
        return 0;
    }
    if (*self.flags & OdxFlagRestart) {
        self.Log(QStringLiteral("Switch in odxSwitchControlMx () ignored ... flag already set"), 2);
        return 0;
    }
    // A one-byte source is translated into the codes of the two-byte form: 0 becomes 2 and any
    // other byte becomes 1.
    self.switchState = sl == 2 ? readValue(s, sl) : (*static_cast<const unsigned char*>(s) == 0 ? 2 : 1);
    if (self.switchState == 2 && !(*self.flags & OdxFlagQcsInControl)) {
        *self.flags |= OdxFlagQcsInControl | OdxFlagRestart;
        writeValue(d, dl, 0);
        self.Log(QStringLiteral("Control switch triggered by Mx to Jorv"), 2);
        return 1;
    }
    if (self.switchState == 1 && (*self.flags & OdxFlagQcsInControl)) {
        *self.flags = (*self.flags & ~OdxFlagQcsInControl) | OdxFlagRestart;
        writeValue(d, dl, 1);
        self.Log(QStringLiteral("Control switch triggered by Mx to Mx"), 2);
        return 1;
    }
    self.Log(QStringLiteral("odxSwitchControlMx () ... nothing to do"), 2);
    return 0;
}

// Passes a status on only when it changes and remembers it in controlStatus, which
// jorvSwitchControl compares its requests with. An unchanged status counts as done, but the
// destination is not written. The initial -1 differs from any two-byte value read, so the first
// status always goes through.
int mxControlStatus(VuRadConvert& self, void* d, const void* s, unsigned short dl, unsigned short sl)
{
    if (dl != 2 || sl != 2) {
        self.Log(QStringLiteral("Data size error in ControlStatusMX ()"), 1);
        return 0;
    }
    const int v = readValue(s, sl);
    if (v == self.controlStatus)
        return 1;
    writeValue(d, dl, v);
    self.controlStatus = v;
    static const char* const texts[] = {"Jorv", "Mx", "Manual", "Local"};
    if (v >= 0 && v <= 3)
        self.Log(QStringLiteral("Control status triggered by Mx to %1").arg(QLatin1String(texts[v])), 2);
    return 1;
}

// Acts on a request of 0 or 1 only if it differs from the last status seen by mxControlStatus and
// the control bit is on the opposite side. Other requests are recorded in switchRequest and return
// 0.
int jorvSwitchControl(VuRadConvert& self, void* d, const void* s, unsigned short dl, unsigned short sl)
{
    if (sl != 2 || (dl != 1 && dl != 2) || !self.flags) {
        self.Log(QStringLiteral("Data size error in odxSwitchControlJorv ()"), 1);
        return 0;
    }
    if (*self.flags & OdxFlagRestart) {
        self.Log(QStringLiteral("Switch in odxSwitchControlJorv () ignored ... flag already set"), 2);
        return 0;
    }
    const int r = readValue(s, sl);
    self.switchRequest = r;
    const bool qcs = *self.flags & OdxFlagQcsInControl;
    if ((r == 0 && r != self.controlStatus && qcs) || (r == 1 && r != self.controlStatus && !qcs)) {
        if (r == 0)
            *self.flags = (*self.flags & ~OdxFlagQcsInControl) | OdxFlagRestart;
        else
            *self.flags |= OdxFlagQcsInControl | OdxFlagRestart;
        // The two destination sizes use different codes: one byte takes the request itself, two
        // bytes take 2 for request 0 and 1 for request 1.
        if (dl == 1)
            *static_cast<unsigned char*>(d) = static_cast<unsigned char>(r);
        else
            writeValue(d, dl, r == 0 ? 2 : 1);
        self.Log(r == 0 ? QStringLiteral("Control switch triggered by Jorv to Jorv")
                        : QStringLiteral("Control switch triggered by Jorv to Mx"),
                 2);
        return 1;
    }
    if (r == 0 || r == 1) {
        self.Log(QStringLiteral("odxSwitchControlJorv () ... nothing to do"), 2);
        return 0;
    }
    self.Log(QStringLiteral("Control switch to Manual or Local by Jorv console"), 2);
    return 0;
}

int maskOffHighBit(VuRadConvert&, void* d, const void* s, unsigned short dl, unsigned short sl)
{
    return elements<uint16_t, uint16_t>(d, s, dl, sl, [](uint16_t v) { return uint16_t(v & 0x7fff); });
}

int invertHighBit(VuRadConvert&, void* d, const void* s, unsigned short dl, unsigned short sl)
{
    return elements<uint16_t, uint16_t>(d, s, dl, sl, [](uint16_t v) { return uint16_t(v ^ 0x8000); });
}

// The destination gets the count from before the increment: a counter of 41 sends 41 and then
// holds 42. A two-byte counter at 65535 goes on to 0. The source has to be writable memory despite
// its const type.
int postIncrement(VuRadConvert& self, void* d, const void* s, unsigned short dl, unsigned short sl)
{
    if (dl < 2 || sl < 2) {
        self.Log(QStringLiteral("Error in odxPostIncrement()"), 1);
        return 0;
    }
    std::memcpy(d, s, std::min(dl, sl));
    // The counter lives in the host data; count it up in place within its length.
    void* counter = const_cast<void*>(s);
    writeValue(counter, sl, readValue(s, sl) + 1);
    return 1;
}

// Only the sizes are checked; no data is moved, and the caller learns from the 1 that the item is
// acceptable.
int flushingRequest(VuRadConvert& self, void*, const void*, unsigned short dl, unsigned short sl)
{
    if (sl >= 1 && dl >= 2)
        return 1;
    self.Log(QStringLiteral("Error in odxPostIncrement()"), 1);
    return 0;
}

int flushingReady(VuRadConvert& self, void*, const void*, unsigned short dl, unsigned short sl)
{
    if (sl >= 2 && dl >= 1)
        return 1;
    self.Log(QStringLiteral("Error in odxPostIncrement()"), 1);
    return 0;
}

// Passes the maintenance byte on. Going from 1 to 0 also requests a restart; the old mode is read
// before the destination is written, so the change is noticed even if both are the same byte.
int jorvMaintenance(VuRadConvert& self, void* d, const void* s, unsigned short dl, unsigned short sl)
{
    if (dl < 1 || sl < 1) {
        self.Log(QStringLiteral("Error in odxJorvMaintenance()"), 1);
        return 0;
    }
    const unsigned char v = *static_cast<const unsigned char*>(s);
    if (v == 0 && self.maintenance && *self.maintenance == 1 && self.flags) {
        *self.flags |= OdxFlagRestart;
        self.Log(QStringLiteral("Switching out of maintenance mode"), 2);
    }
    *static_cast<unsigned char*>(d) = v;
    return 1;
}

// The row numbers are the Index values of the header, for example float_to_ordinal in row 6. A row
// inserted in the middle would shift those after it, so the enum and ConversionCount have to
// change along with the table.
const VuRadConvert::Entry table[VuRadConvert::ConversionCount] = {
    {"none", none},
    {"int_to_float", plain<int32_t, float>},
    {"float_to_int", floatToInt},
    {"ordinal_to_int", plain<uint8_t, int32_t>},
    {"int_to_ordinal", intToOrdinal},
    {"ordinal_to_float", plain<uint8_t, float>},
    {"float_to_ordinal", floatToOrdinal},
    {"map_float_array", mapFloat},
    {"map_float_array_clamp", mapFloatClamp},
    {"map_float_array_notail", mapFloatNoTail},
    {"mx_stat_to_jorv_stat", mxStatToJorv},
    {"jorv_stat_to_mx_stat", jorvStatToMx},
    {"convert_minis", convertMinis},
    {"expand_target", expandTarget},
    {"mx_switch_control", mxSwitchControl},
    {"mx_control_status", mxControlStatus},
    {"jorv_switch_control", jorvSwitchControl},
    {"mask_off_high_bit", maskOffHighBit},
    {"invert_high_bit", invertHighBit},
    {"post_increment", postIncrement},
    {"mx_flushing_request", flushingRequest},
    {"jorv_flushing_ready", flushingReady},
    {"jorv_maintenance", jorvMaintenance},
    {"double_to_float", doubleToFloat},
    {"float_to_double", plain<float, double>},
    {"float_check", plain<uint32_t, uint32_t>},
};

} // namespace

const VuRadConvert::Entry* VuRadConvert::Table()
{
    return table;
}

// Tests one element for narrowing before its cast. The int case needs no cutting, as its values
// are whole already.
bool VuRadConvert::Keeps(int conversion, double value)
{
    switch (conversion) {
    case IntToOrdinal: return value >= 0.0 && value <= 255.0;
    case FloatToOrdinal: return wholePartIn(value, 0.0, 255.0);
    case FloatToInt: return wholePartIn(value, -2147483648.0, 2147483647.0);
    case DoubleToFloat: return jvl::elements::FitsFloat(value);
    default: return true;
    }
}

// The comparison is case-sensitive. A -1 handed on to Convert is refused there.
int VuRadConvert::Find(const QString& name)
{
    for (int i = 0; i < ConversionCount; ++i)
        if (name == QLatin1String(table[i].name))
            return i;
    return -1;
}

int VuRadConvert::Convert(int index, void* destination, const void* source, unsigned short destinationLength,
                          unsigned short sourceLength)
{
    if (index < 0 || index >= ConversionCount || !destination || !source)
        return 0;
    return table[index].function(*this, destination, source, destinationLength, sourceLength);
}

} // namespace vurad
