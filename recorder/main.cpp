// kelvra-recorder: the standalone recorder window as a program of its own.
// "-translucent" shows it see-through.
#include "platform/ui/CommandLineInfo.h"
#include "recorder/ScrRecorder.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char kUsage[] = "Usage: kelvra-recorder [-translucent]\n"
                                "Opens the recorder window, which records the screen, a region or a window (Options\n"
                                "chooses), with sound when a sound input is chosen, into a movie file.\n"
                                "  -help          show this list and end\n"
                                "  -translucent   show the recorder window see-through\n";

} // namespace

int main(int argc, char** argv)
{
    // Answered before QApplication is made, so the help also works where there is no display.
    if (CCommandLineInfo::AsksForHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    QApplication app(argc, argv);
    bool translucent = false;
    // The option may stand anywhere after the program name; arguments not known here are ignored.
    for (int i = 1; i < argc; ++i)
        translucent |= std::strcmp(argv[i], "-translucent") == 0;
    // Either call returns when the window is closed. The window runs modally, so app.exec() is not
    // needed.
    translucent ? RunL() : Run();
    return 0;
}
