#pragma once
// What the meeting dialogs' tests share: one application object, on the offscreen platform
// unless the run chose another, and a dialog's controls found by name with a failure that
// names the missing one.

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace kavro::meetings::dialogtesting {

inline void EnsureDialogApplication()
{
    static int argc = 1;
    static char name[] = "capture_meeting_dialogs_tests";
    static char* argv[] = { name, nullptr };
    if (!QApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

template <typename T> T* NamedControl(QWidget& dialog, const char* name)
{
    T* control = dialog.findChild<T*>(name);
    EXPECT_TRUE(control) << name;
    return control;
}

} // namespace kavro::meetings::dialogtesting
