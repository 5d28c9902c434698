#pragma once
// Window class names registered by the program. A window is created only with
// a registered class (or none), and other code finds windows by class name.
// The system's control classes ("Button", "Edit", "Static", "ComboBox")
// are always registered.

#include "platform/base/String.h"

#include <mutex>
#include <set>

class CWndClassRegistry {
public:
    static CWndClassRegistry& Instance();

    // False when the name is empty or already registered.
    bool Register(const CString& name);
    bool Unregister(const CString& name);
    bool IsRegistered(const CString& name) const;

private:
    CWndClassRegistry();
    mutable std::mutex m_mutex;
    std::set<std::u16string> m_names; // folded to upper case: class names ignore case
};
