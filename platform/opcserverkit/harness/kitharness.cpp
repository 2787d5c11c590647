// Plays the outside OPC DA server kit: loads the server library, hands it recording
// callbacks and calls its exports on commands read from stdin, one per line:
//
//   jorv_opcserverkit_harness <library>
//
//   callbacks                     OnDefineDACallbacks with the recording callbacks
//   start [command line]          OnStartupSignal
//   create                        OnCreateServerItems
//   add|remove HANDLE...          OnAddItems / OnRemoveItems
//   request ITEMID VARTYPE        OnRequestItems with one item
//   write (HANDLE VARTYPE VALUE)...  OnWriteItems; VALUE is a scalar or LB:V1,V2,...
//   prop HANDLE ID                OnGetPropertyValue
//   query HANDLE                  OnQueryProperties
//   browse | params | registry | log LEVEL TEXT | quit
//   shutdown                      OnShutdownSignal (does not return)
//
// Every answer and every callback is one line on stdout, fields separated by tabs:
// "<command>\t<result>..." and "CreateItem\t<handle>\t<item id>\t<access>\t<value>",
// "DefineProperty\t<id>\t<name>\t<value>", "SetItemValue\t<handle>\t<value>\t<quality>\t<time>",
// "RemoveItem\t<handle>". Handles and results print in hexadecimal, values as
// "<vartype>:<value>" or "<vartype>[<lower bound>]:<v1>,<v2>,...".

#include <opcserverkit.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

using namespace opckit;

namespace {

// Callbacks may come from threads of the library, so a whole line is written under this lock and
// never mixes with another.
std::mutex outputLock;
// Set once by main before the first command; Export looks up every symbol in it.
void *library = nullptr;

void Say(const std::string &line)
{
    std::lock_guard<std::mutex> locker(outputLock);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    // Output to a pipe is buffered in blocks; without the flush the reader could wait for an
    // answer that is already written.
    std::fflush(stdout);
}

std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// Encodes each 16-bit unit on its own into one to three bytes: 0xb0 is below 0x800 and becomes
// 0xc2 0xb0. Null text gives an empty string.
std::string Utf8(const char16_t *text, std::size_t length)
{
    std::string out;
    for (std::size_t i = 0; text && i < length; ++i) {
        const char16_t c = text[i];
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xc0 | (c >> 6));
            out += char(0x80 | (c & 0x3f));
        } else {
            out += char(0xe0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3f));
            out += char(0x80 | (c & 0x3f));
        }
    }
    return out;
}

// For zero-terminated text; the "(null)" marker keeps a missing string apart from an empty one.
std::string Utf8(const char16_t *text)
{
    return text ? Utf8(text, std::char_traits<char16_t>::length(text)) : std::string("(null)");
}

std::u16string Utf16(const std::string &text)
{
    return std::u16string(text.begin(), text.end());  // item ids are ASCII here
}

// Takes the address of the stored value, so the same code reads a VARIANT's union and a slot of an
// array. Floating-point values print with the stream's default six significant digits.
std::string Element(VARTYPE vt, const void *p)
{
    std::ostringstream s;
    switch (vt) {
    // Without the cast to int, the stream would print the byte types as characters.
    case VT_I1: s << int(*static_cast<const std::int8_t *>(p)); break;
    case VT_UI1: s << int(*static_cast<const std::uint8_t *>(p)); break;
    case VT_I2: s << *static_cast<const std::int16_t *>(p); break;
    case VT_UI2: s << *static_cast<const std::uint16_t *>(p); break;
    case VT_I4: case VT_INT: s << *static_cast<const std::int32_t *>(p); break;
    case VT_UI4: case VT_UINT: s << *static_cast<const std::uint32_t *>(p); break;
    case VT_I8: s << *static_cast<const std::int64_t *>(p); break;
    case VT_UI8: s << *static_cast<const std::uint64_t *>(p); break;
    case VT_R4: s << *static_cast<const float *>(p); break;
    case VT_R8: case VT_DATE: s << *static_cast<const double *>(p); break;
    // Prints the raw number, so true appears as -1.
    case VT_BOOL: s << *static_cast<const VARIANT_BOOL *>(p); break;
    // The slot holds a pointer to the string. SysStringLen gives the length, so embedded zeros
    // don't cut the text, and a null BSTR prints as empty.
    case VT_BSTR: {
        const BSTR text = *static_cast<const BSTR *>(p);
        s << (text ? Utf8(text, SysStringLen(text)) : std::string());
        break;
    }
    default: s << "?"; break;
    }
    return s.str();
}

