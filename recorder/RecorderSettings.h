#pragma once
// The recorder's options and where they live: the current user's registry,
// "Software\<registry key>\Recorder\Settings", the registry key being "Varnok"
// or "Varnok\<host profile>". Values are read with the value in memory as the
// default and never range-checked on the way in: every consumer below maps an
// out-of-range value to its documented fallback.

#include <QSize>

#include <cstdint>
#include <string>

namespace kavro {
class CRegistryHive;
}

namespace kavro::recorder {

enum SCRCAPTYPE_VALUES : int { kHostWhiteboard = 0, kHostScreen = 1, kHostDocCam = 2 };

struct SRecorderSettings {
    int32_t regionSel = 0;
    int32_t frameRateSel = 4;
    bool useCustomFrameRate = false;
    int16_t customFrameRate = 5;
    int32_t videoFormat = 1;
    bool hwAccel = false;
    bool useAudio = true;
    std::u16string audioDeviceName;
    std::u16string audioSourceName;
    int16_t audioSampleRateSel = 0;
    bool useStereo = true;
    bool useMp3 = true;
    int32_t mp3QualitySel = 1;
    std::u16string fileName;
    std::u16string saveFolder; // "Directory", or "DocCamDirectory" for the document camera
    bool alertDiskSpace = true;
    int32_t diskSpaceSel = 1;
    bool askToSave = true;
    bool showRecPauseDlg = true;
    // The recorder's own movie file, which any player opens, unless the person chose another.
    int16_t defaultFmtSel = 0;
    int16_t defaultFmtSelDocCam = 2;
};

// Defaults of a fresh engine; the save folder is "My Recordings" in the
// user's documents folder, except for the document camera whose host sets it.
SRecorderSettings DefaultRecorderSettings(int hostType);

bool IsHostFed(int hostType);
// 1, 3, 5, 10, 15 by "FrameRateSel" (other: 5), or the custom rate.
double FrameRateOf(const SRecorderSettings& settings);
// "VideoFormat" 2: the host's picture in its own shape, as large as 640 x 480 allows.
inline constexpr int32_t kVideoFormatOwnShape = 2;
// 640 x 480 for "VideoFormat" 1; for 2 the shape given (width x height of the host's picture)
// fitted into 640 x 480, both sides even (640 x 480 without a shape); else 320 x 240.
QSize FrameSizeOf(int32_t videoFormat, QSize shape = {});
// 100, 500, 1000, 3000, 5000 MB by "DiskSpaceSel" (other: 100).
int64_t DiskThresholdMB(int32_t diskSpaceSel);
// The audio format flag of a sample-rate choice (other: 11.025 kHz) and stereo.
int32_t AudioFormatFlag(int16_t sampleRateSel, bool stereo);
// Leading and trailing white space and trailing separators removed.
std::u16string TrimSaveFolder(std::u16string folder);

class CRecorderProfile {
public:
    // registryKey is "Varnok" or "Varnok\<profile>".
    explicit CRecorderProfile(std::u16string registryKey = u"Varnok")
        : m_key(std::move(registryKey))
    {
    }
    void SetRegistryKey(std::u16string key) { m_key = std::move(key); }
    const std::u16string& RegistryKey() const { return m_key; }
    // "Software\<key>\Recorder\Settings".
    std::u16string SectionPath() const;

    void Load(SRecorderSettings& settings, int hostType) const;
    // The same from a hive already read (any bytes a file held).
    void Load(const CRegistryHive& hive, SRecorderSettings& settings, int hostType) const;
    // Trims the save folder in memory first. False when the store refused.
    bool Save(SRecorderSettings& settings, int hostType) const;

private:
    std::u16string m_key;
};

} // namespace kavro::recorder
