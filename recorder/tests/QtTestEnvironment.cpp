// One Qt application for the recorder's tests (offscreen under CTest), with the session's
// window handles and the settings in a test folder; boxes are answered with their first button.
#include "platform/ui/testing/QtTestEnvironment.h"

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment([] {
    kavro::tests::SQtTestEnvironmentOptions options;
    options.name = "kavro_recorder_tests";
    options.settings = true;
    options.boxes = kavro::tests::SQtTestEnvironmentOptions::EBoxes::FirstButton;
    options.deleteAtEnd = true;
    return new kavro::tests::CQtTestEnvironment(std::move(options));
}());

} // namespace
