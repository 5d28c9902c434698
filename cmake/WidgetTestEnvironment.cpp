// One Qt widget application for test executables that show windows (offscreen under CTest);
// window handles come from a session table kept in a private test folder.
#include "platform/ui/testing/QtTestEnvironment.h"

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment([] {
    kavro::tests::SQtTestEnvironmentOptions options;
    options.name = "kavro_widget_tests";
    options.deleteAtEnd = true;
    return new kavro::tests::CQtTestEnvironment(std::move(options));
}());

} // namespace
