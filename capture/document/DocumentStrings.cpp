#include "capture/document/DocumentStrings.h"

#include "platform/ui/StringTable.h"

CString LoadDocumentString(unsigned id)
{
    CString text;
    if (CStringTable::Instance().Load(id, text))
        return text;
    switch (id) {
    case kIdsFileNotFound:
        return u"File not found.";
    case kIdsFileTypeNotSupported:
        return u"This file type is not supported.";
    case kIdsFileFromNewerVersion:
        return u"This file was created by a newer version of the software. To open this file, install the latest "
               u"version of %2.";
    case kIdsSiblingExtension:
        return u"QSA";
    case kIdsUntitled:
        return u"Untitled%1!d!";
    case kIdsDeletePage:
        return u"Are you sure you want to delete this page?\nAll data will be lost.";
    case kIdsDeleteAllPages:
        return u"Are you sure that you want to delete all pages?\nAll data will be lost.";
    case kIdsDeleteSelectedPages:
        return u"Are you sure you want to delete the selected pages?\nAll data will be lost.";
    case kIdsFailedToOpen:
        return u"Failed to open document.";
    case kIdsFailedToSave:
        return u"Failed to save document.";
    case kIdsInsufficientMemory:
        return u"Insufficient memory to perform operation.";
    default:
        return CString();
    }
}
