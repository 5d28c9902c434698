/*
 * Supplies the recorder's defaults, turns stored selections into usable values, and moves the
 * settings to and from the current user's registry. Loading overwrites only the fields for which
 * the registry holds a value of the right type, so the caller fills the struct with defaults
 * first. Saving writes the same value names back under the same section. The host type decides
 * which folder value is used and whether the video format is stored at all.
 */
#include "recorder/RecorderSettings.h"

#include <algorithm>

#include "platform/system/RegistryStore.h"

#include <QStandardPaths>
#include <QString>

#include <optional>

namespace kavro::recorder {

SRecorderSettings DefaultRecorderSettings(int hostType)
{
    SRecorderSettings settings;
    if (hostType != kHostDocCam) {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // Without a documents folder the save folder stays empty; appending to an empty path would
        // name a folder under the root.
        if (!documents.isEmpty())
            settings.saveFolder = (documents + QStringLiteral("/My Recordings")).toStdU16String();
    }
    return settings;
}

bool IsHostFed(int hostType) { return hostType == kHostWhiteboard || hostType == kHostDocCam; }

double FrameRateOf(const SRecorderSettings& settings)
{
    if (settings.useCustomFrameRate)
        return settings.customFrameRate;
    static constexpr double kRates[] = { 1, 3, 5, 10, 15 };
    return settings.frameRateSel >= 0 && settings.frameRateSel < 5 ? kRates[settings.frameRateSel] : 5.0;
}

QSize FrameSizeOf(int32_t videoFormat, QSize shape)
{
    if (videoFormat == kVideoFormatOwnShape) {
        if (shape.width() <= 0 || shape.height() <= 0)
            return QSize(640, 480);
        // A page of 1000 x 1414 is limited by its height and scales to 339 x 480; clearing the
        // lowest bit makes that 338 x 480. A page of 10 x 5000 scales to a width of 0, which is
        // raised to 2.
        const QSize fitted = shape.scaled(640, 480, Qt::KeepAspectRatio);
        // The movie's pictures have even sides; a sliver of a page still makes a picture.
        return QSize(std::max(2, fitted.width() & ~1), std::max(2, fitted.height() & ~1));
    }
    return videoFormat == 1 ? QSize(640, 480) : QSize(320, 240);
}

int64_t DiskThresholdMB(int32_t diskSpaceSel)
{
    static constexpr int64_t kSizes[] = { 100, 500, 1000, 3000, 5000 };
    return diskSpaceSel >= 0 && diskSpaceSel < 5 ? kSizes[diskSpaceSel] : 100;
}

int32_t AudioFormatFlag(int16_t sampleRateSel, bool stereo)
{
    static constexpr int32_t kMono[] = { 0x1, 0x10, 0x100, 0x1000, 0x10000 };
    const int32_t mono = sampleRateSel >= 0 && sampleRateSel < 5 ? kMono[sampleRateSel] : 0x1;
    // Each stereo flag is the bit just above its mono flag, so doubling selects it: choice 2 gives
    // 0x100 in mono and 0x200 in stereo.
    return stereo ? mono * 2 : mono;
}

// White space goes first, so that a separator hidden behind it is reached: " /home/a/ " becomes
// "/home/a/" and then "/home/a". A folder of blanks alone becomes empty.
std::u16string TrimSaveFolder(std::u16string folder)
{
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    while (!folder.empty() && blank(folder.front()))
        folder.erase(folder.begin());
    while (!folder.empty() && blank(folder.back()))
        folder.pop_back();
    // A lone "/" is the root folder and stays.
    while (folder.size() > 1 && (folder.back() == u'\\' || folder.back() == u'/'))
        folder.pop_back();
    return folder;
}

std::u16string CRecorderProfile::SectionPath() const { return u"Software\\" + m_key + u"\\Recorder\\Settings"; }

namespace {

    std::optional<uint32_t> Dword(const CRegistryHive& hive, const std::u16string& section, const char16_t* name)
    {
        const RegistryValue* value = hive.FindValue(section, name);
        // The size test must come before the four bytes are indexed below. A value of another type
        // or length counts as absent.
        if (!value || value->type != REG_DWORD || value->data.size() != 4)
            return std::nullopt;
        // The bytes are stored lowest first, and putting them together by shifts gives the same
        // number on any machine. The casts widen each byte before it is shifted, so the top byte
        // cannot run into a sign bit.
        return uint32_t(value->data[0]) | uint32_t(value->data[1]) << 8 | uint32_t(value->data[2]) << 16
            | uint32_t(value->data[3]) << 24;
    }

    // Reads values of one section into fields that already hold their defaults. A missing value or
    // one of the wrong type leaves the field untouched. The hive is held by reference and must
    // outlive the reader.
    struct SReader {
        const CRegistryHive& hive;
        std::u16string section;

        std::optional<uint32_t> GetDword(const char16_t* name) const { return Dword(hive, section, name); }
        std::optional<std::u16string> GetString(const char16_t* name) const
        {
            const RegistryValue* value = hive.FindValue(section, name);
            if (!value || value->type != REG_SZ)
                return std::nullopt;
            return DecodeRegistryString(value->data);
        }

