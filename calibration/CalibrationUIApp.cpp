/*
 * Picks a UI language once per process and answers text lookups from the table loaded for it. The
 * first call of Instance builds and initialises the object; from then on GetString looks an id up
 * and passes the text through the product name substitution.
 */
#include "calibration/CalibrationUIApp.h"

#include "common/ProductNames.h"
#include "platform/system/RegistryStore.h"

CCalibrationUIApp& CCalibrationUIApp::Instance()
{
    // Ready on first use, so the screens show their texts in any program
    // that links them; the shared library initialises it when it loads.
    static CCalibrationUIApp& app = []() -> CCalibrationUIApp& {
        static CCalibrationUIApp instance;
        instance.InitInstance();
        return instance;
    }();
    return app;
}

LanguageId CCalibrationUIApp::ChooseUILanguage(LanguageId userDefault)
{
    kavro::CRegistryStore user(kavro::RegistryRoot::CurrentUser);
    for (const char16_t* key : { u"Software\\Varnok\\FennowIA", u"Software\\Varnok\\FennowWS" }) {
        if (!user.KeyExists(key))
            continue;
        // The first key that exists decides alone: if its value is missing, 0 or above 0xFFFF, the
        // user's default is returned and the second key is not consulted.
        const auto value = user.GetDword(key, u"UILanguage");
        if (value && *value > 0 && *value <= 0xFFFF)
            return static_cast<LanguageId>(*value);
        return userDefault;
    }
    return userDefault;
}

void CCalibrationUIApp::InitInstance() { InitInstance(SystemUiLanguages(), BuiltInStringTable()); }

void CCalibrationUIApp::InitInstance(const SUiLanguageEnvironment& environment, std::span<const std::uint8_t> table)
{
    m_language = ChooseUILanguage(environment.userDefault);
    const std::string id = std::to_string(m_language);
    m_table.LoadFromBytes(table, std::u16string(id.begin(), id.end()), environment);
}

std::u16string CCalibrationUIApp::GetString(const std::u16string& id) const
{
    return CProductNames::Substitute(m_table.Lookup(id).value_or(std::u16string()));
}
