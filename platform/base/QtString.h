#pragma once
// Texts between the suite's CString and Qt's QString: both hold UTF-16, so nothing is lost.

#include "platform/base/String.h"

#include <QString>

inline QString ToQString(const CString& text) { return QString::fromUtf16(text.GetString(), text.GetLength()); }

inline CString FromQString(const QString& text)
{
    return CString(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int>(text.size()));
}
