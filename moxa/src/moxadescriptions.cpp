// The module descriptions by type word, one table per kind; a word missing from its kind's
// table gets that kind's "unknown" text.
#include "moxamodules.h"

#include <cstring>

namespace moxa {

namespace {

// One row of a description table. The last row of each table is its fallback: lookUp returns its
// text without comparing its type, so a new row must go above it.
struct Text
{
    unsigned short type;
    const char *text;
};

// Searched for every kind that ModuleDescription has no branch for. The power supply and the
// distributors are therefore found by type word alone, whatever kind text comes with them.
const Text kUnknown[] = {
    {0x7001, "System expansion power supply, 1.0 A (5 VDC)"},
    {0x7002, "Field power distributor, 10 A (24/48 VDC, 110/220 VAC)"},
    {0x7804, "Potential distributor, 8 ch, 0 VDC"},
    {0x7805, "Potential distributor, 8 ch, 24 VDC"},
    {0x7806, "Potential distributor, 8 ch, 4 ch / 24 VDC, 4 ch / 0 VDC"},
    {0, "*** unknown MOXA ioLogik module, please contact supplier ***"},
};

// The second hex digit of the type word agrees with the input count in the text, by the rule in
// MoxaModule::channelCount: 4 and 8 stand for themselves and 6 means 16, so 0x1600 has 16 inputs.
// Keep the two in step when adding a row.
const Text kDI[] = {
    {0x1400, "4 digital inputs, sink, 24 VDC, removable terminal block"},
    {0x1401, "4 digital inputs, source, 24 VDC, removable terminal block"},
    {0x1410, "4 digital inputs, sink, 48 VDC, removable terminal block"},
    {0x1411, "4 digital inputs, source, 48 VDC, removable terminal block"},
    {0x1450, "4 digital inputs,110 VAC, removable terminal block"},
    {0x1451, "4 digital inputs, 220 VAC, removable terminal block"},
    {0x1600, "16 digital inputs, sink, 24 VDC, 20-pin header"},
    {0x1601, "16 digital inputs, source, 24 VDC, 20-pin header"},
    {0x1800, "8 digital inputs, sink, 24 VDC, removable terminal block"},
    {0x1801, "8 digital inputs, source, 24 VDC, removable terminal block"},
    {0, "*** unknown MOXA ioLogik M1xxx DI module, please contact supplier ***"},
};

// Relay, triac and transistor outputs share this table, since the kind "DO" covers them all. The
// channel digit works as in kDI: 0x2250 has 2 outputs, 0x2800 has 8.
const Text kDO[] = {
    {0x2250, "2 Relay outputs, Form A (N.O.), 2A, removable terminal block"},
    {0x2254, "2 Triac outputs, 12 to 125 AC, 0.5A, removable terminal block"},
    {0x2400, "4 digital outputs, sink, MOSFET, 24 VDC, 0.5A, removable terminal block"},
    {0x2401, "4 digital outputs, source, MOSFET, 24 VDC, 0.5A, removable terminal block"},
    {0x2402, "4 digital outputs, sink, MOSFET, diag., 24 VDC, 0.5A, removable terminal block"},
    {0x2403, "4 digital outputs, source, MOSFET, diag., 24 VDC, 0.5A, removable terminal block"},
    {0x2404, "4 digital outputs, sink, MOSFET, diag., 24 VDC, 2A, removable terminal block"},
    {0x2405, "4 digital outputs, source, MOSFET, diag., 24 VDC, 2A, removable terminal block"},
    {0x2450, "4 Relay outputs, Form A (N.O.), 2A, removable terminal block"},
    {0x2600, "16 digital outputs, sink, MOSFET, 24 VDC, 0.3A, 20-pin header"},
    {0x2601, "16 digital outputs, sink, MOSFET, 24 VDC, 0.3A, 20-pin header"},
    {0x2800, "8 digital outputs, sink, MOSFET, 24 VDC, 0.5A, removable terminal block"},
    {0x2801, "8 digital outputs, source, MOSFET, 24 VDC, 0.5A, removable terminal block"},
    {0, "*** unknown MOXA ioLogik M2xxx DO module, please contact supplier ***"},
};

// The text is the only place here where an input's signal range appears; unlike the outputs, the
// inputs have no numeric range table beside them.
const Text kAI[] = {
    {0x3400, "4 analog inputs, 0 to 20 mA, 12-bit, removable terminal block"},
    {0x3401, "4 analog inputs, 0 to 20 mA, 14-bit, removable terminal block"},
    {0x3402, "4 analog inputs, 4 to 20 mA, 12-bit, removable terminal block"},
    {0x3403, "4 analog inputs, 4 to 20 mA, 14-bit, removable terminal block"},
    {0x3410, "4 analog inputs, 0 to 10V, 12-bit, removable terminal block"},
    {0x3411, "4 analog inputs, 0 to 10V, 14-bit, removable terminal block"},
    {0x3412, "4 analog inputs, -10 to 10V, 12-bit, removable terminal block"},
    {0x3413, "4 analog inputs, -10 to 10V, 14-bit, removable terminal block"},
    {0x3414, "4 analog inputs, 0 to 5V, single ended, 12-bit, removable terminal block"},
    {0x3415, "4 analog inputs, 0 to 5V, single ended, 14-bit, removable terminal block"},
    {0x3802, "8 analog inputs, 4 to 20 mA, 12-bit, removable terminal block"},
    {0x3810, "8 analog inputs, 0 to 10V, 12-bit, removable terminal block"},
    {0, "*** unknown MOXA ioLogik M3xxx AI module, please contact supplier ***"},
};

// A module added here needs a row in kAORanges as well. Without it the description is found but
// AnalogOutputRange returns false for the same type word.
const Text kAO[] = {
    {0x4201, "2 analog outputs, 0 to 20 mA, 12-bit, removable terminal block"},
    {0x4202, "2 analog outputs, 4 to 20 mA, 12-bit, removable terminal block"},
    {0x4210, "2 analog outputs, 0 to 10V, 12-bit, removable terminal block"},
    {0x4211, "2 analog outputs, -10 to 10V, 12-bit, removable terminal block"},
    {0x4212, "2 analog outputs, 0 to 5V, 12-bit, removable terminal block"},
    {0x4402, "4 analog outputs, 4 to 20 mA, 12-bit, removable terminal block"},
    {0x4410, "4 analog outputs, 0 to 10V, 12-bit, removable terminal block"},
    {0, "*** unknown MOXA ioLogik M4xxx AO module, please contact supplier ***"},
};

// The output range of each analog output module in kAO, in its unit (mA or V).
struct Range
{
    unsigned short type;
    // Lower end of the range, which need not be 0: it is 4.0 for a 4 to 20 mA module and -10.0 for
    // a bipolar voltage module.
    double low;
    double high;
};

// Has no fallback row, unlike the text tables, so an unlisted type is reported as a failure
// instead of getting a made-up range. Rows are matched by type, and their order does not matter.
const Range kAORanges[] = {
    {0x4201, 0.0, 20.0}, {0x4202, 4.0, 20.0}, {0x4210, 0.0, 10.0}, {0x4211, -10.0, 10.0},
    {0x4212, 0.0, 5.0},  {0x4402, 4.0, 20.0}, {0x4410, 0.0, 10.0},
};

// Temperature inputs, kept apart from kAI because they are a kind of their own, "AS", although
// their texts call them analog inputs.
const Text kAS[] = {
    {0x6200, "2 analog inputs, RTD: PT100, JPT100 300 Ohm, removable terminal block"},
    {0x6201, "2 analog inputs, thermo-couple: 30 mV(1 uV/bit), removable terminal block"},
    {0, "*** unknown MOXA ioLogik M6xxx AI module, please contact supplier ***"},
};

// The array is passed by reference so that N is deduced from the table; rows can be added without
// a count to maintain. A table needs at least its fallback row.
template <int N>
QString lookUp(const Text (&table)[N], unsigned short type)
{
    // Stops one short of the end to leave out the fallback row. For kAS, N is 3: rows 0 and 1 are
    // compared and row 2 is returned when neither matches.
    for (int i = 0; i < N - 1; ++i)
        if (table[i].type == type)
            return QString::fromLatin1(table[i].text);
    return QString::fromLatin1(table[N - 1].text);
}

} // namespace

// Both pointers must be valid when the type is listed, as they are written without a test. On
// false they are left untouched, so the caller must not use them unless it set them beforehand.
bool AnalogOutputRange(unsigned short type, double *low, double *high)
{
    for (const Range &r : kAORanges) {
        if (r.type == type) {
            *low = r.low;
            *high = r.high;
            return true;
        }
    }
    return false;
}

QString ModuleDescription(const char *kind, unsigned short type)
{
    // Compares the characters, not the pointers, and is case-sensitive: "di" would end up in
    // kUnknown. The kind must not be null.
    const auto is = [kind](const char *name) { return std::strcmp(kind, name) == 0; };
    // The type word is not looked at for a CPU; each one gets the same text.
    if (is("CPU"))
        return QStringLiteral("ioLogik E4200 CPU with 2 Ethernet ports and 1 RS-232 port");
    if (is("DI"))
        return lookUp(kDI, type);
    if (is("DO"))
        return lookUp(kDO, type);
    if (is("AI"))
        return lookUp(kAI, type);
    if (is("AO"))
        return lookUp(kAO, type);
    if (is("AS"))
        return lookUp(kAS, type);
    return lookUp(kUnknown, type);
}

} // namespace moxa
