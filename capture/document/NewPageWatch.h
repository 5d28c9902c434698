#pragma once
// INewPageWatch: who wants to hear, before the document inserts a new page, the document as it
// stands (the collaboration link keeps a snapshot of it). Only the document and its watcher see
// it: the rooms and the host's other members need no CWBDoc.

class CWBDoc;

class INewPageWatch {
public:
    virtual void BeforeNewPage(CWBDoc& document) = 0;

protected:
    ~INewPageWatch() = default;
};
