#pragma once
// The program's string resources: texts by id, as the programs' string tables
// give them. A program adds its table at start-up; LoadString finds a text.

#include "platform/base/String.h"
#include "platform/ui/WinDefs.h"

#include <initializer_list>
#include <map>
#include <mutex>
#include <utility>

class CStringTable {
public:
    static CStringTable& Instance();

    void Add(UINT id, const char16_t* text);
    void Add(std::initializer_list<std::pair<UINT, const char16_t*>> entries);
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
