// kelvra-recorder: the standalone recorder window as a program of its own.
// "-translucent" shows it see-through.
#include "recorder/ScrRecorder.h"

#include <QApplication>

#include <cstring>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    bool translucent = false;
    for (int i = 1; i < argc; ++i)
        translucent |= std::strcmp(argv[i], "-translucent") == 0;
    translucent ? RunL() : Run();
    return 0;
}
