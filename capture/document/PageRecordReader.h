#pragma once
// CPageRecordReader: reads the page records of one document stream, one at a time. A page owns
// its objects alone: a record that reaches back to a page or an object read before it is
// refused, and once a page is read no later record can reach it or its objects, so a page
// that is dropped (or handed to another thread) is never touched through the archive again.

#include <memory>
#include <unordered_set>

class CArchive;
class CPage;

class CPageRecordReader {
public:
    // The next page record: the page, or null for a null record. Raises CArchiveException for a
    // record that shares a page or an object with an earlier one.
    std::unique_ptr<CPage> ReadPage(CArchive& ar);
    // A page read by this reader is being freed: its address may be handed out again.
    void Forget(const CPage& page);

private:
    std::unordered_set<const void*> m_pages;
    std::unordered_set<const void*> m_objects;
};
