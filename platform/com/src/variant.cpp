// BSTR, VARIANT and SAFEARRAY vectors of the COM stand-in.

#include "jorvcom.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

// A BSTR is preceded by its length in bytes (32 bits), as on Windows, so SysStringLen
// needs no scan and texts may hold zero characters.
constexpr std::size_t kPrefix = sizeof(std::uint32_t);

// Gives the bytes one element takes, or 0 for a type a vector cannot hold. SafeArrayCreateVector
// turns that 0 into a refusal, so a type added here must also be handled by ClearElements,
// SafeArrayCopy and the element calls if its elements own memory.
std::size_t ElementSize(VARTYPE vt)
{
    switch (vt) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
    case VT_R4:
        return 4;
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_I8:
    case VT_UI8:
        return 8;
    case VT_BSTR:
        return sizeof(BSTR);
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return 0;
    }
}

// The element at the given index, or nullptr when the index lies outside the vector.
char *ElementAt(SAFEARRAY *array, const LONG *indices)
{
    // Only indices[0] is read, because each array made here has one dimension.
    if (!array || !indices || !array->pvData)
        return nullptr;
    // The subtraction is done in 64 bits, since a large index minus a negative lower bound would
    // overflow a LONG. With lower bound 3 and four VT_R8 elements, index 5 gives offset 2 and byte
    // 16, while indices 2 and 7 give -1 and 4 and are refused.
    const LONGLONG offset = LONGLONG(indices[0]) - array->rgsabound[0].lLbound;
    if (offset < 0 || offset >= LONGLONG(array->rgsabound[0].cElements))
        return nullptr;
    return static_cast<char *>(array->pvData) + std::size_t(offset) * array->cbElements;
}

// Releases what the elements own but leaves the stale pointers in place, so the caller has to free
// the buffer straight afterwards. Types other than VT_BSTR and VT_VARIANT own nothing.
void ClearElements(SAFEARRAY *array)
{
    const ULONG count = array->rgsabound[0].cElements;
    if (array->vt == VT_BSTR) {
        BSTR *texts = static_cast<BSTR *>(array->pvData);
        for (ULONG i = 0; i < count; ++i)
            SysFreeString(texts[i]);
    } else if (array->vt == VT_VARIANT) {
        VARIANT *values = static_cast<VARIANT *>(array->pvData);
        for (ULONG i = 0; i < count; ++i)
            VariantClear(&values[i]);
    }
}

} // namespace

BOOL IsBadStringPtrW(LPCWSTR str, UINT_PTR maxChars)
{
    // Only the pointer is compared with null; the text itself is not read. A null text passes when
    // maxChars is 0.
    return (str == nullptr && maxChars > 0) ? TRUE : FALSE;
}

BSTR SysAllocStringLen(const OLECHAR *text, UINT length)
{
    // Keeps prefix, text and terminator together within 32 bits. With two-byte characters the
    // longest text is 2147483644 characters: 4 + 4294967288 + 2 bytes still fit.
    if (length > (std::numeric_limits<std::uint32_t>::max() - kPrefix) / sizeof(OLECHAR) - 1)
        return nullptr;
    const std::size_t bytes = std::size_t(length) * sizeof(OLECHAR);
    char *block = static_cast<char *>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    const std::uint32_t prefix = std::uint32_t(bytes);
    std::memcpy(block, &prefix, kPrefix);
    // Callers get the address just past the prefix, so the block can only be released through
    // SysFreeString, which steps back to its real start.
    BSTR result = reinterpret_cast<BSTR>(block + kPrefix);
    if (text)
        std::memcpy(result, text, bytes);
    else
        std::memset(result, 0, bytes);
    // The terminator is not counted in the prefix; it lets the BSTR be read as an ordinary
    // zero-terminated text.
    result[length] = 0;
    return result;
}

BSTR SysAllocString(const OLECHAR *text)
{
    if (!text)
        return nullptr;
    // Counts up to the first zero, so a text with zeros inside must go through SysAllocStringLen
    // to be kept whole.
    std::size_t length = 0;
    while (text[length])
        ++length;
    if (length > std::numeric_limits<UINT>::max())
        return nullptr;
    return SysAllocStringLen(text, UINT(length));
}

void SysFreeString(BSTR text)
{
    if (text)
        std::free(reinterpret_cast<char *>(text) - kPrefix);
}

UINT SysStringLen(BSTR text)
{
    if (!text)
        return 0;
    std::uint32_t bytes = 0;
    // The prefix holds bytes, not characters: a five-character text stores 10, which is divided
    // back to 5.
    std::memcpy(&bytes, reinterpret_cast<char *>(text) - kPrefix, kPrefix);
    return bytes / sizeof(OLECHAR);
}

