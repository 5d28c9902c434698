#pragma once
// One Qt widget application for a test program (offscreen unless a platform is asked for),
// with the session's window handles, and what else the tests ask for, in a folder of the run:
// no test sees the desktop's session or another run's. Register one per program:
//   const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(
//       new kavro::tests::CQtTestEnvironment({ .name = "my_tests" }));

#include "platform/ui/MessageBox.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

namespace kavro::tests {

struct SQtTestEnvironmentOptions {
    const char* name = "kavro_tests";
    // Named pipes in the run's folder too: no device service is found there.
    bool pipes = false;
    // The settings store and the home folder in the run's folder too.
    bool settings = false;
    // A message box no test asked for: fails the test (it would wait for a person), is answered
    // with its first button as an unattended run would, or is left to the tests.
    enum class EBoxes { Fail, FirstButton, LeftToTests } boxes = EBoxes::LeftToTests;
    // The application goes when the tests end (else it stays until the program ends, for
    // tests whose windows outlive them).
    bool deleteAtEnd = false;
    // Runs once the application is there (string tables, resources).
    std::function<void()> started;
};

class CQtTestEnvironment : public ::testing::Environment {
public:
    explicit CQtTestEnvironment(SQtTestEnvironmentOptions options)
        : m_options(std::move(options))
    {
    }

    void SetUp() override
    {
        // A peer started by a cross-process test joins the session it was given.
        if (!std::getenv("KAVRO_UI_PEER")) {
            std::string pattern = (std::filesystem::temp_directory_path() / "kqt.XXXXXX").string();
            if (::mkdtemp(pattern.data())) {
                m_folder = pattern;
                ::setenv("KAVRO_OBJECT_DIR", (m_folder / "objects").c_str(), 1);
                if (m_options.pipes)
                    ::setenv("KAVRO_PIPE_DIR", (m_folder / "pipes").c_str(), 1);
                if (m_options.settings) {
                    ::setenv("KAVRO_REGISTRY_DIR", (m_folder / "registry").c_str(), 1);
                    ::setenv("HOME", m_folder.c_str(), 1);
                }
            }
        }
        if (m_options.boxes == SQtTestEnvironmentOptions::EBoxes::Fail)
            CMessageBox::SetResponder([](const CString& text, UINT) {
                ADD_FAILURE() << "unexpected message box: " << text.ToUtf8();
                return IDCANCEL;
            });
        else if (m_options.boxes == SQtTestEnvironmentOptions::EBoxes::FirstButton)
            CMessageBox::SetResponder([](const CString&, UINT type) { return CMessageBox::FirstButton(type); });
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static std::string name;
            name = m_options.name;
            static char* argv[] = { name.data(), nullptr };
            m_app = new QApplication(argc, argv);
        }
        if (m_options.started)
            m_options.started();
    }

    void TearDown() override
    {
        if (m_options.deleteAtEnd) {
            delete m_app;
            m_app = nullptr;
        }
        std::error_code error;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, error);
    }

private:
    SQtTestEnvironmentOptions m_options;
    QApplication* m_app = nullptr;
    std::filesystem::path m_folder;
};

} // namespace kavro::tests
