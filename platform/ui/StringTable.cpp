/*
 * Keeps one process-wide table of texts by id and, apart from it, fills numbered markers in a
 * message pattern. Lookups and changes to the table go through one mutex. The pattern is expanded
 * in a single pass from left to right, so a marker inside an argument is left alone.
 */
#include "platform/ui/StringTable.h"

#include <cstdio>
#include <vector>

CStringTable& CStringTable::Instance()
{
    static CStringTable table;
    return table;
}

bool CStringTable::Add(UINT id, const char16_t* text)
{
    CString added(text);
    std::lock_guard lock(m_mutex);
    const auto [it, inserted] = m_texts.try_emplace(id, added);
    if (inserted || it->second == added)
        return true;
    std::fprintf(stderr, "String table: id %u holds another text already; the second one is refused.\n", id);
    return false;
}

bool CStringTable::Load(UINT id, CString& text) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_texts.find(id);
    if (it == m_texts.end())
        return false;
    text = it->second;
    return true;
}

CString CStringTable::Get(UINT id) const
{
    CString text;
    // Load takes the lock, which is not recursive, so Get must not hold it here.
    Load(id, text);
    return text;
}

void CStringTable::Clear()
{
    std::lock_guard lock(m_mutex);
    m_texts.clear();
}

CString FormatMessageText(const CString& pattern, std::initializer_list<CString> args)
{
    std::vector<CString> list(args);
    const std::u16string& in = pattern.str();
    std::u16string out;
    for (size_t i = 0; i < in.size(); ++i) {
        char16_t ch = in[i];
        if (ch != u'%' || i + 1 >= in.size()) {
            out += ch;
            continue;
        }
        char16_t next = in[i + 1];
        if (next == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        if (next < u'1' || next > u'9') {
            out += ch;
            continue;
        }
        // One digit only: "%10" is argument 1 followed by "0". For "%2!d!" at i = 0, index is 1
        // and end moves from 2 to 5. Without a closing "!", end stays put and the rest is plain
        // text.
        size_t index = size_t(next - u'1');
        size_t end = i + 2;
        // An optional "!fmt!" printf form after the number.
        if (end < in.size() && in[end] == u'!') {
            size_t close = in.find(u'!', end + 1);
            if (close != std::u16string::npos)
                end = close + 1;
        }
        if (index < list.size())
            out += list[index].str();
        else
            out += in.substr(i, end - i);
        // The loop's ++i then lands on end.
        i = end - 1;
    }
    return CString(std::move(out));
}
