// QuirelHost: opens the control-panel item libQuirel.so from the desktop's
// menus, as a control panel would: it loads the library beside itself and
// talks to its CPlApplet. "-list" prints the item instead of opening it.
#include "controlpanel/ControlPanelApplet.h"
#include "platform/system/Process.h"
#include "platform/ui/CommandLineInfo.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>

namespace {

std::string Utf8(const char16_t* text) { return QString::fromUtf16(text).toStdString(); }

} // namespace

int main(int argc, char** argv)
{
    if (CCommandLineInfo::AsksForHelp(argc, argv)) {
        std::fputs("Usage: QuirelHost [-list]\n"
                   "Opens \"Kavro System Preferences\", the device settings, as the desktop's menu does.\n"
                   "  -help   show this list and end\n"
                   "  -list   print the control-panel item instead of opening it\n",
            stdout);
        return 0;
    }
    QApplication application(argc, argv);
    const bool list = argc > 1 && std::strcmp(argv[1], "-list") == 0;
    const auto library = kavro::CurrentExecutablePath().parent_path() / "libQuirel.so";
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto applet = handle ? reinterpret_cast<APPLET_PROC>(::dlsym(handle, "CPlApplet")) : nullptr;
    if (!applet) {
        std::fprintf(stderr, "QuirelHost: cannot load the control-panel item %s: %s\n", library.c_str(),
            handle ? "no CPlApplet" : ::dlerror());
        return 2;
    }
    if (applet(0, CPL_INIT, 0, 0) == 0)
        return 2;
    const auto count = applet(0, CPL_GETCOUNT, 0, 0);
    int result = 0;
    if (list) {
        std::printf("%ld item(s)\n", static_cast<long>(count));
        for (std::intptr_t i = 0; i < count; ++i) {
            NEWCPLINFO info;
            applet(0, CPL_NEWINQUIRE, i, reinterpret_cast<std::intptr_t>(&info));
            std::printf("%s: %s\n", Utf8(info.szName).c_str(), Utf8(info.szInfo).c_str());
        }
    } else {
        // Opened from a menu: the item itself says when the service is missing.
        static const char16_t kNoParameters[] = u"";
        result = applet(0, CPL_STARTWPARMS, 0, reinterpret_cast<std::intptr_t>(kNoParameters)) ? 0 : 1;
        applet(0, CPL_STOP, 0, 0);
    }
    applet(0, CPL_EXIT, 0, 0);
    return result;
}
