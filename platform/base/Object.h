#pragma once
// CObject with runtime classes: every persistent class registers under its class name with a
// schema and a factory, so an archive can recreate it from the name it reads.
//
//   class CShape : public CObject { DECLARE_SERIAL(CShape) ... };
//   IMPLEMENT_SERIAL(CShape, CObject, 0)     // in the .cpp
//
// Registration runs during static initialisation of the defining object file. A static
// library drops object files that nothing references, so a module whose classes are only ever
// created by name should reference their runtime classes from code that is always linked.

#include "platform/base/WinTypes.h"

#include <string_view>

class CArchive;
class CObject;

struct CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema; // 0xFFFF: the class cannot be stored as an object
    CObject* (*m_pfnCreateObject)();
    const CRuntimeClass* m_pBaseClass;

    CRuntimeClass(const char* name, int size, UINT schema, CObject* (*create)(), const CRuntimeClass* base);
    CRuntimeClass(const CRuntimeClass&) = delete;
    CRuntimeClass& operator=(const CRuntimeClass&) = delete;

    CObject* CreateObject() const;
    bool IsDerivedFrom(const CRuntimeClass* base) const noexcept;

    // The registered class of this exact name, or null.
    static const CRuntimeClass* FromName(std::string_view name);
};

class CObject {
public:
    static const CRuntimeClass classCObject;

    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;
    virtual void Serialize(CArchive& ar);

    bool IsKindOf(const CRuntimeClass* cls) const noexcept;
    bool IsSerializable() const noexcept;

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

#define RUNTIME_CLASS(cls) (&cls::class##cls)

#define DECLARE_DYNAMIC(cls)                                                                                           \
public:                                                                                                                \
    static const CRuntimeClass class##cls;                                                                             \
    const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(cls)                                                                                         \
    DECLARE_DYNAMIC(cls)                                                                                               \
    static CObject* CreateObject();

#define DECLARE_SERIAL(cls)                                                                                            \
    DECLARE_DYNCREATE(cls)                                                                                             \
    friend CArchive& operator>>(CArchive& ar, cls*& object);

#define KAVRO_IMPLEMENT_RUNTIMECLASS(cls, base, schema, create)                                                        \
    const CRuntimeClass cls::class##cls(#cls, static_cast<int>(sizeof(cls)), schema, create, RUNTIME_CLASS(base));     \
    const CRuntimeClass* cls::GetRuntimeClass() const { return RUNTIME_CLASS(cls); }

#define IMPLEMENT_DYNAMIC(cls, base) KAVRO_IMPLEMENT_RUNTIMECLASS(cls, base, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(cls, base)                                                                                 \
    CObject* cls::CreateObject() { return new cls; }                                                                   \
    KAVRO_IMPLEMENT_RUNTIMECLASS(cls, base, 0xFFFF, cls::CreateObject)

// The reader asks the archive for an object of this class (or a class derived from it); any
// other class in the stream is a bad-class error.
#define IMPLEMENT_SERIAL(cls, base, schema)                                                                            \
    CObject* cls::CreateObject() { return new cls; }                                                                   \
    KAVRO_IMPLEMENT_RUNTIMECLASS(cls, base, schema, cls::CreateObject)                                                 \
    CArchive& operator>>(CArchive& ar, cls*& object)                                                                   \
    {                                                                                                                  \
        object = static_cast<cls*>(ar.ReadObject(RUNTIME_CLASS(cls)));                                                 \
        return ar;                                                                                                     \
    }
