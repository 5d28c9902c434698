#pragma once
// CString: the program's text, UTF-16 code units (char16_t) as in the byte formats, with
// the class library's operations. Narrow texts from files and peers come in through the ANSI
// code page (CodePage.h); Linux-side texts (paths, console) through UTF-8.

#include "platform/base/WinTypes.h"

#include <compare>
#include <cstdarg>
#include <string>
#include <string_view>

class CString {
public:
    CString() = default;
    CString(const char16_t* text)
        : m_text(text ? text : u"")
    {
    }
    CString(const char16_t* text, int length);
    CString(std::u16string text)
        : m_text(std::move(text))
    {
    }
    CString(std::u16string_view text)
        : m_text(text)
    {
    }
    CString(char16_t ch, int repeat = 1);

    static CString FromAnsi(std::string_view ansi);
    static CString FromUtf8(std::string_view utf8);
    std::string ToAnsi() const;
    std::string ToUtf8() const;

    int GetLength() const noexcept { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const noexcept { return m_text.empty(); }
    void Empty() noexcept { m_text.clear(); }
    const char16_t* GetString() const noexcept { return m_text.c_str(); }
    operator const char16_t*() const noexcept { return m_text.c_str(); }
    const std::u16string& str() const noexcept { return m_text; }
    std::u16string_view view() const noexcept { return m_text; }

    // Out-of-range indices read as 0 and writes outside the text are ignored, rather than
    // touching memory beyond the text.
    char16_t GetAt(int index) const noexcept;
    void SetAt(int index, char16_t ch) noexcept;
    char16_t operator[](int index) const noexcept { return GetAt(index); }

    CString& operator=(const char16_t* text)
    {
        m_text = text ? text : u"";
        return *this;
    }
    CString& operator+=(const CString& other)
    {
        m_text += other.m_text;
        return *this;
    }
    CString& operator+=(const char16_t* text)
    {
        if (text)
            m_text += text;
        return *this;
    }
    CString& operator+=(char16_t ch)
    {
        m_text += ch;
        return *this;
    }
    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_text + b.m_text); }
    friend CString operator+(const CString& a, const char16_t* b) { return a + CString(b); }
    friend CString operator+(const char16_t* a, const CString& b) { return CString(a) + b; }
    friend CString operator+(const CString& a, char16_t b) { return CString(a.m_text + b); }

    friend bool operator==(const CString& a, const CString& b) noexcept { return a.m_text == b.m_text; }
    friend bool operator==(const CString& a, const char16_t* b) noexcept { return a.m_text == (b ? b : u""); }
    friend std::strong_ordering operator<=>(const CString& a, const CString& b) noexcept
    {
        return a.m_text <=> b.m_text;
    }

    // Ordinal comparison; NoCase folds ASCII and Latin-1 letters, which is what the program's
    // comparisons of file extensions, class names and settings need.
    int Compare(const char16_t* other) const noexcept;
    int CompareNoCase(const char16_t* other) const noexcept;

    CString Left(int count) const;
    CString Right(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;

    int Find(char16_t ch, int start = 0) const noexcept;
    int Find(const char16_t* sub, int start = 0) const noexcept;
    int ReverseFind(char16_t ch) const noexcept;
    int FindOneOf(const char16_t* set) const noexcept;

    CString& MakeUpper();
    CString& MakeLower();
    CString& Trim();
    CString& TrimLeft();
    CString& TrimRight();
    CString& TrimLeft(char16_t ch);
    CString& TrimRight(char16_t ch);
    int Replace(char16_t oldCh, char16_t newCh);
    int Replace(const char16_t* oldText, const char16_t* newText);
    int Insert(int index, const char16_t* text);
    int Delete(int index, int count = 1);
    int Remove(char16_t ch);

    // printf-style formatting. Conversions: d i u x X o c s S f F e E g G p %, flags - + space
    // 0 #, width and precision (also *), length modifiers h hh l ll I64 (ignored, except that
    // they select 64-bit integers for ll and I64). %s and %S take a const char16_t* (null
    // prints "(null)"); %c a char16_t passed as int.
    void Format(const char16_t* format, ...);
    void FormatV(const char16_t* format, va_list args);
    void AppendFormat(const char16_t* format, ...);

private:
    std::u16string m_text;
};

// Lower-casing of the characters that CompareNoCase folds.
char16_t FoldCase(char16_t ch) noexcept;
