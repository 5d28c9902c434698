#pragma once
// The extension of a path with its dot ("C:\a\b.qsa" -> ".qsa"); empty when the last path
// element has no dot. Both separators count, since paths from documents may be Windows paths.

#include "platform/base/String.h"

CString GetFileExtension(const CString& path);