// The type prints in decimal with the array flag included: a double 1.5 gives "5:1.5", and an
// array of 1.5 and 2 with lower bound 1 gives "8197[1]:1.5,2".
std::string ValueText(const VARIANT *v)
{
    if (!v)
        return "(null)";
    std::ostringstream s;
    s << v->vt;
    if (v->vt & VT_ARRAY) {
        SAFEARRAY *array = v->parray;
        LONG lower = 0;
        // With these starting bounds, as with an empty array, whose upper bound is one below its
        // lower, the loop below does not run.
        LONG upper = -1;
        SafeArrayGetLBound(array, 1, &lower);
        SafeArrayGetUBound(array, 1, &upper);
        s << "[" << lower << "]:";
        void *data = nullptr;
        SafeArrayAccessData(array, &data);
        const VARTYPE vt = VARTYPE(v->vt & VT_TYPEMASK);
        const UINT size = SafeArrayGetElemsize(array);
        // The index counts from zero whatever the lower bound is, because the accessed data starts
        // at the first element.
        for (LONG i = 0; i <= upper - lower; ++i)
            s << (i ? "," : "") << Element(vt, static_cast<const char *>(data) + std::size_t(i) * size);
        SafeArrayUnaccessData(array);
    } else {
        // The union's members share one address, so llVal stands for whichever member the type
        // selects.
        s << ":" << Element(v->vt, &v->llVal);
    }
    return s.str();
}

// The four trailing arguments are printed exactly as received, so the reader can check that the
// library passes the expected constants.
HRESULT RecordCreateItem(DWORD handle, LPCWSTR itemId, DWORD access, const VARIANT *value, DWORD one, DWORD zero,
                         LONGLONG zero1, LONGLONG zero2)
{
    Say("CreateItem\t" + Hex(handle) + "\t" + Utf8(itemId) + "\t" + std::to_string(access) + "\t" + ValueText(value)
        + "\t" + std::to_string(one) + "\t" + std::to_string(zero) + "\t" + std::to_string(zero1) + "\t"
        + std::to_string(zero2));
    return S_OK;
}

HRESULT RecordRemoveItem(DWORD handle)
{
    Say("RemoveItem\t" + Hex(handle));
    return S_OK;
}

HRESULT RecordDefineProperty(DWORD id, BSTR name, const VARIANT *value)
{
    // The name is a BSTR, so its length is taken from the string itself rather than from a
    // terminator.
    Say("DefineProperty\t" + std::to_string(id) + "\t" + Utf8(name, SysStringLen(name)) + "\t" + ValueText(value));
    return S_OK;
}

