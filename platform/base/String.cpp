/*
 * Implements the longer operations of a UTF-16 string over one std::u16string, m_text, which is
 * its whole state. Lengths and positions are ints counting code units, so a character stored as a
 * surrogate pair counts as two. Slices and Insert clamp their arguments into the text, whereas
 * searches answer -1 when nothing is found or the start is out of range. Trimming and case changes
 * edit in place and return the string itself, so that calls can be chained. Formatting runs
 * through FormatV, which parses the format here and leaves the digits of each number to snprintf.
 */
#include "platform/base/String.h"

#include "platform/base/CodePage.h"

#include <algorithm>
#include <cstdio>
#include <string>

// Copies exactly length units without stopping at a zero unit, so text must hold at least that
// many. A null text or a length of 0 or less gives an empty string.
CString::CString(const char16_t* text, int length)
{
    if (text && length > 0)
        m_text.assign(text, static_cast<size_t>(length));
}

CString::CString(char16_t ch, int repeat)
{
    if (repeat > 0)
        m_text.assign(static_cast<size_t>(repeat), ch);
}

CString CString::FromAnsi(std::string_view ansi) { return CString(kavro::AnsiToUtf16(ansi)); }

CString CString::FromUtf8(std::string_view utf8) { return CString(kavro::Utf8ToUtf16(utf8)); }

std::string CString::ToAnsi() const { return kavro::Utf16ToAnsi(m_text); }

std::string CString::ToUtf8() const { return kavro::Utf16ToUtf8(m_text); }

char16_t CString::GetAt(int index) const noexcept
{
    // The index equal to the length also reads as 0, like the terminator of a C string.
    if (index < 0 || index >= GetLength())
        return 0;
    return m_text[static_cast<size_t>(index)];
}

void CString::SetAt(int index, char16_t ch) noexcept
{
    if (index >= 0 && index < GetLength())
        m_text[static_cast<size_t>(index)] = ch;
}

char16_t FoldCase(char16_t ch) noexcept
{
    if (ch >= u'A' && ch <= u'Z')
        return static_cast<char16_t>(ch + 32);
    // 0xD7 is the multiplication sign, sitting among the Latin-1 capitals, and must stay as it is.
    // Example: 0xC9 (É) becomes 0xE9 (é).
    if (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7)
        return static_cast<char16_t>(ch + 32);
    return ch;
}

// The reverse of FoldCase over the same ranges. 0xDF (ß) and 0xFF (ÿ) stay unchanged, since
// neither has a single capital within Latin-1; 0xF7 is the division sign.
static char16_t UpperCase(char16_t ch) noexcept
{
    if (ch >= u'a' && ch <= u'z')
        return static_cast<char16_t>(ch - 32);
    if (ch >= 0xE0 && ch <= 0xFE && ch != 0xF7)
        return static_cast<char16_t>(ch - 32);
    return ch;
}

