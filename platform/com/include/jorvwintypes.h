#ifndef JORV_JORVWINTYPES_H
#define JORV_JORVWINTYPES_H

// The Win32 base types, records and result codes that the COM stand-in and its users
// need, with their Windows widths (LONG is 32 bits here as on Windows, not the 64-bit
// long of Linux). Wide characters are UTF-16 code units (char16_t): Linux's wchar_t is
// 32 bits wide, while every wide text of these interfaces is UTF-16.

#include <cstdint>
#include <cstddef>

typedef std::uint8_t BYTE;
typedef std::uint16_t WORD;
typedef std::uint32_t DWORD;
typedef std::int16_t SHORT;
typedef std::uint16_t USHORT;
typedef std::int32_t LONG;
typedef std::uint32_t ULONG;
typedef std::int64_t LONGLONG;
typedef std::uint64_t ULONGLONG;
typedef std::int32_t INT;
typedef std::uint32_t UINT;
typedef std::uintptr_t UINT_PTR;
typedef char CHAR;
typedef float FLOAT;
typedef double DOUBLE;
typedef std::int32_t BOOL;
typedef void *PVOID;
typedef std::int32_t HRESULT;

typedef char16_t WCHAR;
typedef WCHAR *LPWSTR;
typedef const WCHAR *LPCWSTR;

#ifndef TRUE
#  define TRUE 1
#endif
#ifndef FALSE
#  define FALSE 0
#endif

#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
constexpr HRESULT DISP_E_ARRAYISLOCKED = static_cast<HRESULT>(0x8002000Du);

// 100-nanosecond intervals since 1 January 1601, 00:00 UTC, split in two halves.
struct FILETIME
{
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

union ULARGE_INTEGER
{
    struct
    {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};

// A broken-down calendar time; wDayOfWeek counts from Sunday (0).
struct SYSTEMTIME
{
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// Whether the zero-terminated UTF-16 text at str cannot be read within its first maxChars
// characters. Linux offers no safe probe of foreign memory, so this stand-in only
// recognises the null pointer; any other pointer is taken as readable.
BOOL IsBadStringPtrW(LPCWSTR str, UINT_PTR maxChars);

#endif // JORV_JORVWINTYPES_H
