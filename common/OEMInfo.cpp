/*
 * Finds a branding library, binds its exports and answers text, picture and number lookups from
 * them. The constructor does all the loading, so the bindings stay fixed until the destructor
 * closes the library, and an export that was not found stays null and is tested before use.
 * Lookups pass through LookupString or LookupResource, which read the session's application id
 * afresh on each call. Product names come from the same lookup with the program's defaults behind
 * them, and are then formatted into the program's texts.
 */
#include "common/OEMInfo.h"

#include "common/LanguageHelper.h"
#include "platform/base/CodePage.h"
#include "platform/system/Process.h"
#include "platform/system/RegistryStore.h"
#include "platform/system/SessionAtoms.h"

#include <dlfcn.h>

namespace {

constexpr size_t kStringBufferUnits = 1024;
constexpr size_t kMaxRegistryNameBytes = 261;
// Indexed by insert number less one: %1 takes string 5001 and %6 takes 5072, which breaks the run,
// so the ids cannot be computed from a base.
constexpr std::uint32_t kProductNameIds[6] = { 5001, 5002, 5003, 5004, 5005, 5072 };
constexpr unsigned kBitmapResource = 2;
constexpr unsigned kIconResource = 3;

std::u16string AtomName(std::int32_t appId) { return u"Kavro_OEM_AppId_" + kavro::Utf8ToUtf16(std::to_string(appId)); }

// dlsym yields null for a missing export, and that null is what marks an entry as absent in the
// members.
template <typename Fn> Fn Lookup(void* library, const char* name)
{
    return reinterpret_cast<Fn>(::dlsym(library, name));
}

// FormatMessage-style insertion of %1..%99 (an optional !format! after the
// number is skipped), with %% for a percent sign and %n for a line break.
std::u16string FormatWithNames(std::u16string_view text, const std::array<std::u16string, 6>& names)
{
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A percent sign at the very end has nothing to introduce and is kept, so "100%" passes
        // through unchanged.
        if (text[i] != u'%' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        char16_t next = text[++i];
        if (next >= u'1' && next <= u'9') {
            unsigned n = next - u'0';
            // A second digit belongs to the number: "%12" is insert 12, not insert 1 followed by a
            // "2".
            if (i + 1 < text.size() && text[i + 1] >= u'0' && text[i + 1] <= u'9')
                n = n * 10 + (text[++i] - u'0');
            // For "%1!s!" the index moves to the closing mark, so the format is dropped. Without a
            // closing mark the text from the "!" on is copied as it stands.
            if (i + 1 < text.size() && text[i + 1] == u'!') {
                size_t close = text.find(u'!', i + 2);
                if (close != std::u16string_view::npos)
                    i = close;
            }
            // Numbers above six produce nothing. Inserted names are not scanned again, so a
            // percent sign inside a name stays literal.
            if (n <= names.size())
                out += names[n - 1];
        } else if (next == u'n') {
            out += u"\r\n";
        } else if (next == u'0') {
            // "%0" ends the result here and drops the rest of the text.
            break;
        } else {
            // The percent sign is dropped and the character kept, which turns "%%" into "%".
            out += next;
        }
    }
    return out;
}

} // namespace

std::int32_t FindOEMAppId()
{
    for (std::int32_t i = 0; i < 100; ++i)
        if (kavro::CSessionAtoms::Find(AtomName(i)) != 0)
            return i;
    return -1;
}

// An id that is already registered blocks every later one, the same number included, so the first
// program of the session to register decides for the others.
bool RegisterOEMAppId(std::int32_t appId)
{
    if (appId < 0 || appId > 99 || FindOEMAppId() >= 0)
        return false;
    return kavro::CSessionAtoms::Add(AtomName(appId)) != 0;
}