        void Int(const char16_t* name, int32_t& value) const
        {
            if (auto v = GetDword(name))
                value = int32_t(*v);
        }
        void Short(const char16_t* name, int16_t& value) const
        {
            // Keeps the low 16 bits, so a stored 0xFFFF comes back as -1, matching the uint16_t
            // casts in Save.
            if (auto v = GetDword(name))
                value = int16_t(*v & 0xFFFF);
        }
        void Bool(const char16_t* name, bool& value) const
        {
            if (auto v = GetDword(name))
                value = *v != 0;
        }
        void Text(const char16_t* name, std::u16string& value) const
        {
            if (auto v = GetString(name))
                value = *v;
        }
    };

} // namespace

void CRecorderProfile::Load(SRecorderSettings& s, int hostType) const
{
    const CRegistryStore store(RegistryRoot::CurrentUser);
    Load(store.Load(), s, hostType);
}

// The names here must match those in Save letter for letter, "UseStero" included, or a saved
// setting is not found again and its default stays.
void CRecorderProfile::Load(const CRegistryHive& hive, SRecorderSettings& s, int hostType) const
{
    const SReader r { hive, SectionPath() };
    r.Int(u"RegionSel", s.regionSel);
    r.Int(u"FrameRateSel", s.frameRateSel);
    r.Bool(u"UseCustomFrameRate", s.useCustomFrameRate);
    r.Short(u"CustomFrameRate", s.customFrameRate);
    // The screen recorder neither reads nor writes this value, so it keeps the format already in
    // memory and leaves a stored one alone.
    if (IsHostFed(hostType))
        r.Int(u"VideoFormat", s.videoFormat);
    r.Bool(u"HWAccel", s.hwAccel);
    r.Bool(u"UseAudio", s.useAudio);
    r.Text(u"AudioDeviceName", s.audioDeviceName);
    r.Text(u"AudioSourceName", s.audioSourceName);
    r.Short(u"AudioSampleRateSel", s.audioSampleRateSel);
    r.Bool(u"UseStero", s.useStereo);
    r.Bool(u"UseMP3", s.useMp3);
    r.Int(u"MP3QualitySel", s.mp3QualitySel);
    r.Text(u"FileName", s.fileName);
    // The document camera has a folder value of its own, so choosing a folder there does not move
    // the recordings of the other host types.
    r.Text(hostType == kHostDocCam ? u"DocCamDirectory" : u"Directory", s.saveFolder);
    r.Bool(u"AlertDiskSpace", s.alertDiskSpace);
    r.Int(u"DiskSpaceSel", s.diskSpaceSel);
    r.Bool(u"AskToSave", s.askToSave);
    r.Bool(u"ShowRecPauseDlg", s.showRecPauseDlg);
    r.Short(u"DefaultFmtSel", s.defaultFmtSel);
    r.Short(u"DefaultFmtSelDocCam", s.defaultFmtSelDocCam);
}

bool CRecorderProfile::Save(SRecorderSettings& s, int hostType) const
{
    s.saveFolder = TrimSaveFolder(s.saveFolder);
    const std::u16string section = SectionPath();
    CRegistryStore store(RegistryRoot::CurrentUser);
    // All values are set inside one Modify call, so they go to the store as a single change.
    return store.Modify([&](CRegistryHive& hive) {
        auto dword = [&](const char16_t* name, int64_t value) {
            // Writes the lowest byte first, as Dword reads it: 258 is stored as 2, 1, 0, 0.
            // Booleans pass through here too and become 1 or 0.
            const uint32_t v = uint32_t(value);
            hive.SetValue(section, name,
                RegistryValue { REG_DWORD, { uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24) } });
        };
        auto text = [&](const char16_t* name, const std::u16string& value) {
            hive.SetValue(section, name, RegistryValue { REG_SZ, EncodeRegistryString(value) });
        };
        dword(u"RegionSel", s.regionSel);
        dword(u"FrameRateSel", s.frameRateSel);
        dword(u"UseCustomFrameRate", s.useCustomFrameRate);
        // Going through uint16_t keeps a negative short from being extended to 32 bits: -1 is
        // stored as 0xFFFF, not 0xFFFFFFFF.
        dword(u"CustomFrameRate", uint16_t(s.customFrameRate));
        if (IsHostFed(hostType))
            dword(u"VideoFormat", s.videoFormat);
        dword(u"HWAccel", s.hwAccel);
        dword(u"UseAudio", s.useAudio);
        text(u"AudioDeviceName", s.audioDeviceName);
        text(u"AudioSourceName", s.audioSourceName);
        dword(u"AudioSampleRateSel", uint16_t(s.audioSampleRateSel));
        dword(u"UseStero", s.useStereo);
        dword(u"UseMP3", s.useMp3);
        dword(u"MP3QualitySel", s.mp3QualitySel);
        text(u"FileName", s.fileName);
        text(hostType == kHostDocCam ? u"DocCamDirectory" : u"Directory", s.saveFolder);
        dword(u"AlertDiskSpace", s.alertDiskSpace);
        dword(u"DiskSpaceSel", s.diskSpaceSel);
        dword(u"AskToSave", s.askToSave);
        dword(u"ShowRecPauseDlg", s.showRecPauseDlg);
        dword(u"DefaultFmtSel", uint16_t(s.defaultFmtSel));
        dword(u"DefaultFmtSelDocCam", uint16_t(s.defaultFmtSelDocCam));
        return true;
    });
}

} // namespace kavro::recorder