void VariantInit(VARIANTARG *v)
{
    if (!v)
        return;
    // Overwrites the old content without freeing it, so a variant that owns something has to go
    // through VariantClear instead.
    std::memset(static_cast<void *>(v), 0, sizeof(VARIANT));
    v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG *v)
{
    if (!v)
        return E_INVALIDARG;
    // Tested first because a reference to an array carries both the VT_BYREF and the VT_ARRAY bit,
    // and its array belongs to someone else.
    if (v->vt & VT_BYREF) {
        // A reference owns nothing.
    } else if (v->vt & VT_ARRAY) {
        if (v->parray) {
            // A locked array refuses to be destroyed; the variant then stays as it was and still
            // owns it.
            const HRESULT hr = SafeArrayDestroy(v->parray);
            if (FAILED(hr))
                return hr;
        }
    } else if (v->vt == VT_BSTR) {
        SysFreeString(v->bstrVal);
    }
    // Back to VT_EMPTY, so clearing the same variant twice frees nothing twice.
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG *destination, const VARIANTARG *source)
{
    if (!destination || !source)
        return E_INVALIDARG;
    // Without this, copying a variant onto itself would make a needless deep copy.
    if (destination == source)
        return S_OK;
    // The copy is completed before the destination is touched, so running out of memory leaves the
    // destination unchanged. It also allows the source to be an element of the array the
    // destination owns.
    VARIANT copy;
    VariantInit(&copy);
    copy = *source;
    if (!(source->vt & VT_BYREF)) {
        if (source->vt & VT_ARRAY) {
            // The plain assignment above shared the source's array; the pointer is dropped before
            // SafeArrayCopy supplies a separate one.
            copy.parray = nullptr;
            if (source->parray) {
                const HRESULT hr = SafeArrayCopy(source->parray, &copy.parray);
                if (FAILED(hr))
                    return hr;
            }
        } else if (source->vt == VT_BSTR && source->bstrVal) {
            copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
            if (!copy.bstrVal)
                return E_OUTOFMEMORY;
        }
    }
    // The destination may hold a locked array and refuse. The finished copy is then released here,
    // since nobody else knows of it.
    const HRESULT hr = VariantClear(destination);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *destination = copy;
    return S_OK;
}

SAFEARRAY *SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements)
{
    const std::size_t size = ElementSize(vt);
    if (size == 0)
        return nullptr;
    // Keeps elements * size from overflowing std::size_t.
    if (elements > std::numeric_limits<std::size_t>::max() / size)
        return nullptr;
    SAFEARRAY *array = new (std::nothrow) SAFEARRAY;
    if (!array)
        return nullptr;
    array->cDims = 1;
    array->fFeatures = 0;
    array->cbElements = ULONG(size);
    array->cLocks = 0;
    array->rgsabound[0].cElements = elements;
    array->rgsabound[0].lLbound = lowerBound;
    array->vt = vt;
    // calloc zeroes the elements: 0 numbers, null BSTRs and VT_EMPTY variants.
    array->pvData = std::calloc(elements > 0 ? elements : 1, size);
    // An empty vector still gets room for one element, because calloc may return null for zero
    // bytes and that would look like a lack of memory here.
    if (!array->pvData) {
        delete array;
        return nullptr;
    }
    return array;
}

HRESULT SafeArrayDestroy(SAFEARRAY *array)
{
    if (!array)
        return S_OK;
    // Checked before anything is freed, so a refused array stays intact and can be destroyed once
    // it is unlocked.
    if (array->cLocks > 0)
        return DISP_E_ARRAYISLOCKED;
    // Must come before the buffer is freed, as the pointers to texts and nested arrays lie in it.
    ClearElements(array);
    std::free(array->pvData);
    delete array;
    return S_OK;
}

// Makes an independent, unlocked array with the same type and bounds. Once the copy pointer is
// accepted it is set to null, and it receives the array only after each element was copied.
HRESULT SafeArrayCopy(SAFEARRAY *source, SAFEARRAY **copy)
{
    if (!copy)
        return E_INVALIDARG;
    *copy = nullptr;
    if (!source)
        return S_OK;
    SAFEARRAY *result = SafeArrayCreateVector(source->vt, source->rgsabound[0].lLbound,
                                              source->rgsabound[0].cElements);
    if (!result)
        return E_OUTOFMEMORY;
    const ULONG count = source->rgsabound[0].cElements;
    if (source->vt == VT_BSTR) {
        const BSTR *from = static_cast<const BSTR *>(source->pvData);
        BSTR *to = static_cast<BSTR *>(result->pvData);
        for (ULONG i = 0; i < count; ++i) {
            // The slots not reached yet are still null from calloc, which is why a half-filled
            // result can simply be destroyed.
            if (from[i] && !(to[i] = SysAllocStringLen(from[i], SysStringLen(from[i])))) {
                SafeArrayDestroy(result);
                return E_OUTOFMEMORY;
            }
        }
    } else if (source->vt == VT_VARIANT) {
        const VARIANT *from = static_cast<const VARIANT *>(source->pvData);
        VARIANT *to = static_cast<VARIANT *>(result->pvData);
        for (ULONG i = 0; i < count; ++i) {
            // Recurses for nested arrays through VariantCopy and SafeArrayCopy. The target starts
            // as VT_EMPTY, so clearing it first frees nothing.
            const HRESULT hr = VariantCopy(&to[i], &from[i]);
            if (FAILED(hr)) {
                SafeArrayDestroy(result);
                return hr;
            }
        }
    } else {
        std::memcpy(result->pvData, source->pvData, std::size_t(count) * source->cbElements);
    }
    *copy = result;
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY *array)
{
    return array ? array->cDims : 0;
}