HRESULT RecordSetItemValue(DWORD handle, const VARIANT *value, DWORD quality, FILETIME time)
{
    // The high half must be widened before the shift, since shifting a 32-bit value by 32 bits is
    // undefined.
    const std::uint64_t stamp = (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    Say("SetItemValue\t" + Hex(handle) + "\t" + ValueText(value) + "\t" + std::to_string(quality) + "\t"
        + std::to_string(stamp));
    return S_OK;
}

// Looks the symbol up anew on each call. A missing export ends the process with code 3, which
// differs from the 2 used for bad arguments or a failed load. F must match the export's real
// signature, as the cast checks nothing.
template<typename F>
F Export(const char *name)
{
    void *symbol = dlsym(library, name);
    if (!symbol) {
        Say(std::string("missing\t") + name);
        std::exit(3);
    }
    return reinterpret_cast<F>(symbol);
}

// Splits at any run of white space, so a single argument, such as a string value for write, can't
// contain a blank.
std::vector<std::string> Words(const std::string &line)
{
    std::istringstream s(line);
    std::vector<std::string> words;
    std::string w;
    while (s >> w)
        words.push_back(w);
    return words;
}

DWORD Number(const std::string &text)
{
    // Base 0 accepts "0x10" as 16 and "16" as 16, but reads a leading zero as octal, so "010" is
    // 8. Text that is no number gives 0.
    return DWORD(std::strtoul(text.c_str(), nullptr, 0));
}

// A VARIANT of the type from a scalar or "LB:V1,V2,..." text.
void MakeValue(VARTYPE vt, const std::string &text, VARIANT *v)
{
    VariantInit(v);
    // A colon anywhere selects the array form, for strings too. The caller owns the result and
    // must release it with VariantClear.
    const auto colon = text.find(':');
    std::vector<std::string> items;
    LONG lower = 0;
    if (colon == std::string::npos) {
        items.push_back(text);
    } else {
        lower = LONG(std::strtol(text.substr(0, colon).c_str(), nullptr, 10));
        std::istringstream list(text.substr(colon + 1));
        std::string item;
        // Nothing after the colon yields no items, so "1:" makes an empty array with lower bound
        // 1.
        while (std::getline(list, item, ','))
            items.push_back(item);
    }
    auto fill = [vt](VARIANT *target, const std::string &item) {
        target->vt = vt;
        switch (vt) {
        case VT_I4: target->lVal = LONG(std::strtol(item.c_str(), nullptr, 10)); break;
        case VT_R8: target->dblVal = std::strtod(item.c_str(), nullptr); break;
        case VT_BOOL: target->boolVal = item == "1" || item == "true" ? VARIANT_TRUE : VARIANT_FALSE; break;
        case VT_BSTR: target->bstrVal = SysAllocString(Utf16(item).c_str()); break;
        // The other integer types are stored through the 64-bit member; on a little-endian machine
        // the narrower members read its low bytes.
        default: target->llVal = std::strtoll(item.c_str(), nullptr, 10); break;
        }
    };
    if (colon == std::string::npos) {
        fill(v, items[0]);
        return;
    }
    SAFEARRAY *array = SafeArrayCreateVector(vt, lower, ULONG(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        VARIANT element;
        VariantInit(&element);
        fill(&element, items[i]);
        // Elements are addressed from the lower bound: "3:10,20" puts 10 at index 3 and 20 at
        // index 4.
        LONG index = lower + LONG(i);
        // SafeArrayPutElement expects the BSTR itself for strings but the address of the value for
        // other types.
        SafeArrayPutElement(array, &index, vt == VT_BSTR ? static_cast<void *>(element.bstrVal)
                                                         : static_cast<void *>(&element.llVal));
        // The array holds its own copy of a string, so the temporary one is freed here.
        VariantClear(&element);
    }
    v->vt = VARTYPE(vt | VT_ARRAY);
    v->parray = array;
}

// Needs at least one word, which main ensures. The answer is printed after the export returns, so
// callbacks made during the call come out before it. A known command with the wrong number of
// arguments falls through to the error line.
void Run(const std::vector<std::string> &w, const std::string &line)
{
    const std::string &c = w[0];
    if (c == "callbacks") {
        Say("callbacks\t" + Hex(DWORD(Export<DefineDACallbacksFn>("OnDefineDACallbacks")(
                                &RecordCreateItem, &RecordRemoveItem, &RecordDefineProperty, &RecordSetItemValue, 7, 8))));
    } else if (c == "start") {
        // Cuts the argument from the raw line instead of the words, so blanks inside the command
        // line survive; with no blank the library gets an empty string.
        const auto space = line.find(' ');
        const std::string commandLine = space == std::string::npos ? std::string() : line.substr(space + 1);
        Export<StartupSignalFn>("OnStartupSignal")(commandLine.c_str());
        Say("start\tdone");
    } else if (c == "create") {
        Say("create\t" + Hex(DWORD(Export<NoArgumentFn>("OnCreateServerItems")())));
    } else if (c == "add" || c == "remove") {
        std::vector<DWORD> handles;
        for (std::size_t i = 1; i < w.size(); ++i)
            handles.push_back(Number(w[i]));
        // Both exports share one signature, so only the name differs. With no handles given, the
        // count is 0.
        const HRESULT hr = Export<HandlesFn>(c == "add" ? "OnAddItems" : "OnRemoveItems")(DWORD(handles.size()),
                                                                                         handles.data());
        Say(c + "\t" + Hex(DWORD(hr)));
    } else if (c == "request" && w.size() == 3) {
        const std::u16string id = Utf16(w[1]);
        // The word "null" passes a null item id, which lets a test try that input.
        LPCWSTR ids[1] = {w[1] == "null" ? nullptr : id.c_str()};
        const VARTYPE types[1] = {VARTYPE(Number(w[2]))};
        Say("request\t" + Hex(DWORD(Export<RequestItemsFn>("OnRequestItems")(1, ids, types))));
    } else if (c == "write" && w.size() >= 4 && (w.size() - 1) % 3 == 0) {
        // Three words make one item: "write 0x1 5 2.5 0x2 8 abc" has seven words in all and writes
        // a double to handle 1 and a string to handle 2.
        const std::size_t n = (w.size() - 1) / 3;
        std::vector<DWORD> handles(n);
        std::vector<OPCITEMVQT> records(n);
        // The filler shows up as 0x12345678 in the answer for each result the library left unset.
        std::vector<HRESULT> results(n, HRESULT(0x12345678));
        for (std::size_t i = 0; i < n; ++i) {
            // Clears the whole record, so every field other than the value reaches the library as
            // zero.
            std::memset(&records[i], 0, sizeof(OPCITEMVQT));
            handles[i] = Number(w[1 + 3 * i]);
            MakeValue(VARTYPE(Number(w[2 + 3 * i])), w[3 + 3 * i], &records[i].vDataValue);
        }
        const HRESULT hr = Export<WriteItemsFn>("OnWriteItems")(DWORD(n), handles.data(), records.data(), results.data());
        std::string text = "write\t" + Hex(DWORD(hr));
        for (HRESULT r : results)
            text += "\t" + Hex(DWORD(r));
        // The values belong to the harness and are freed once the call is over, so the library
        // can't go on using pointers into them.
        for (OPCITEMVQT &r : records)
            VariantClear(&r.vDataValue);
        Say(text);
    } else if (c == "prop" && w.size() == 3) {
        VARIANT v;
        // Starts out empty, so a call that stores no value prints as "0:?".
        VariantInit(&v);
        const HRESULT hr = Export<GetPropertyValueFn>("OnGetPropertyValue")(Number(w[1]), LONG(Number(w[2])), &v);
        Say("prop\t" + Hex(DWORD(hr)) + "\t" + ValueText(&v));
        VariantClear(&v);
    } else if (c == "query" && w.size() == 2) {
        // The count and the pointer start with values that a library clearing its outputs would
        // replace, so outputs left alone show up as 99 and "array".
        DWORD count = 99;
        DWORD *ids = reinterpret_cast<DWORD *>(&count);
        const HRESULT hr = Export<QueryPropertiesFn>("OnQueryProperties")(Number(w[1]), &count, &ids);
        std::string text = "query\t" + Hex(DWORD(hr)) + "\t" + std::to_string(count) + "\t" + (ids ? "array" : "null");
        for (DWORD i = 0; ids && i < count; ++i)
            text += "\t" + std::to_string(ids[i]);
        // The array is the caller's to release with free, so the library has to allocate it with
        // malloc or an equivalent; the starting pointer is not heap memory and is skipped.
        std::free(ids == reinterpret_cast<DWORD *>(&count) ? nullptr : ids);
        Say(text);
    } else if (c == "browse") {
        // Each pointer starts as its own address, which is not null, and the count as 5, so "null"
        // and 0 in the answer prove that the library wrote them.
        LPWSTR full = reinterpret_cast<LPWSTR>(&full);
        DWORD count = 5;
        LPWSTR *list = reinterpret_cast<LPWSTR *>(&list);
        const HRESULT a = Export<BrowseChangePositionFn>("OnBrowseChangePosition")(0, 0, 0);
        const HRESULT b = Export<BrowseGetFullItemIdFn>("OnBrowseGetFullItemID")(0, 0, &full);
        const HRESULT d = Export<BrowseItemIdsFn>("OnBrowseItemIDs")(0, 0, 0, 0, 0, &count, &list);
        Say("browse\t" + Hex(DWORD(a)) + "\t" + Hex(DWORD(b)) + "\t" + Hex(DWORD(d)) + "\t" + (full ? "set" : "null")
            + "\t" + std::to_string(count) + "\t" + (list ? "set" : "null"));
    } else if (c == "params") {
        DWORD rate = 0, zero = 9;
        WCHAR separator = 0;
        // A 9 that survives in the answer marks a parameter the library did not fill in.
        BYTE f[4] = {9, 9, 9, 9};
        const HRESULT a = Export<GetDAServerParametersFn>("OnGetDAServerParameters")(&rate, &separator, &zero);
        const HRESULT b = Export<GetDAOptimizationParametersFn>("OnGetDAOptimizationParameters")(&f[0], &f[1], &f[2], &f[3]);
        // The separator is a lone character without a terminator, hence the explicit length of 1.
        // The four flags print side by side, so 1, 0, 1, 0 reads "1010".
        Say("params\t" + Hex(DWORD(a)) + "\t" + std::to_string(rate) + "\t" + Utf8(&separator, 1) + "\t"
            + std::to_string(zero) + "\t" + Hex(DWORD(b)) + "\t" + std::to_string(f[0]) + std::to_string(f[1])
            + std::to_string(f[2]) + std::to_string(f[3]));
    } else if (c == "registry") {
        const RegistryDefinition *da = Export<GetRegistryDefinitionFn>("OnGetDAServerRegistryDefinition")();
        const RegistryDefinition *ae = Export<GetRegistryDefinitionFn>("OnGetAEServerRegistryDefinition")();
        // The second definition counts as "ae-null" only when its class id, program id and vendor
        // are all null; the pointer to it must itself be valid.
        Say("registry\t" + Utf8(da->clsid) + "\t" + Utf8(da->appId) + "\t" + Utf8(da->progId) + "\t"
            + Utf8(da->versionProgId) + "\t" + Utf8(da->serverName) + "\t" + Utf8(da->versionServerName) + "\t"
            + Utf8(da->vendor) + "\t" + (ae->clsid || ae->progId || ae->vendor ? "ae-set" : "ae-null"));
    } else if (c == "log" && w.size() >= 3) {
        // Only the first word of the text reaches OnLog; further words are ignored.
        Say("log\t" + Hex(DWORD(Export<LogFn>("OnLog")(Number(w[1]), w[2].c_str()))) + "\t"
            + Hex(DWORD(Export<LogEnableFn>("OnLogEnable")(1))));
    } else if (c == "shutdown") {
        // Printed ahead of the call because a proper shutdown never comes back; the second line
        // appears only if it does.
        Say("shutdown");
        Export<ShutdownSignalFn>("OnShutdownSignal")();
        Say("shutdown returned");
    } else {
        Say("error\t" + line);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::printf("usage: jorv_opcserverkit_harness <server library>\n"
                    "   -h or --help this help\n"
                    "jorv_opcserverkit_harness plays the outside OPC DA server kit for the gateway tests: it\n"
                    "loads the server library, hands it recording callbacks and calls its exports on\n"
                    "commands read from stdin, one per line (see the head of kitharness.cpp).\n");
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <server library>\n", argv[0]);
        return 2;
    }
    // RTLD_NOW resolves every symbol at load time, so an undefined one fails here with a message
    // instead of in the middle of a command. RTLD_LOCAL keeps the library's symbols from serving
    // other libraries loaded later.
    library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 2;
    }
    // Tells the process at the other end that loading succeeded.
    Say("loaded");
    std::string line;
    // Commands run one at a time on this thread, and the end of input has the same effect as quit.
    while (std::getline(std::cin, line)) {
        const std::vector<std::string> w = Words(line);
        // Blank lines are skipped here, because the test below and Run both read the first word
        // unchecked.
        if (w.empty())
            continue;
        if (w[0] == "quit")
            break;
        Run(w, line);
    }
    // A kit that ends without the shutdown signal: the library's threads end with it.
    std::_Exit(0);
}
