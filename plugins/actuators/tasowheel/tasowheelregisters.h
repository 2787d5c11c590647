#ifndef JVL_TASOWHEELREGISTERS_H
#define JVL_TASOWHEELREGISTERS_H

// The holding registers of a Tasowheel slave controller: the four blocks the poll reads,
// the registers it writes, and how each word becomes a value of the instance's working
// copy. No I/O here.

#include <jorvlib/elementconversions.h>

#include <cstdint>

namespace jvl {

class TasoWheelCommon;

namespace tasowheel {

// Blocks read by the poll step: address and register count.
const int kBlockA = 0;          // actual data, every step
const int kBlockACount = 21;
const int kBlockB = 0x48;       // bus diagnostics, firmware newer than 4.05
const int kBlockBCount = 4;
const int kBlockC = 0xAC00;     // first setup block, after a connect or reboot
const int kBlockCCount = 64;
const int kBlockD = 0xAC40;     // second setup block
const int kBlockDCount = 64;

// Registers written.
const int kRegisterReset = 4;             // 0xFF00: high byte FF resets the processor
const uint16_t kResetCommand = 0xFF00;
const int kRegisterSetpoint = 5;          // 5 and 6: signed 32-bit count, high word first
const int kRegisterBusAddress = 0xAC04;   // reset speed high byte, new slave id low byte
const int kRegisterLocate = 0xAC13;       // locate max moves high byte, parameter bits low
const int kRegisterLocateStepSize = 0xAC63;
const int kRegisterPositionDeadBand = 0xAC64;  // dead band in % x position slope
const int kRegisterLocateSensorDelay = 0xAC65; // ms
const int kRegisterLock = 0xAC7F;

// The value of the register lock that opens the setup registers for writing; any other
// value keeps them locked (0 after power-up).
const int kRegisterLockOpen = 0x5A5A;

// A write the controller refused (an exception reply) is tried again after this long, in ms.
const int kRefusedWriteRetry = 10000;
// The zone status of a step in which the unit refused a request: LOCKED for a write refused
// while its setup registers are locked, NAK for any other refusal.
const int kStatusRefused = 11;
const int kStatusLocked = 12;

// The fields the written values go out in.
inline elements::WireField SetpointCountField() { return elements::WireField::Signed(32); }  // registers 5, 6
inline elements::WireField ByteField() { return elements::WireField::Unsigned(8); }   // 0xAC13 hi, 0xAC04 hi
inline elements::WireField ParameterBitsField() { return elements::WireField::Pattern(8); }  // 0xAC13 lo
inline elements::WireField WordField() { return elements::WireField::Unsigned(16); }  // 0xAC63, 0xAC64, 0xAC65

// Divisors of the measurements.
const double kFeedbackCountsPerVolt = 16003.663003663005;   // 65535 / 4.095
const double kExternalCountsPerVolt = 249.81684981684984;   // 1023 / 4.095
const double kCountsPerPercent = 65535.0 / 100.0;

// Parameter bits (low byte of kRegisterLocate).
const int kParameterLocationOn = 1 << 1;
const int kParameterIgnoreError = 1 << 5;
// Status flags: register 20 low byte in bits 0-7, register 14 low byte in bits 8-15.
const int kFlagLocationReady = 1 << 0;
const int kFlagLocationError = 1 << 2;

// Rounded to a whole number with halves upward (also for negative numbers), as a double:
// whether it fits the register it goes out in is the caller's to check (RoundedFits).
double RoundHalfUp(double x);

// Store a block read from `unit` into the working copy; zone rows only for zones,
// the pressure only for sensor units. words holds the block's count of registers.
void StoreBlockA(TasoWheelCommon &c, int unit, const uint16_t *words);
void StoreBlockB(TasoWheelCommon &c, int unit, const uint16_t *words);
void StoreBlockC(TasoWheelCommon &c, int unit, const uint16_t *words);
void StoreBlockD(TasoWheelCommon &c, int unit, const uint16_t *words);

// The pressure alarm bits of sensor s (low: bit 24 + s, high: bit 28 + s, for the first four
// sensors) after a reading p, with a tenth of the range as hysteresis.
unsigned int PressureAlarms(unsigned int bits, int sensor, double p, double minimum, double maximum);

// The setpoint count of a zone: (setpoint + position offset) x slope plus the zone's
// calibration offset in counts, rounded, in *count. False when it does not fit the signed
// 32-bit count of registers 5 and 6 (a slope or offset far beyond the travel): such a
// count is never sent, neither cut nor limited.
bool SetpointCount(const TasoWheelCommon &c, int zone, double setpoint, qint64 *count);

} // namespace tasowheel
} // namespace jvl

#endif // JVL_TASOWHEELREGISTERS_H
