// One Qt application for the front end's tests (offscreen under CTest), with the session's
// window handles, its pipes and the settings in a folder of the run.
#include "platform/ui/testing/QtTestEnvironment.h"

#include <cstdlib>

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment([] {
    // The desktop's own settings (double-click time) are never the tests' to change.
    ::unsetenv("XDG_CURRENT_DESKTOP");
    kavro::tests::SQtTestEnvironmentOptions options;
    options.name = "frontend-tests";
    options.pipes = true;
    options.settings = true;
    return new kavro::tests::CQtTestEnvironment(std::move(options));
}());

} // namespace
