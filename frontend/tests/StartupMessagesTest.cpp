#include "platform/system/RegistryStore.h"
#include "platform/system/testing/SessionTestDirectory.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

// The branding library the machine's settings name cannot be loaded: the front end tells the
// person in a box and ends before it does anything else. The box is answered here through
// KAVRO_MESSAGEBOX_ANSWER, which copies its text to the standard error.
TEST(FrontEndStartup, ABrandingLibraryThatCannotBeLoadedIsToldAndTheFrontEndEnds)
{
    CSessionTestDirectory session;
    kavro::CRegistryStore machine(kavro::RegistryRoot::LocalMachine);
    ASSERT_TRUE(machine.SetString(u"SOFTWARE\\Varnok\\OEMInfo", u"OEMDllName", u"libNoSuchOEM.so"));
    QProcess pelsor;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KAVRO_MESSAGEBOX_ANSWER", "ok");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    pelsor.setProcessEnvironment(environment);
    pelsor.start(KAVRO_BIN_DIR "/Pelsor", {});
    ASSERT_TRUE(pelsor.waitForFinished(60000)) << "the front end went on";
    const QString said = QString::fromUtf8(pelsor.readAllStandardError());
    EXPECT_TRUE(
        said.contains("[message] Cannot load the required library file 'libNoSuchOEM.so'\nApplication cannot start."))
        << said.toStdString();
}