COEMInfo::COEMInfo(std::uint16_t languageId, std::int32_t appId, std::u16string_view defaultName)
    : m_libraryName(defaultName)
{
    m_language = languageId != 0 ? languageId : KavroLanguageHelper::SLanguageEnvironment::FromLocale().userDefault;
    if (appId >= 0)
        RegisterOEMAppId(appId);

    bool fromRegistry = false;
    kavro::CRegistryStore machine(kavro::RegistryRoot::LocalMachine);
    // The limit counts bytes with the terminator: 129 units take 260 bytes and pass, 130 take 262
    // and leave the default name in force.
    if (auto name = machine.GetString(u"SOFTWARE\\Varnok\\OEMInfo", u"OEMDllName");
        name && !name->empty() && 2 * (name->size() + 1) <= kMaxRegistryNameBytes) {
        m_libraryName = *name;
        fromRegistry = true;
    }

    std::vector<KavroLanguageHelper::SLanguageCandidate> candidates;
    KavroLanguageHelper::BuildLanguageCandidates(candidates, m_language);
    std::filesystem::path asked(kavro::Utf16ToUtf8(m_libraryName));
    auto folder = asked.has_parent_path() ? asked.parent_path() : kavro::CurrentExecutablePath().parent_path();
    for (const auto& c : candidates) {
        // The suffix goes between stem and extension: "libOEMInfo.so" with suffix "fr" becomes
        // "libOEMInfofr.so".
        auto path = folder / (asked.stem().string() + kavro::Utf16ToUtf8(c.suffix) + asked.extension().string());
        // RTLD_NOW resolves the library's symbols during the load, so one with unresolved
        // references fails here and the next candidate is tried, instead of failing at a later
        // call. RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
        m_library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_library)
            continue;
        m_libraryName = kavro::Utf8ToUtf16(path.string());
        m_loadString = Lookup<OEMLoadStringFn>(m_library, "OEMLoadString");
        m_findResource = Lookup<OEMFindResourceFn>(m_library, "OEMFindResource");
        m_onEvent = Lookup<OnKavroEventFn>(m_library, "OnKavroEvent");
        m_onEventEx = Lookup<OnKavroEventExFn>(m_library, "OnKavroEventEx");
        m_kavroPort = Lookup<OEMKavroPortFn>(m_library, "OEM_KavroPort");
        m_convertXYPoint = Lookup<OEMConvertXYPointFn>(m_library, "OEM_ConvertXYPoint");
        m_getOEMID = Lookup<GetOEMIDFn>(m_library, "GetOEMID");
        m_getTabletODMCode = Lookup<GetTabletODMCodeFn>(m_library, "GetTabletODMCode");
        m_getSWAOEMID = Lookup<GetSWAOEMIDFn>(m_library, "GetSWAOEMID");
        m_getBoardDimension = Lookup<GetBoardDimensionFn>(m_library, "GetBoardDimension");
        m_isOEMSystemSupported = Lookup<IsOEMSystemSupportedFn>(m_library, "IsOEMSystemSupported");
        break;
    }
    if (!m_library && fromRegistry)
        m_registryLibraryMissing = true;
}

COEMInfo::~COEMInfo()
{
    // Entry pointers handed out by the accessors point into this library and must not be called
    // after this.
    if (m_library)
        ::dlclose(m_library);
}

// With application id 2, string 5042 is asked for as 8042 first and as 5042 only if that gives
// nothing.
std::optional<std::u16string> COEMInfo::LookupString(std::uint32_t id) const
{
    if (!m_loadString)
        return std::nullopt;
    auto ask = [&](std::uint32_t which) -> std::optional<std::u16string> {
        std::u16string buffer(kStringBufferUnits, u'\0');
        int n = m_loadString(which, buffer.data(), static_cast<int>(buffer.size()));
        // A count of zero or less means no such string, which lets the caller fall back to the
        // plain id.
        if (n <= 0)
            return std::nullopt;
        // Never trust the length beyond the buffer or past the terminator.
        buffer.resize(std::min<size_t>(static_cast<size_t>(n), buffer.size() - 1));
        // Cuts at the first terminator: a reported length of 10 with a terminator at index 4
        // leaves 4 units.
        buffer.resize(std::u16string_view(buffer.c_str()).size());
        return buffer;
    };
    std::int32_t k = FindOEMAppId();
    if (k >= 0)
        if (auto text = ask(id + 1000u * static_cast<std::uint32_t>(k + 1)))
            return text;
    return ask(id);
}

// The bytes stay the library's own, so the loaders below copy them. A pointer with size zero
// counts as missing, and size must not be null because it is read after each call.
const unsigned char* COEMInfo::LookupResource(unsigned type, std::uint32_t id, unsigned* size) const
{
    if (!m_findResource)
        return nullptr;
    std::int32_t k = FindOEMAppId();
    if (k >= 0)
        if (auto* bytes = m_findResource(type, id + 1000u * static_cast<std::uint32_t>(k + 1), size); bytes && *size)
            return bytes;
    auto* bytes = m_findResource(type, id, size);
    return bytes && *size ? bytes : nullptr;
}

