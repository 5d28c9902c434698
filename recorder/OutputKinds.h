#pragma once
// The kinds a recording can be saved as (the export types), the save-dialog
// filter lists of the host types and how each kind is written with FFmpeg.

#include "platform/media/ScreenCaptureControl.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace kavro::recorder {

enum ExportType : int {
    kExportNative = 0,
    kExportAvi = 1,
    kExportWmv = 2,
    kExportSwf = 3,
    kExportFlv = 4,
    kExportExe = 5
};

constexpr const char16_t* kNativeExtension = u"kvm";

// The export type of the stored default kind (an index into the host type's
// filter list); out-of-range indices are the native kind.
int ExportTypeOfKindIndex(int hostType, int index);
// The export type of a chosen file extension (with its dot, any case).
int ExportTypeOfExtension(const QString& extension);
// The save-dialog filter: pairs of display name and pattern joined by "|".
QString SaveFilterText(int hostType);
// The filter list for a file dialog ("Movie file (*.kvm)", ...), in order.
QStringList SaveFilterNames(int hostType);
// How the kind is written; nullopt when FFmpeg cannot make it (a
// self-running program).
std::optional<media::SMovieKind> MovieKindOfExport(int exportType);
// The extension a converted copy gets.
QString ExtensionOfExport(int exportType);

} // namespace kavro::recorder
