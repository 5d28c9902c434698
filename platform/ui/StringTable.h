#pragma once
// The program's string resources: texts by id, as the programs' string tables
// give them. A program adds its table at start-up; LoadString finds a text.

#include "platform/base/String.h"
#include "platform/ui/WinDefs.h"

#include <initializer_list>
#include <map>
#include <mutex>

class CStringTable {
public:
    static CStringTable& Instance();

    // Adds the text of id. Every module of a program adds its texts to this one table, so an id
    // two modules give different texts would show one module's text in the other's place: a
    // second, different text for an id is refused (false, said on standard error) and the first
    // kept. The same text again is no clash.
    bool Add(UINT id, const char16_t* text);
    // Adds every entry of a module's table (anything with an id and a text); false when any was
    // refused.
    template <class Entries> bool AddAll(const Entries& entries)
    {
        bool all = true;
        for (const auto& entry : entries)
            all = Add(entry.id, entry.text) && all;
        return all;
    }
    // False (text untouched) when the id has no text.
    bool Load(UINT id, CString& text) const;
    CString Get(UINT id) const; // empty when absent
    void Clear();

private:
    CStringTable() = default;
    mutable std::mutex m_mutex;
    std::map<UINT, CString> m_texts;
};

// "%1".."%9" replaced by the arguments, and "%n!d!"/"%n!s!"/"%n!u!" forms
// taking the argument as it is; "%%" is a percent sign. Arguments beyond those
// given stay as written, so a short list never reads past its end.
CString FormatMessageText(const CString& pattern, std::initializer_list<CString> args);
