/*
 * Cuts a path at its last dot, keeping the dot, unless a separator follows that dot.
 */
#include "platform/base/FileExtension.h"

#include <algorithm>

CString GetFileExtension(const CString& path)
{
    const int dot = path.ReverseFind(u'.');
    const int slash = std::max(path.ReverseFind(u'\\'), path.ReverseFind(u'/'));
    if (dot < 0 || dot < slash)
        return CString();
    return path.Mid(dot);
}
