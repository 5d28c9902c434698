#pragma once
// CPageArray: the pages of a document in order, and its master page. It owns them all, so a
// page leaves the document only through RemoveAt or by being deleted with the list.

#include "platform/base/WinTypes.h"

#include <memory>
#include <vector>

class CArchive;
class CPage;

class CPageArray {
public:
    CPageArray();
    ~CPageArray();
    CPageArray(CPageArray&&) noexcept;
    CPageArray& operator=(CPageArray&&) noexcept;

    int GetSize() const { return static_cast<int>(m_pages.size()); }
    // Null for an index outside the list, or for an empty entry left by a load.
    CPage* GetAt(int index) const;
    void Add(std::unique_ptr<CPage> page);
    // index at or beyond the size appends.
    void InsertAt(int index, std::unique_ptr<CPage> page);
    std::unique_ptr<CPage> RemoveAt(int index);
    void Move(int from, int to);
    int IndexOf(const CPage* page) const;
    void RemoveAll();

    CPage* GetMasterPage() const { return m_master.get(); }
    void SetMasterPage(std::unique_ptr<CPage> page);
    void DeleteMasterPage();

    // Reads the page list record of a file of the given version into this (emptied) list:
    // the count, the has-master-page word above version 770, the pages, the master page.
    void Serialize(CArchive& ar, int loadVersion);
    // Reads count page records and keeps those whose 0-based index lies in first..last, in
    // slots 0..last-first; then, with readMaster, one more record as the master page. Pages
    // outside the range are read and dropped, and back-references to them or their objects
    // from later records are refused rather than reaching freed memory.
    void LoadPages(CArchive& ar, DWORD_PTR count, int first, int last, bool readMaster);
    // Drops the entries of page records that produced no page.
    void RemoveEmptyEntries();

    // The page list header of a file of the given version: the count (skipping the reserved
    // word of version 515) and whether a master page follows the pages.
    static void ReadListHeader(CArchive& ar, int loadVersion, DWORD_PTR& count, bool& hasMasterPage);

private:
    std::vector<std::unique_ptr<CPage>> m_pages;
    std::unique_ptr<CPage> m_master;
};
