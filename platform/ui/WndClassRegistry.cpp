/*
 * Folds each name to upper case before it touches the shared set, so registering, removing and
 * finding a name agree whatever case callers use.
 */
#include "platform/ui/WndClassRegistry.h"

#include "platform/base/AsciiUpper.h"

CWndClassRegistry::CWndClassRegistry()
{
    for (const char16_t* name : { u"Button", u"Edit", u"Static", u"ComboBox" })
        m_names.insert(AsciiUpper(name));
}

CWndClassRegistry& CWndClassRegistry::Instance()
{
    static CWndClassRegistry registry;
    return registry;
}

bool CWndClassRegistry::Register(const CString& name)
{
    if (name.IsEmpty())
        return false;
    std::lock_guard lock(m_mutex);
    // The insert tells whether the name was new: "EDIT" gives false while the constructor's "Edit"
    // is there.
    return m_names.insert(AsciiUpper(name.str())).second;
}

bool CWndClassRegistry::Unregister(const CString& name)
{
    std::lock_guard lock(m_mutex);
    return m_names.erase(AsciiUpper(name.str())) != 0;
}

bool CWndClassRegistry::IsRegistered(const CString& name) const
{
    std::lock_guard lock(m_mutex);
    return m_names.count(AsciiUpper(name.str())) != 0;
}
