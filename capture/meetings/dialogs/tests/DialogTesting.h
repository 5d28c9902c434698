#pragma once
// What the meeting dialogs' tests share: a dialog's controls found by name with a failure that
// names the missing one. The application is the test program's (the shared widget test
// environment).

#include <QWidget>

#include <gtest/gtest.h>

namespace kavro::meetings::dialogtesting {

template <typename T> T* NamedControl(QWidget& dialog, const char* name)
{
    T* control = dialog.findChild<T*>(name);
    EXPECT_TRUE(control) << name;
    return control;
}

} // namespace kavro::meetings::dialogtesting