// Compares code unit values, a null other counting as empty text, and reduces the library's result
// to -1, 0 or 1.
int CString::Compare(const char16_t* other) const noexcept
{
    const int c = std::u16string_view(m_text).compare(other ? other : u"");
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Both sides are folded to lower case before they are ordered, so the order can differ from
// Compare: "_" (0x5F) comes before "A" here, because A is compared as 0x61, but after it in
// Compare, where A is 0x41.
int CString::CompareNoCase(const char16_t* other) const noexcept
{
    std::u16string_view b(other ? other : u"");
    const size_t n = std::min(m_text.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char16_t x = FoldCase(m_text[i]);
        const char16_t y = FoldCase(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // The common part is equal, so the shorter text comes first.
    if (m_text.size() == b.size())
        return 0;
    return m_text.size() < b.size() ? -1 : 1;
}

CString CString::Left(int count) const
{
    count = std::clamp(count, 0, GetLength());
    return CString(m_text.substr(0, static_cast<size_t>(count)));
}

CString CString::Right(int count) const
{
    count = std::clamp(count, 0, GetLength());
    return CString(m_text.substr(m_text.size() - static_cast<size_t>(count)));
}

// The full length is more than can follow a positive first; the two-argument form cuts it down to
// what remains.
CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const
{
    first = std::clamp(first, 0, GetLength());
    // Clamping first beforehand keeps the upper bound here from going negative. Example: Mid(3,
    // 10) on 5 units yields the last 2.
    count = std::clamp(count, 0, GetLength() - first);
    return CString(m_text.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

int CString::Find(char16_t ch, int start) const noexcept
{
    if (start < 0 || start >= GetLength())
        return -1;
    const size_t p = m_text.find(ch, static_cast<size_t>(start));
    return p == std::u16string::npos ? -1 : static_cast<int>(p);
}

int CString::Find(const char16_t* sub, int start) const noexcept
{
    // Unlike the search for a single unit, a start equal to the length is accepted: an empty sub
    // is found there, and any other gives -1.
    if (!sub || start < 0 || start > GetLength())
        return -1;
    const size_t p = m_text.find(sub, static_cast<size_t>(start));
    return p == std::u16string::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(char16_t ch) const noexcept
{
    const size_t p = m_text.rfind(ch);
    return p == std::u16string::npos ? -1 : static_cast<int>(p);
}

int CString::FindOneOf(const char16_t* set) const noexcept
{
    if (!set)
        return -1;
    const size_t p = m_text.find_first_of(set);
    return p == std::u16string::npos ? -1 : static_cast<int>(p);
}

CString& CString::MakeUpper()
{
    for (auto& c : m_text)
        c = UpperCase(c);
    return *this;
}

CString& CString::MakeLower()
{
    for (auto& c : m_text)
        c = FoldCase(c);
    return *this;
}

// Covers tab to carriage return (0x09 to 0x0D), the space, the no-break space (0xA0) and the
// ideographic space (0x3000).
static bool IsSpace(char16_t c) noexcept { return c == u' ' || (c >= 0x09 && c <= 0x0D) || c == 0xA0 || c == 0x3000; }

CString& CString::TrimLeft()
{
    size_t i = 0;
    while (i < m_text.size() && IsSpace(m_text[i]))
        ++i;
    m_text.erase(0, i);
    return *this;
}

CString& CString::TrimRight()
{
    size_t n = m_text.size();
    while (n > 0 && IsSpace(m_text[n - 1]))
        --n;
    m_text.resize(n);
    return *this;
}

// Cutting the end first leaves fewer units to move when the front is erased.
CString& CString::Trim() { return TrimRight().TrimLeft(); }

CString& CString::TrimLeft(char16_t ch)
{
    size_t i = 0;
    while (i < m_text.size() && m_text[i] == ch)
        ++i;
    m_text.erase(0, i);
    return *this;
}

CString& CString::TrimRight(char16_t ch)
{
    size_t n = m_text.size();
    while (n > 0 && m_text[n - 1] == ch)
        --n;
    m_text.resize(n);
    return *this;
}

int CString::Replace(char16_t oldCh, char16_t newCh)
{
    int n = 0;
    for (auto& c : m_text) {
        if (c == oldCh) {
            c = newCh;
            ++n;
        }
    }
    return n;
}

// Replaces matches from left to right without overlap and does not search inserted text again.
// Example: replacing "aa" by "a" in "aaa" gives "aa" and returns 1.
int CString::Replace(const char16_t* oldText, const char16_t* newText)
{
    std::u16string_view from(oldText ? oldText : u"");
    std::u16string_view to(newText ? newText : u"");
    // An empty pattern would match at every position without moving pos forward, and the loop
    // would not end.
    if (from.empty())
        return 0;
    int n = 0;
    // The result is built apart from m_text, so oldText and newText may point into this very
    // string until the final move.
    std::u16string out;
    size_t pos = 0;
    for (;;) {
        const size_t hit = m_text.find(from, pos);
        if (hit == std::u16string::npos)
            break;
        out.append(m_text, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
        ++n;
    }
    out.append(m_text, pos);
    m_text = std::move(out);
    return n;
}

// A negative index inserts at the front and one past the end appends; a null text changes nothing.
// The length is returned in every case.
int CString::Insert(int index, const char16_t* text)
{
    index = std::clamp(index, 0, GetLength());
    if (text)
        m_text.insert(static_cast<size_t>(index), text);
    return GetLength();
}

int CString::Delete(int index, int count)
{
    // Limiting count to what remains lets a caller pass a huge count to delete through to the end.
    if (index >= 0 && index < GetLength() && count > 0)
        m_text.erase(static_cast<size_t>(index), static_cast<size_t>(std::min(count, GetLength() - index)));
    return GetLength();
}

int CString::Remove(char16_t ch)
{
    const size_t before = m_text.size();
    std::erase(m_text, ch);
    return static_cast<int>(before - m_text.size());
}

void CString::Format(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::AppendFormat(const char16_t* format, ...)
{
    // FormatV clears its target first, so the new text is formatted into a separate string and
    // then appended.
    CString more;
    va_list args;
    va_start(args, format);
    more.FormatV(format, args);
    va_end(args);
    m_text += more.m_text;
}

namespace {

void AppendAscii(std::u16string& out, const char* text)
{
    // Going through unsigned char keeps a byte above 0x7F from being sign-extended into a unit
    // such as 0xFFE9.
    for (; *text; ++text)
        out.push_back(static_cast<unsigned char>(*text));
}

void Pad(std::u16string& out, std::u16string_view body, int width, bool left, char16_t fill = u' ')
{
    // A width of -1, meaning none was given, ends up as no padding, as does a body already wider
    // than the field.
    const int padding = std::max(0, width - static_cast<int>(body.size()));
    if (!left)
        out.append(static_cast<size_t>(padding), fill);
    out.append(body);
    if (left)
        out.append(static_cast<size_t>(padding), u' ');
}

} // namespace

// Walks the format once, reading each specification in the order flags, width, precision, length,
// conversion. Arguments are taken from args in that same order, so the types read here must match
// what the caller passed.
void CString::FormatV(const char16_t* format, va_list args)
{
    m_text.clear();
    if (!format)
        return;
    for (const char16_t* p = format; *p; ++p) {
        if (*p != u'%') {
            m_text.push_back(*p);
            continue;
        }
        ++p;
        if (*p == u'%') {
            m_text.push_back(u'%');
            continue;
        }
        std::string flags;
        while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'0' || *p == u'#')
            flags.push_back(static_cast<char>(*p++));
        int width = -1;
        if (*p == u'*') {
            width = va_arg(args, int);
            // A negative width from an argument means left alignment in the field of its absolute
            // value, as in printf.
            if (width < 0) {
                flags.push_back('-');
                width = -width;
            }
            ++p;
        } else {
            // The cap at 4096 is applied at each digit, so a long run of digits cannot overflow
            // the int.
            for (width = 0; *p >= u'0' && *p <= u'9'; ++p)
                width = std::min(width * 10 + (*p - u'0'), 4096);
            if (width == 0)
                width = -1;
        }
        // -1 means no precision; a negative one taken from an argument is likewise left out of the
        // spec.
        int precision = -1;
        if (*p == u'.') {
            ++p;
            if (*p == u'*') {
                precision = va_arg(args, int);
                ++p;
            } else {
                for (precision = 0; *p >= u'0' && *p <= u'9'; ++p)
                    precision = std::min(precision * 10 + (*p - u'0'), 4096);
            }
        }
        bool wide64 = false;
        if (*p == u'I' && p[1] == u'6' && p[2] == u'4') {
            wide64 = true;
            p += 3;
        } else {
            // A single l keeps the argument at 32 bits, matching LONG and DWORD; two are needed to
            // read 64 bits.
            int ls = 0;
            while (*p == u'h' || *p == u'l' || *p == u'L') {
                if (*p == u'l')
                    ++ls;
                ++p;
            }
            wide64 = ls >= 2;
        }
        const char16_t conv = *p;
        // The format ended inside a specification, as in "50%": the unfinished part is dropped and
        // the loop must not step past the terminator.
        if (!conv)
            break;
        const bool left = flags.find('-') != std::string::npos;
        std::string spec = "%" + flags;
        if (width >= 0)
            spec += std::to_string(width);
        if (precision >= 0)
            spec += "." + std::to_string(precision);
        char buf[512];
        switch (conv) {
        case u'd':
        case u'i':
            if (wide64)
                std::snprintf(buf, sizeof buf, (spec + "lld").c_str(), va_arg(args, long long));
            else
                std::snprintf(buf, sizeof buf, (spec + "d").c_str(), va_arg(args, int));
            AppendAscii(m_text, buf);
            break;
        case u'u':
        case u'x':
        case u'X':
        case u'o': {
            const char c = static_cast<char>(conv);
            if (wide64)
                std::snprintf(buf, sizeof buf, (spec + "ll" + c).c_str(), va_arg(args, unsigned long long));
            else
                std::snprintf(buf, sizeof buf, (spec + c).c_str(), va_arg(args, unsigned int));
            AppendAscii(m_text, buf);
            break;
        }
        case u'f':
        case u'F':
        case u'e':
        case u'E':
        case u'g':
        case u'G':
            std::snprintf(buf, sizeof buf, (spec + static_cast<char>(conv)).c_str(), va_arg(args, double));
            AppendAscii(m_text, buf);
            break;
        case u'p':
            std::snprintf(buf, sizeof buf, "%p", va_arg(args, void*));
            AppendAscii(m_text, buf);
            break;
        case u'c':
        case u'C': {
            const char16_t ch = static_cast<char16_t>(va_arg(args, int));
            Pad(m_text, std::u16string_view(&ch, 1), width, left);
            break;
        }
        case u's':
        case u'S': {
            const char16_t* s = va_arg(args, const char16_t*);
            // The view measures s up to its terminator before the precision cuts it, so s must be
            // terminated even when a precision is given.
            std::u16string_view body(s ? s : u"(null)");
            if (precision >= 0 && static_cast<size_t>(precision) < body.size())
                body = body.substr(0, static_cast<size_t>(precision));
            Pad(m_text, body, width, left);
            break;
        }
        // An unknown conversion is written back as % and its letter, without its flags or width:
        // "%5y" gives "%y".
        default:
            m_text.push_back(u'%');
            m_text.push_back(conv);
            break;
        }
    }
}