bool COEMInfo::LoadString(std::uint32_t id, std::u16string& out) const
{
    auto text = LookupString(id);
    if (!text)
        return false;
    out = std::move(*text);
    return true;
}

bool COEMInfo::LoadBitmap(std::uint32_t id, std::vector<std::uint8_t>& bytes) const
{
    unsigned size = 0;
    const unsigned char* data = LookupResource(kBitmapResource, id, &size);
    if (!data)
        return false;
    bytes.assign(data, data + size);
    return true;
}

std::optional<std::vector<std::uint8_t>> COEMInfo::LoadIcon(std::uint32_t id) const
{
    unsigned size = 0;
    const unsigned char* data = LookupResource(kIconResource, id, &size);
    if (!data)
        return std::nullopt;
    return std::vector<std::uint8_t>(data, data + size);
}

// Reading stops at the first character that is not a digit: "0x1f" gives 31 and "12ab" gives 12.
// Values beyond 32 bits wrap around.
std::uint32_t COEMInfo::GetNumber(std::uint32_t id) const
{
    auto text = LookupString(id);
    if (!text)
        return 0;
    std::uint32_t value = 0;
    if (text->size() >= 2 && (*text)[0] == u'0' && (*text)[1] == u'x') {
        for (size_t i = 2; i < text->size(); ++i) {
            char16_t ch = (*text)[i];
            if (ch >= u'0' && ch <= u'9')
                value = value * 16 + (ch - u'0');
            else if (ch >= u'a' && ch <= u'f')
                value = value * 16 + (ch - u'a' + 10);
            else
                break; // upper-case digits end the number too
        }
        return value;
    }
    for (char16_t ch : *text) {
        if (ch < u'0' || ch > u'9')
            break;
        value = value * 10 + (ch - u'0');
    }
    return value;
}

void COEMInfo::SetProductNameDefaults(const std::array<std::u16string, 6>& names) { m_defaultNames = names; }

void COEMInfo::SetProgramStrings(std::function<std::optional<std::u16string>(std::uint32_t)> strings)
{
    m_programStrings = std::move(strings);
}

// One insert from %1 to %6 sends the whole text through the formatter, so "%%" and "%n" are
// converted too; without one they stay as written.
bool COEMInfo::SubstituteNames(std::u16string& text, const std::array<std::u16string, 6>& names)
{
    bool hasInsert = false;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == u'%' && text[i + 1] >= u'1' && text[i + 1] <= u'6')
            hasInsert = true;
    bool numberedMenuEntry = text.size() >= 2 && text[0] == u'&' && text[1] >= u'0' && text[1] <= u'9';
    if (!hasInsert || numberedMenuEntry || text.find(u".qsa") != std::u16string::npos)
        return false;
    text = FormatWithNames(text, names);
    return true;
}

// The names are looked up once and kept, so defaults must be set before the first call; later
// changes to them do not reach this method.
bool COEMInfo::SubstituteProductNames(std::u16string& text)
{
    if (!m_productNamesLoaded) {
        m_oemNames = ProductNames();
        m_productNamesLoaded = true;
    }
    return SubstituteNames(text, m_oemNames);
}

std::array<std::u16string, 6> COEMInfo::ProductNames() const
{
    std::array<std::u16string, 6> names;
    for (size_t i = 0; i < names.size(); ++i) {
        auto name = LookupString(kProductNameIds[i]);
        names[i] = name ? *name : m_defaultNames[i];
    }
    return names;
}

std::u16string COEMInfo::Substituted(std::u16string text) const
{
    SubstituteNames(text, ProductNames());
    return text;
}

// The text comes from the program's table, not the library, which supplies only names. An unknown
// id or an unset table gives an empty string.
std::u16string& COEMInfo::LoadSubstitutedString(std::u16string& out, std::uint32_t id)
{
    auto text = m_programStrings ? m_programStrings(id) : std::nullopt;
    out = text ? *text : std::u16string();
    SubstituteProductNames(out);
    return out;
}

// The return value tells an absent entry from one that answered 0; result may be null.
bool COEMInfo::OnEventEx(SOEMEventInfo* info, int* result) const
{
    if (!m_onEventEx) {
        if (result)
            *result = 0;
        return false;
    }
    int answer = m_onEventEx(info);
    if (result)
        *result = answer;
    return true;
}

// Without the entry, width and height are left untouched.
bool COEMInfo::GetBoardDimension(int* width, int* height) const
{
    return m_getBoardDimension && m_getBoardDimension(width, height) != 0;
}
