// The bytes of a Measurex line as the link's receive side takes them: ENQs and frames out of
// the stream, each frame checked, its header read and a function 3 range's data words read.
#include "measurexframe.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace jvl::measurex;
    Receiver receiver;
    for (size_t i = 0; i < size; ++i) {
        if (receiver.take(char(data[i])) != Receiver::FrameDone)
            continue;
        const QByteArray frame = receiver.frame();
        if (CheckFrame(frame) != Check::Good)
            continue;
        Request request;
        if (!request.read(frame.mid(1, frame.size() - 3).toUpper(), data[0] & 1))
            continue;
        const int n = request.count();
        if (n <= 0 || n >= kMaxWords || request.data.size() < 4 * n)
            continue;
        int sum = 0;
        for (int w = 0; w < n; ++w)
            sum += HexField(request.data, 4 * w, 4);
        Frame(HexText(sum, 4));
    }
    return 0;
}
