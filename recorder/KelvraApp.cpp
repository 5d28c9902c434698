/*
 * Holds the one application object, built on the first call of Instance. Its constructor works out
 * the folder of the running program and picks the language for the screen host; SelectLanguage can
 * be called again for another host type and replaces that choice.
 */
#include "recorder/KelvraApp.h"

#include "platform/system/RegistryStore.h"
#include "recorder/RecorderStrings.h"

#include <QFileInfo>

#include <unistd.h>

CKelvraApp& CKelvraApp::Instance()
{
    static CKelvraApp app;
    return app;
}

CKelvraApp::CKelvraApp()
    : m_appName(kavro::recorder::RecorderText(kavro::recorder::kStrAppName))
    , m_profile(u"Varnok")
{
    char path[4096] = {};
    // readlink adds no terminator, hence the length argument and the spare byte. On failure the
    // folder stays empty.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0)
        m_hostFolder = QFileInfo(QString::fromLocal8Bit(path, int(n))).absolutePath() + u'/';
    SelectLanguage(kavro::recorder::kHostScreen);
}

int CKelvraApp::SelectLanguage(int hostType)
{
    const std::u16string userKey = hostType == 0 ? u"Software\\Varnok\\FennowWB" : u"Software\\Varnok\\FennowIA";
    const std::u16string machineKey = hostType == 0
        ? u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavrin_is1"
        : u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Pindrel_is1";
    m_language = -1;
    const kavro::CRegistryStore user(kavro::RegistryRoot::CurrentUser);
    const kavro::CRegistryStore machine(kavro::RegistryRoot::LocalMachine);
    // The value is tested as signed, so 0 and anything from 0x80000000 up count as not set, and
    // the machine key is tried next.
    if (auto v = user.GetDword(userKey, u"UILanguage"); v && int32_t(*v) > 0)
        m_language = int(*v);
    else if (auto m = machine.GetDword(machineKey, u"UILanguage"); m && int32_t(*m) > 0)
        m_language = int(*m);
    return m_language;
}
