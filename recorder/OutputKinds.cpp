/*
 * Translates between the ways an output kind is named: a stored list index, a file extension, an
 * export type and the container and codec names handed to FFmpeg. The export type is the hub that
 * the stored index and the chosen extension are both turned into, and the movie kind and the
 * copy's extension are then read from it. The two arrays in ExportTypeOfKindIndex follow the order
 * of the pairs in SaveFilterText, so a kind moved in one must move in the other.
 */
#include "recorder/OutputKinds.h"

#include "recorder/RecorderSettings.h"

namespace kavro::recorder {

int ExportTypeOfKindIndex(int hostType, int index)
{
    static constexpr int kBoardAndScreen[] = { kExportNative, kExportAvi, kExportSwf, kExportFlv, kExportWmv };
    static constexpr int kDocCam[] = { kExportSwf, kExportFlv, kExportNative, kExportAvi, kExportWmv };
    if (index < 0 || index > 4)
        return kExportNative;
    return hostType == kHostDocCam ? kDocCam[index] : kBoardAndScreen[index];
}

int ExportTypeOfExtension(const QString& extension)
{
    // The dot is part of the match: ".AVI" gives the AVI type, while "avi" without a dot falls
    // through to the native kind.
    const QString e = extension.toLower();
    if (e == u".avi")
        return kExportAvi;
    if (e == u".swf")
        return kExportSwf;
    if (e == u".wmv")
        return kExportWmv;
    if (e == u".exe")
        return kExportExe;
    if (e == u".flv")
        return kExportFlv;
    return kExportNative;
}

QString SaveFilterText(int hostType)
{
    const QString native = QString::fromStdU16String(std::u16string(u".") + kNativeExtension);
    const QString text = hostType == kHostDocCam
        ? QStringLiteral("Flash file (*.swf)|*.swf|Flash Video (*.flv)|*.flv|Movie file (*%1)|*%2|AVI file "
                         "(*.avi)|*.avi|Windows Movie file (*.wmv)|*.wmv||")
        : QStringLiteral("Movie file (*%1)|*%2|AVI file (*.avi)|*.avi|Flash file (*.swf)|*.swf|Flash Video "
                         "(*.flv)|*.flv|Windows Movie file (*.wmv)|*.wmv||");
    return text.arg(native, native);
}

QStringList SaveFilterNames(int hostType)
{
    const QStringList parts = SaveFilterText(hostType).split(u'|');
    QStringList names;
    // Names sit at even positions, patterns at odd ones. The closing "||" splits into two empty
    // parts, which the empty-name test drops.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        if (!parts[i].isEmpty())
            names << parts[i];
    return names;
}

std::optional<media::SMovieKind> MovieKindOfExport(int exportType)
{
    switch (exportType) {
    case kExportNative:
        return media::NativeMovieKind(true);
    case kExportAvi:
        return media::SMovieKind { "avi", "mpeg4", "libmp3lame" };
    case kExportWmv:
        return media::SMovieKind { "asf", "wmv2", "wmav2" };
    case kExportSwf:
        return media::SMovieKind { "swf", "flv", "libmp3lame" };
    case kExportFlv:
        return media::SMovieKind { "flv", "flv", "libmp3lame" };
    // A self-running program and unknown numbers both end here.
    default:
        return std::nullopt;
    }
}

QString ExtensionOfExport(int exportType)
{
    switch (exportType) {
    case kExportAvi:
        return QStringLiteral("avi");
    case kExportWmv:
        return QStringLiteral("wmv");
    case kExportSwf:
        return QStringLiteral("swf");
    case kExportFlv:
        return QStringLiteral("flv");
    case kExportExe:
        return QStringLiteral("exe");
    default:
        return QString::fromStdU16String(kNativeExtension);
    }
}

} // namespace kavro::recorder
