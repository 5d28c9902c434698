#pragma once
// IOptionsPageInterface: how an options sheet drives its pages.

class IOptionsPageInterface {
public:
    virtual ~IOptionsPageInterface() = default;
    // validateOnly: take the controls' values and say whether they are
    // acceptable; otherwise store them.
    virtual bool ApplyOptions(bool validateOnly) { return true; }
    virtual void CancelOptions() { }
    virtual bool IsPageCreated() const { return false; }
    // The last apply stored a change.
    virtual bool IsModified() const { return true; }
};
