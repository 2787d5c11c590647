#include "ek9000images.h"

#include <jorvlib/handlersteps.h>

#include <memory>

namespace jvl {
namespace ek9000 {

namespace {

struct Module
{
    int moduleClass;
    int inAddress;
    int inWords;
    int outAddress;
    int outWords;
};

template <typename F>
void ForEachModule(const JorvIntArray &bus, F f)
{
    for (int r = 0; (r + 1) * kBusActColumns <= int(bus.size()); ++r) {
        const int *row = bus.data() + kBusActColumns * r;
        if (row[1] != 0)
            f(Module{row[1], row[2], row[3], row[4], row[5]});
    }
}

bool Inside(int address, int words, int total)
{
    return words > 0 && address >= 0 && address + words <= total;
}

// The output array of a module class, or none.
JorvWordArray *OutputArray(int moduleClass, const Images &images, int *kind)
{
    switch (moduleClass) {
    case DigitalOut:
    case DigitalInOut:
        *kind = 0;
        return images.digitalOutputs;
    case PwmOut:
    case PwmOut2:
        *kind = 1;
        return images.pwmOutputs;
    case AnalogOut:
    case AnalogInOut:
        *kind = 2;
        return images.analogOutputs;
    default:
        return nullptr;
    }
}

template <typename F>
void ForEachOutput(const JorvIntArray &bus, int outputWords, const Images &images, F f)
{
    const int total = qMin(outputWords, kImageWords);
    int next[3] = {};
    ForEachModule(bus, [&](const Module &m) {
        int kind = 0;
        JorvWordArray *array = OutputArray(m.moduleClass, images, &kind);
        if (array && Inside(m.outAddress, m.outWords, total))
            f(*array, &next[kind], m.outAddress, m.outWords);
    });
}

} // namespace

ModbusTransport *AddCouplerLink(LinkSupervisor &links, const QString &settings, int pollCycle, int linkTimeout,
                                bool simulated, LinkSupervisor::LogFunction log)
{
    auto transport = std::make_unique<ModbusTransport>(settings, ModbusFraming::Tcp);
    ModbusTransport *coupler = transport.get();
    links.addLink(std::move(transport));
    links.setLog(std::move(log));
    links.setRetryInterval(linkTimeout);
    links.setExchangeWindow(pollCycle + linkTimeout);
    links.setSimulated(simulated);
    return coupler;
}

JorvIntArray BusTable(const JorvIntArray &reference, const JorvIntArray &moduleList, int firstRowType,
                      BusTotals *totals)
{
    JorvIntArray act;
    ResetArray(act, kBusRows * kBusActColumns, 0);
    *totals = BusTotals();
    const int moduleRows = int(moduleList.size()) / kModuleColumns;
    for (int r = 0; r < kBusRows && 2 * r < int(reference.size()); ++r) {
        const int type = reference[2 * r];
        if (type < 1)
            continue;
        const int moduleRow = type - firstRowType;
        if (moduleRow < 0 || moduleRow >= moduleRows) {
            ++totals->refused;
            continue;
        }
        const int m = kModuleColumns * moduleRow;
        const int in = qMax(0, moduleList.value(m + 2));
        const int out = qMax(0, moduleList.value(m + 3));
        int *row = act.data() + kBusActColumns * r;
        row[0] = type;
        row[1] = moduleList.value(m + 1);
        row[2] = in > 0 ? totals->inputWords : -1;
        row[3] = in;
        row[4] = out > 0 ? totals->outputWords : -1;
        row[5] = out;
        totals->inputWords += in;
        totals->outputWords += out;
    }
    return act;
}

void TakeOutputs(const JorvIntArray &bus, int outputWords, const quint16 *image, const Images &to)
{
    ForEachOutput(bus, outputWords, to, [image](JorvWordArray &array, int *next, int address, int words) {
        for (int i = 0; i < words; ++i, ++*next) {
            if (*next < int(array.size()))
                array[*next] = image[address + i];
        }
    });
}

void PutOutputs(const JorvIntArray &bus, int outputWords, quint16 *image, const Images &from)
{
    ForEachOutput(bus, outputWords, from, [image](const JorvWordArray &array, int *next, int address, int words) {
        for (int i = 0; i < words; ++i, ++*next)
            image[address + i] = *next < int(array.size()) ? array[*next] : 0;
    });
}

void TakeInputs(const JorvIntArray &bus, int inputWords, const quint16 *image, const Images &to)
{
    const int total = qMin(inputWords, kImageWords);
    int digital = 0;
    int channel = 0;
    ForEachModule(bus, [&](const Module &m) {
        if (!Inside(m.inAddress, m.inWords, total))
            return;
        const quint16 *words = image + m.inAddress;
        if (m.moduleClass == DigitalIn || m.moduleClass == DigitalInOut) {
            for (int w = 0; w < m.inWords; ++w, ++digital) {
                if (to.digitalInputs && digital < int(to.digitalInputs->size()))
                    (*to.digitalInputs)[digital] = words[w];
            }
        } else if (m.moduleClass == AnalogIn || m.moduleClass == AnalogInOut) {
            // Each channel: a status word, then its value.
            for (int w = 0; w < m.inWords; w += 2, ++channel) {
                if (!to.analogInputs || channel >= int(to.analogInputs->size()))
                    continue;
                if (to.analogStatus && channel < int(to.analogStatus->size()))
                    (*to.analogStatus)[channel] = words[w];
                (*to.analogInputs)[channel] = w + 1 < m.inWords ? words[w + 1] : 0;
            }
        }
    });
}

bool StoreOutputWords(const DriverInstance &instance, JorvWordArray &image, const TagUpdate &u, OutputImage kind)
{
    // Digital words are the kit's raw output words; the others are numbers of their field.
    // Each word is a position of its own: a text leaves its word, the others are taken.
    const NonNumbers texts = NonNumbers::LeavePosition;
    switch (kind) {
    case OutputImage::Digital:
        return StoreWordsWhole(instance, image, u, texts);
    case OutputImage::Pwm:
        return StoreFieldsWhole(instance, image, u, elements::WireField::Numbers(0, 32767),
                                QStringLiteral("a PWM output word (0..32767 is 0..100 %)"), texts,
                                QStringLiteral("its word"));
    case OutputImage::Analog:
    default:
        return StoreFieldsWhole(instance, image, u, elements::WireField::Unsigned(16),
                                QStringLiteral("an analog output word"), texts, QStringLiteral("its word"));
    }
}

ModbusResult ReadImage(ModbusTransport &link, int address, int count, quint16 *words)
{
    count = qMin(count, kImageWords);
    ModbusResult result;
    result.reply = ModbusReply::Done;
    for (int done = 0; done < count && result.done(); done += kReadBlock)
        result = link.readInputRegisters(address + done, qMin(kReadBlock, count - done), words + done, 0);
    return result;
}

ModbusResult WriteImage(ModbusTransport &link, int address, int count, const quint16 *words)
{
    count = qMin(count, kImageWords);
    ModbusResult result;
    result.reply = ModbusReply::Done;
    for (int done = 0; done < count && result.done(); done += kWriteBlock)
        result = link.writeRegisters(address + done, qMin(kWriteBlock, count - done), words + done, 0);
    return result;
}

} // namespace ek9000
} // namespace jvl
