#pragma once
// Base of the drawing objects (pens, brushes, fonts, bitmaps, regions). Each
// object shares its immutable description with the device contexts it is
// selected into, so deleting or re-creating an object never leaves a
// context pointing at freed memory.

class CGdiObject {
public:
    CGdiObject() = default;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    virtual ~CGdiObject() = default;

    // True while the object holds a created description.
    virtual bool IsCreated() const = 0;
    // Releases the description; contexts that still have it selected keep theirs.
    virtual bool DeleteObject() = 0;
};