UINT SafeArrayGetElemsize(SAFEARRAY *array)
{
    return array ? array->cbElements : 0;
}

HRESULT SafeArrayGetVartype(SAFEARRAY *array, VARTYPE *vt)
{
    if (!array || !vt)
        return E_INVALIDARG;
    *vt = array->vt;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY *array, UINT dimension, LONG *lowerBound)
{
    if (!array || !lowerBound)
        return E_INVALIDARG;
    // Dimensions are counted from 1, unlike the rgsabound index.
    if (dimension != 1)
        return DISP_E_BADINDEX;
    *lowerBound = array->rgsabound[0].lLbound;
    return S_OK;
}

// The upper bound is inclusive: lower bound 3 with 4 elements gives 6, and an empty vector reports
// one less than its lower bound, such as -1 for 0.
HRESULT SafeArrayGetUBound(SAFEARRAY *array, UINT dimension, LONG *upperBound)
{
    if (!array || !upperBound)
        return E_INVALIDARG;
    if (dimension != 1)
        return DISP_E_BADINDEX;
    *upperBound = LONG(LONGLONG(array->rgsabound[0].lLbound) + array->rgsabound[0].cElements - 1);
    return S_OK;
}

// Hands out copies: the caller must free a BSTR with SysFreeString and a variant with
// VariantClear. Whatever value pointed to before is overwritten without being freed.
HRESULT SafeArrayGetElement(SAFEARRAY *array, LONG *indices, void *value)
{
    if (!array || !indices || !value)
        return E_INVALIDARG;
    char *element = ElementAt(array, indices);
    if (!element)
        return DISP_E_BADINDEX;
    if (array->vt == VT_BSTR) {
        const BSTR text = *reinterpret_cast<BSTR *>(element);
        BSTR copy = nullptr;
        if (text && !(copy = SysAllocStringLen(text, SysStringLen(text))))
            return E_OUTOFMEMORY;
        *static_cast<BSTR *>(value) = copy;
    } else if (array->vt == VT_VARIANT) {
        VARIANT *out = static_cast<VARIANT *>(value);
        // The caller's variant may be uninitialised, and VariantCopy clears its destination, so
        // stray bytes could otherwise be taken for a pointer to free.
        VariantInit(out);
        return VariantCopy(out, reinterpret_cast<VARIANT *>(element));
    } else {
        std::memcpy(value, element, array->cbElements);
    }
    return S_OK;
}

HRESULT SafeArrayPutElement(SAFEARRAY *array, LONG *indices, void *value)
{
    if (!array || !indices)
        return E_INVALIDARG;
    char *element = ElementAt(array, indices);
    if (!element)
        return DISP_E_BADINDEX;
    if (array->vt == VT_BSTR) {
        // For texts, value is the BSTR itself, not its address as in SafeArrayGetElement. Null is
        // allowed and stores a null BSTR.
        const BSTR text = static_cast<BSTR>(value);
        BSTR copy = nullptr;
        if (text && !(copy = SysAllocStringLen(text, SysStringLen(text))))
            return E_OUTOFMEMORY;
        // The old text is freed only after the new copy exists, so a failed allocation keeps it
        // and a slot may be given its own text.
        BSTR *slot = reinterpret_cast<BSTR *>(element);
        SysFreeString(*slot);
        *slot = copy;
    } else if (array->vt == VT_VARIANT) {
        if (!value)
            return E_INVALIDARG;
        return VariantCopy(reinterpret_cast<VARIANT *>(element), static_cast<VARIANT *>(value));
    } else {
        if (!value)
            return E_INVALIDARG;
        std::memcpy(element, value, array->cbElements);
    }
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY *array, void **data)
{
    if (!array || !data)
        return E_INVALIDARG;
    // Locks nest: each successful call needs its own SafeArrayUnaccessData before SafeArrayDestroy
    // will accept the array.
    ++array->cLocks;
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY *array)
{
    if (!array)
        return E_INVALIDARG;
    // Refuses an unlock without a lock, so the count cannot drop below zero.
    if (array->cLocks == 0)
        return E_FAIL;
    --array->cLocks;
    return S_OK;
}
