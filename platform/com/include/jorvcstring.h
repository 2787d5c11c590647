#ifndef JORV_JORVCSTRING_H
#define JORV_JORVCSTRING_H

// Stand-in for the ATL wide string (CStringW, spelled CString in Unicode builds): an owned,
// zero-terminated UTF-16 text. Only construction, length and read access are offered.

#include "jorvwintypes.h"

#include <string>

class CString
{
public:
    CString() = default;
    CString(LPCWSTR text) : m_text(text ? text : u"") {}
    CString(LPCWSTR text, int length)
        : m_text(text && length > 0 ? std::u16string(text, std::size_t(length)) : std::u16string())
    {
    }

    int GetLength() const { return int(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    LPCWSTR GetString() const { return m_text.c_str(); }
    operator LPCWSTR() const { return m_text.c_str(); }

    bool operator==(const CString &other) const { return m_text == other.m_text; }
    bool operator!=(const CString &other) const { return m_text != other.m_text; }

private:
    std::u16string m_text;
};

#endif // JORV_JORVCSTRING_H
