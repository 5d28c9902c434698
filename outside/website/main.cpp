// KavroWebSite: serves a folder (by default the stand-in site beside the program) on loopback
// and prints the port, then each path asked for ("request links.txt"), so the programs' online links and update check
// can be pointed at it (KAVRO_ONLINE_LINKS_URL=http://127.0.0.1:PORT/links.txt).

#include "outside/website/StandInWebSite.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString root = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("website"));
    long port = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc) {
            root = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            port = std::strtol(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr,
                "usage: KavroWebSite [--root FOLDER] [--port N]\n"
                "  Serves FOLDER on 127.0.0.1; --port 0 (the default) picks a free port and prints it.\n");
            return 2;
        }
    }
    if (port < 0 || port > 65535)
        return 2;
    CStandInWebSite site(root);
    if (!site.Listen(quint16(port))) {
        std::fprintf(stderr, "KavroWebSite: cannot listen on port %ld\n", port);
        return 1;
    }
    site.onRequest = [](const QString& path) {
        std::printf("request %s\n", path.toUtf8().constData());
        std::fflush(stdout);
    };
    std::printf("port %u\n", unsigned(site.Port()));
    std::fflush(stdout);
    return app.exec();
}
