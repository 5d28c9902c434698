// One Qt application for the tests (offscreen under CTest).
#include "platform/ui/testing/QtTestEnvironment.h"

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment([] {
    kavro::tests::SQtTestEnvironmentOptions options;
    options.name = "capture_app_tests";
    options.boxes = kavro::tests::SQtTestEnvironmentOptions::EBoxes::Fail;
    return new kavro::tests::CQtTestEnvironment(std::move(options));
}());

} // namespace
