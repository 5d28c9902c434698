#include "platform/ui/WndClassRegistry.h"

namespace {

std::u16string Fold(const CString& name)
{
    std::u16string out = name.str();
    for (auto& ch : out)
        if (ch >= u'a' && ch <= u'z')
            ch = char16_t(ch - u'a' + u'A');
    return out;
}

} // namespace

CWndClassRegistry::CWndClassRegistry()
{
    for (const char16_t* name : { u"Button", u"Edit", u"Static", u"ComboBox" })
        m_names.insert(Fold(name));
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
    return m_names.insert(Fold(name)).second;
}

bool CWndClassRegistry::Unregister(const CString& name)
{
    std::lock_guard lock(m_mutex);
    return m_names.erase(Fold(name)) != 0;
}

bool CWndClassRegistry::IsRegistered(const CString& name) const
{
    std::lock_guard lock(m_mutex);
    return m_names.count(Fold(name)) != 0;
}
