/*
 * Rehearses the start of an open: the header probe first, then the header, the values, the page
 * list header and page records up to the first that yields a page. What is read is thrown away;
 * only a reason id comes back, with a detail text just where the reading itself failed.
 * CDocumentImport relies on that difference and looks at the detail alone.
 */
#include "capture/document/DocumentFileCheck.h"

#include "capture/document/DocFileHeader.h"
#include "capture/document/DocumentStrings.h"
#include "capture/document/PageArray.h"
#include "capture/document/PageRecordReader.h"
#include "capture/document/VersionStateGuard.h"
#include "capture/model/Page.h"
#include "platform/base/Archive.h"
#include "platform/base/Exceptions.h"
#include "platform/base/File.h"

#include <algorithm>
#include <memory>
#include <new>

SOpenCheck CDocumentFileCheck::Check(const CString& path)
{
    SOpenCheck check;
    const CVersionStateGuard state;
    const SFileHeaderProbe probe = ProbeDocFile(path);
    check.reasonId = RefusalOfProbe(probe, path);
    if (check.Refused())
        return check;
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) {
        check.reasonId = kIdsFileNotFound;
        return check;
    }
    // Declared after file, so it is destroyed while the file it points at still exists, and
    // outside the try, so refuse can ask it where the reading stood.
    std::unique_ptr<CArchive> ar;
    const auto refuse = [&](const std::exception& failure) {
        check.reasonId = kIdsFailedToOpen;
        check.detail = DescribeReadFailure(failure, path, ReadPosition(file, ar.get()));
    };
    try {
        ar = std::make_unique<CArchive>(&file, CArchive::load);
        CString creator;
        ReadDocFileHeader(*ar, creator);
        ReadDocFileFields(*ar, DocumentVersionOf(probe, path));
        DWORD_PTR count = 0;
        bool hasMasterPage = false;
        CPageArray::ReadListHeader(*ar, DocumentLoadVersion, count, hasMasterPage);
        CPageRecordReader records;
        bool read = false;
        // Goes on past records that yield no page; a count of 0 reads none and the file passes.
        for (DWORD_PTR page = 0; page < count && !read; ++page)
            read = records.ReadPage(*ar) != nullptr;
    } catch (const CException& failure) {
        refuse(failure);
    } catch (const std::bad_alloc& failure) {
        refuse(failure);
    }
    if (ar)
        ar->Abort();
    file.Abort();
    return check;
}
