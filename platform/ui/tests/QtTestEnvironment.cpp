// One Qt application for every test of the window layer (offscreen under CTest).
#include "platform/ui/testing/QtTestEnvironment.h"

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment([] {
    kavro::tests::SQtTestEnvironmentOptions options;
    options.name = "kavro_ui_tests";
    options.boxes = kavro::tests::SQtTestEnvironmentOptions::EBoxes::Fail;
    return new kavro::tests::CQtTestEnvironment(std::move(options));
}());

} // namespace
