#ifndef JORV_JORVCOM_H
#define JORV_JORVCOM_H

// Stand-in for the COM and OLE Automation value types on Linux: VARIANT with its type
// codes, one-dimensional SAFEARRAYs (vectors), BSTR, VARIANT_BOOL and OLE Automation
// dates, with the calls of the Windows API of the same names. Only what the conversions
// of jorv3lib and the OPC gateways use is here. Memory ownership follows COM: a VARIANT
// owns its BSTR or SAFEARRAY and VariantClear frees them; SafeArrayGetElement hands out
// copies that the caller frees. None of the calls is thread-safe on the same object.

#include "jorvwintypes.h"
#include "jorvcstring.h"

typedef WCHAR OLECHAR;
typedef OLECHAR *BSTR;           // length-prefixed, zero-terminated UTF-16 text
typedef const OLECHAR *LPCOLESTR;
typedef std::int16_t VARIANT_BOOL;
typedef double DATE;             // days since 30 December 1899, midnight
typedef std::uint16_t VARTYPE;
typedef LONG SCODE;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0fff
};

struct SAFEARRAYBOUND
{
    ULONG cElements;
    LONG lLbound;
};

// Only vectors (one dimension) exist in this stand-in. Windows keeps the element type in
// front of the descriptor; here it is the trailing field vt (read it with
// SafeArrayGetVartype).
struct SAFEARRAY
{
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    PVOID pvData;
    SAFEARRAYBOUND rgsabound[1];
    VARTYPE vt;
};

struct tagVARIANT;
typedef tagVARIANT VARIANT;
typedef tagVARIANT VARIANTARG;

// The Windows VARIANT nests its value union in two named levels; this stand-in keeps the
// same member names in one anonymous union, so v.vt and v.dblVal read as on Windows.
struct tagVARIANT
{
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        DATE date;
        BSTR bstrVal;
        SAFEARRAY *parray;
        VARIANT *pvarVal;
        PVOID byref;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
    };
};

// BSTR: SysAllocString(nullptr) gives nullptr; SysFreeString(nullptr) does nothing.
BSTR SysAllocString(const OLECHAR *text);
BSTR SysAllocStringLen(const OLECHAR *text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);

// VARIANT
void VariantInit(VARIANTARG *v);
HRESULT VariantClear(VARIANTARG *v);
HRESULT VariantCopy(VARIANTARG *destination, const VARIANTARG *source);

// SAFEARRAY vectors of VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_INT, VT_UINT,
// VT_ERROR, VT_R4, VT_R8, VT_CY, VT_DATE, VT_I8, VT_UI8, VT_BOOL, VT_BSTR and VT_VARIANT;
// new elements are zero (empty VARIANTs, null BSTRs). Any other type gives nullptr.
SAFEARRAY *SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements);
HRESULT SafeArrayDestroy(SAFEARRAY *array);
HRESULT SafeArrayCopy(SAFEARRAY *source, SAFEARRAY **copy);
UINT SafeArrayGetDim(SAFEARRAY *array);
UINT SafeArrayGetElemsize(SAFEARRAY *array);
HRESULT SafeArrayGetVartype(SAFEARRAY *array, VARTYPE *vt);
HRESULT SafeArrayGetLBound(SAFEARRAY *array, UINT dimension, LONG *lowerBound);
HRESULT SafeArrayGetUBound(SAFEARRAY *array, UINT dimension, LONG *upperBound);
// For VT_BSTR, GetElement stores a new BSTR copy into *(BSTR *)value and PutElement takes
// the BSTR itself as value and stores a copy; for VT_VARIANT both copy through VARIANT*.
HRESULT SafeArrayGetElement(SAFEARRAY *array, LONG *indices, void *value);
HRESULT SafeArrayPutElement(SAFEARRAY *array, LONG *indices, void *value);
HRESULT SafeArrayAccessData(SAFEARRAY *array, void **data);
HRESULT SafeArrayUnaccessData(SAFEARRAY *array);

// OLE Automation dates, as Windows converts them: years 100 to 9999; whole seconds
// (wMilliseconds is ignored going in, 0 coming out; the time is rounded to the nearest
// second). Before 30 December 1899 the fraction still counts the time of day forward
// (-1.25 is 29 December 1899, 06:00). Both return TRUE on success, FALSE otherwise.
INT SystemTimeToVariantTime(const SYSTEMTIME *systemTime, DOUBLE *variantTime);
INT VariantTimeToSystemTime(DOUBLE variantTime, SYSTEMTIME *systemTime);

#endif // JORV_JORVCOM_H
