#include "capture/document/PageRecordReader.h"

#include "capture/model/Page.h"
#include "platform/base/Archive.h"

std::unique_ptr<CPage> CPageRecordReader::ReadPage(CArchive& ar)
{
    // Everything an earlier record numbered is forgotten once that record is read, so a
    // back-reference to it fails as a bad index, and whatever this record reads is new.
    const size_t first = ar.GetLoadedCount();
    std::unique_ptr<CPage> page(static_cast<CPage*>(ar.ReadObject(RUNTIME_CLASS(CPage))));
    // No later record may reach this page or its objects; forgotten in one pass over this
    // record's own entries rather than a look-up of every entry the file has numbered.
    ar.ForgetLoadedObjects(first);
    return page;
}
