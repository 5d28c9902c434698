// A terminal-services library for the tests: it reports the connect state
// named by KAVRO_TEST_SESSION_STATE (a number; active when unset).
#include <cstdint>
#include <cstdlib>

extern "C" int WTSQuerySessionInformation(void*, std::uint32_t, int infoClass, void** buffer, std::uint32_t* bytes)
{
    if (infoClass != 8 || !buffer || !bytes)
        return 0;
    const char* state = std::getenv("KAVRO_TEST_SESSION_STATE");
    auto* value = static_cast<int*>(std::malloc(sizeof(int)));
    *value = state ? std::atoi(state) : 0;
    *buffer = value;
    *bytes = sizeof(int);
    return 1;
}

extern "C" void WTSFreeMemory(void* memory) { std::free(memory); }
