// A stored settings profile is outside bytes: whatever a hive file holds, the
// recorder reads its settings and every consumer maps them to usable values.
#include "platform/system/RegistryHive.h"
#include "recorder/OutputKinds.h"
#include "recorder/RecorderSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kavro::recorder;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto hive = kavro::CRegistryHive::Parse(data, size);
    if (!hive)
        return 0;
    const CRecorderProfile profile(u"Varnok");
    for (int hostType : { kHostWhiteboard, kHostScreen, kHostDocCam }) {
        SRecorderSettings s;
        profile.Load(*hive, s, hostType);
        const double fps = FrameRateOf(s);
        const QSize size = FrameSizeOf(s.videoFormat);
        if (size.isEmpty() || DiskThresholdMB(s.diskSpaceSel) < 100 || (!s.useCustomFrameRate && (fps < 1 || fps > 15)))
            std::abort();
        (void)AudioFormatFlag(s.audioSampleRateSel, s.useStereo);
        (void)ExportTypeOfKindIndex(hostType, hostType == kHostDocCam ? s.defaultFmtSelDocCam : s.defaultFmtSel);
        (void)TrimSaveFolder(s.saveFolder);
    }
    return 0;
}
