#ifndef JORV_EK9000IMAGES_H
#define JORV_EK9000IMAGES_H

// The process-image exchange with a Beckhoff EK9000 coupler over Modbus TCP that the spray
// drivers share: the link address, the bus table built from a reference configuration and a
// module list, the mapping of the coupler's images onto a driver's word arrays, and the block
// transfers (inputs from input register 0, outputs at 2048, at most 125 words a read and 123
// a write) over the kit's Modbus transport. Stateless; the driver owns the link and its arrays.

#include <jorvlib/driverarrays.h>
#include <jorvlib/jorv3lib_global.h>
#include <jorvlib/linksupervisor.h>
#include <jorvlib/tagtable.h>
#include <jorvlib/transportmodbus.h>


namespace jvl {
namespace ek9000 {

constexpr int kImageWords = 2048;  // the most words of either image exchanged
constexpr int kOutputBase = 2048;  // first register of the output image
constexpr int kReadBlock = 125;    // registers per read request
constexpr int kWriteBlock = 123;   // registers per write request
constexpr int kBusRows = 256;
constexpr int kBusActColumns = 6;  // type, class, input address, input words, output address, output words
constexpr int kModuleColumns = 4;  // part number, class, input words, output words

enum ModuleClass {
    Coupler = 1,
    DigitalIn = 2,
    DigitalOut = 3,
    DigitalInOut = 4,
    PwmOut = 5,
    PwmOut2 = 6,
    AnalogIn = 7,
    AnalogOut = 8,
    AnalogInOut = 9
};

// The coupler's link on a driver's supervisor: one Modbus TCP transport for the settings
// ("host[:port[:slave]]"), retried every link time-out, its heartbeat counting while an
// exchange completed within the poll cycle plus the time-out, never opened when simulated;
// the supervisor's lines go to log. The transport returned is owned by links.
JORV3LIB_EXPORT ModbusTransport *AddCouplerLink(LinkSupervisor &links, const QString &settings, int pollCycle,
                                                int linkTimeout, bool simulated, LinkSupervisor::LogFunction log);

// The bus table: per reference row (type, enable) the type, the class and words of its
// module-list row (type - firstRowType) and running input and output addresses (-1 for a
// module without words of that kind). Types below 1 leave their row empty; types past the
// module list are counted as refused and left empty too. The enable column is not read.
struct BusTotals
{
    int inputWords = 0;
    int outputWords = 0;
    int refused = 0;
};
JORV3LIB_EXPORT JorvIntArray BusTable(const JorvIntArray &reference, const JorvIntArray &moduleList,
                                      int firstRowType, BusTotals *totals);

// The driver's images that the bus table's modules feed, each in bus order.
struct Images
{
    JorvWordArray *digitalInputs = nullptr;
    JorvWordArray *digitalOutputs = nullptr;
    JorvWordArray *pwmOutputs = nullptr;
    JorvWordArray *analogInputs = nullptr;
    JorvWordArray *analogStatus = nullptr;
    JorvWordArray *analogOutputs = nullptr;
};

// Output image <-> the digital, PWM and analog output arrays; input image -> the digital
// input array and the analog (status, value) pairs. Only the words of a module that lie
// wholly inside the image's total (bounded by kImageWords) are used; an array that runs out
// drops further words when taking and gives 0 when putting.
JORV3LIB_EXPORT void TakeOutputs(const JorvIntArray &bus, int outputWords, const quint16 *image, const Images &to);
JORV3LIB_EXPORT void PutOutputs(const JorvIntArray &bus, int outputWords, quint16 *image, const Images &from);
JORV3LIB_EXPORT void TakeInputs(const JorvIntArray &bus, int inputWords, const quint16 *image, const Images &to);

// The output images a spray driver's tags write from outside. The field each word goes out
// in: a digital output word is a 16-bit pattern (-1 is every output of the module); a PWM
// word a pulse width, 0..32767 for 0..100 %; an analog output word an unsigned register word,
// passed to the terminal as written (so -1 is refused, never full scale).
enum class OutputImage { Digital, Pwm, Analog };

// A write of raw words into an output image: element k goes to word index + k when every
// element fits the image's field; otherwise the write is refused whole with one line naming
// the tag, the element and the value, and the tag shows the words in force again. An element
// that is no number at all (a text) leaves its word as it is, with one line, and the others
// are taken. Elements beyond the image are dropped. False for a refused write or a negative
// index.
JORV3LIB_EXPORT bool StoreOutputWords(const DriverInstance &instance, JorvWordArray &image, const TagUpdate &u,
                                      OutputImage kind);

// Block transfers of count words (bounded by kImageWords) over the driver's link, each
// block one request: reads from input registers, writes to holding registers. The first
// request that fails ends the transfer and gives its result.
JORV3LIB_EXPORT ModbusResult ReadImage(ModbusTransport &link, int address, int count, quint16 *words);
JORV3LIB_EXPORT ModbusResult WriteImage(ModbusTransport &link, int address, int count, const quint16 *words);

} // namespace ek9000
} // namespace jvl

#endif // JORV_EK9000IMAGES_H
