// One Qt application for the tests (offscreen under CTest).
#include <gtest/gtest.h>

#include "platform/ui/MessageBox.h"

#include <QApplication>

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // A box no test asked for would wait for a person: fail instead of hanging.
        CMessageBox::SetResponder([](const CString& text, UINT) {
            ADD_FAILURE() << "unexpected message box: " << text.ToUtf8();
            return IDCANCEL;
        });
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "capture_app_tests";
            static char* argv[] = { name, nullptr };
            new QApplication(argc, argv);
        }
    }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace
