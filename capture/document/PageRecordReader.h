#pragma once
// CPageRecordReader: reads the page records of one document stream, one at a time. A page owns
// its objects alone: a record that reaches back to a page or an object read before it is
// refused, and once a page is read no later record can reach it or anything read with it, so a
// page that is dropped (or handed to another thread) is never touched through the archive again.

#include <memory>

class CArchive;
class CPage;

class CPageRecordReader {
public:
    // The next page record: the page, or null for a null record. Raises CArchiveException for a
    // record that reaches back to an earlier one's page or objects.
    std::unique_ptr<CPage> ReadPage(CArchive& ar);
};
