#pragma once
// The OEM branding library binding. Resellers may put a library beside the
// programs ("libOEMInfo.so", or the one the machine setting
// "SOFTWARE\Varnok\OEMInfo\OEMDllName" names) with replacement strings and
// pictures, a feature-flag number (string 5042) and optional entry points.
// Every entry is optional; without a library every lookup answers false or
// nothing and the program uses its own resources. A name without a folder is
// looked for next to the program only, never along the library path.
//
// OEM application id: a number 0..99 shared by the suite programs of the
// session, the existence of the session atom "Kavro_OEM_AppId_<n>"; with id k
// the library is asked for resource id + 1000 x (k + 1) first, then for id.

#include "outside/oem/OEMInfoExports.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class COEMInfo {
public:
    // language 0: the user's default; appId >= 0 registers the OEM application
    // id unless one exists.
    COEMInfo(std::uint16_t languageId, std::int32_t appId, std::u16string_view defaultName = u"libOEMInfo.so");
    ~COEMInfo();
    COEMInfo(const COEMInfo&) = delete;
    COEMInfo& operator=(const COEMInfo&) = delete;

    bool HasLibrary() const { return m_library != nullptr; }
    // The library asked for, or the full path of the one loaded.
    const std::u16string& LibraryName() const { return m_libraryName; }
    // Set when the machine setting names a library and none of its candidates loads.
    bool IsRegistryLibraryMissing() const { return m_registryLibraryMissing; }
    std::uint16_t Language() const { return m_language; }

    bool LoadString(std::uint32_t id, std::u16string& out) const;
    // The bytes of the OEM picture (an image file) for id, when there is one.
    bool LoadBitmap(std::uint32_t id, std::vector<std::uint8_t>& bytes) const;
    std::optional<std::vector<std::uint8_t>> LoadIcon(std::uint32_t id) const;

    // The OEM string read as a number: "0x" and lower-case hexadecimal digits,
    // else decimal; 0 when missing.
    std::uint32_t GetNumber(std::uint32_t id) const;
    bool HasFeature(std::uint32_t bits) const { return (GetNumber(5042) & bits) != 0; }

    void SetProductNameDefaults(const std::array<std::u16string, 6>& names);
    // The program's own string table, for LoadSubstitutedString.
    void SetProgramStrings(std::function<std::optional<std::u16string>(std::uint32_t)> strings);
    // Puts the six product names in place of %1..%6; true when changed.
    bool SubstituteProductNames(std::u16string& text);
    // The same for a caller that holds the binding read-only: the names are looked up afresh.
    std::u16string Substituted(std::u16string text) const;
    // The same with the names given: texts without an insert, numbered menu entries ("&1 ...")
    // and texts naming a document file stay as they are.
    static bool SubstituteNames(std::u16string& text, const std::array<std::u16string, 6>& names);
    std::u16string& LoadSubstitutedString(std::u16string& out, std::uint32_t id);

    // Calls OnKavroEventEx when bound (result := its answer, true), else
    // result := 0 and false.
    bool OnEventEx(SOEMEventInfo* info, int* result) const;
    bool GetBoardDimension(int* width, int* height) const;

    // For the device front end, which calls these entries itself.
    OEMKavroPortFn KavroPortEntry() const { return m_kavroPort; }
    OEMConvertXYPointFn ConvertXYPointEntry() const { return m_convertXYPoint; }
    GetOEMIDFn GetOEMIDEntry() const { return m_getOEMID; }
    IsOEMSystemSupportedFn IsOEMSystemSupportedEntry() const { return m_isOEMSystemSupported; }

private:
    // The branding library's product names, each the program's own where it has none.
    std::array<std::u16string, 6> ProductNames() const;
    std::optional<std::u16string> LookupString(std::uint32_t id) const;
    const unsigned char* LookupResource(unsigned type, std::uint32_t id, unsigned* size) const;

    std::u16string m_libraryName;
    std::uint16_t m_language = 0;
    void* m_library = nullptr;
    bool m_registryLibraryMissing = false;
    bool m_productNamesLoaded = false;
    std::array<std::u16string, 6> m_defaultNames;
    std::array<std::u16string, 6> m_oemNames;
    std::function<std::optional<std::u16string>(std::uint32_t)> m_programStrings;

    OEMLoadStringFn m_loadString = nullptr;
    OEMFindResourceFn m_findResource = nullptr;
    OnKavroEventFn m_onEvent = nullptr;
    OnKavroEventExFn m_onEventEx = nullptr;
    OEMKavroPortFn m_kavroPort = nullptr;
    OEMConvertXYPointFn m_convertXYPoint = nullptr;
    GetOEMIDFn m_getOEMID = nullptr;
    GetTabletODMCodeFn m_getTabletODMCode = nullptr;
    GetSWAOEMIDFn m_getSWAOEMID = nullptr;
    GetBoardDimensionFn m_getBoardDimension = nullptr;
    IsOEMSystemSupportedFn m_isOEMSystemSupported = nullptr;
};

// The first n in 0..99 with the atom "Kavro_OEM_AppId_<n>", else -1.
std::int32_t FindOEMAppId();
// Adds the atom for appId unless an OEM application id exists; true when added.
bool RegisterOEMAppId(std::int32_t appId);
