/*
 * Ties classes to their names and bases, so that objects can be created and tested at run time.
 * Each CRuntimeClass constructor enters itself in one shared map, which FromName searches, and
 * IsDerivedFrom walks the base pointers. The tests in CObject go through the virtual
 * GetRuntimeClass, so they answer for the object's actual class.
 */
#include "platform/base/Object.h"

#include <map>
#include <string>

namespace {

// Built on the first call, so classes can register during static initialisation in whatever order
// their object files run.
std::map<std::string, const CRuntimeClass*, std::less<>>& Registry()
{
    static std::map<std::string, const CRuntimeClass*, std::less<>> classes;
    return classes;
}

} // namespace

CRuntimeClass::CRuntimeClass(const char* name, int size, UINT schema, CObject* (*create)(), const CRuntimeClass* base)
    : m_lpszClassName(name)
    , m_nObjectSize(size)
    , m_wSchema(schema)
    , m_pfnCreateObject(create)
    , m_pBaseClass(base)
{
    // The first class of a name wins; a second registration would make reading ambiguous.
    Registry().emplace(name, this);
}

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

// A class counts as derived from itself; a null base gives false.
bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const noexcept
{
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass) {
        if (c == base)
            return true;
    }
    return false;
}

const CRuntimeClass* CRuntimeClass::FromName(std::string_view name)
{
    auto& classes = Registry();
    auto it = classes.find(name);
    return it == classes.end() ? nullptr : it->second;
}

const CRuntimeClass CObject::classCObject("CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr);

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

void CObject::Serialize(CArchive&) { }

bool CObject::IsKindOf(const CRuntimeClass* cls) const noexcept { return GetRuntimeClass()->IsDerivedFrom(cls); }

bool CObject::IsSerializable() const noexcept { return GetRuntimeClass()->m_wSchema != 0xFFFF; }
