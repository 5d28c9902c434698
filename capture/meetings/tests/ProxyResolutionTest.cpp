/*
 * Checks two ways of finding a proxy, each through a table of inputs and expected results, where
 * nullopt means no proxy. Script answers go in as plain strings; environment variables come
 * through a callback, so the real process environment plays no part.
 */
#include "capture/meetings/ProxyResolution.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace kavro::meetings;

TEST(ProxyResolution, AScriptAnswerGivesItsFirstProxyOrNone)
{
    // A PROXY entry is taken even when DIRECT comes before it. An empty host, a missing port, 0 or
    // 99999, which exceeds 65535, yields nothing.
    struct SCase {
        const char* answer;
        std::optional<SFoundProxy> found;
    } cases[] = {
        { "PROXY proxyhost:3128; DIRECT", SFoundProxy { "proxyhost", 3128 } },
        { "DIRECT; PROXY other:8080", SFoundProxy { "other", 8080 } },
        { "DIRECT", std::nullopt },
        { "PROXY proxyhost", std::nullopt },
        { "PROXY proxyhost:0", std::nullopt },
        { "PROXY proxyhost:99999", std::nullopt },
        { "PROXY :80", std::nullopt },
        { "PROXY", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseProxyScriptResult(c.answer), c.found) << c.answer;
}

TEST(ProxyResolution, TheEnvironmentNamesAnHttpProxyUnlessTheHostIsBypassed)
{
    // Without a port, 80 is expected, and credentials before the @ are dropped. A no_proxy entry
    // matches whole trailing labels: "example" covers a.b.example, but "ample" does not cover
    // meet.example.
    struct SCase {
        std::map<std::string, std::string> variables;
        const char* host;
        std::optional<SFoundProxy> found;
    } cases[] = {
        { {}, "meet.example", std::nullopt },
        { { { "http_proxy", "http://proxy.lan:3128/" } }, "meet.example", SFoundProxy { "proxy.lan", 3128 } },
        { { { "HTTPS_PROXY", "http://user:pw@proxy.lan:8080" } }, "meet.example", SFoundProxy { "proxy.lan", 8080 } },
        { { { "http_proxy", "proxy.lan" } }, "meet.example", SFoundProxy { "proxy.lan", 80 } },
        { { { "http_proxy", "socks5://proxy.lan:1080" } }, "meet.example", std::nullopt },
        { { { "http_proxy", "http://proxy.lan:70000" } }, "meet.example", std::nullopt },
        { { { "http_proxy", "http://proxy.lan:3128" }, { "no_proxy", "localhost, .example" } }, "meet.example",
            std::nullopt },
        { { { "http_proxy", "http://proxy.lan:3128" }, { "no_proxy", "example" } }, "a.b.example", std::nullopt },
        { { { "http_proxy", "http://proxy.lan:3128" }, { "NO_PROXY", "*" } }, "anything", std::nullopt },
        { { { "http_proxy", "http://proxy.lan:3128" }, { "no_proxy", "ample" } }, "meet.example",
            SFoundProxy { "proxy.lan", 3128 } },
    };
    for (const auto& c : cases) {
        // Names match by exact case, and an unset one gives nullptr as getenv does. The returned
        // pointer stays valid during the call because the map belongs to the case.
        auto lookup = [&](const char* name) -> const char* {
            auto it = c.variables.find(name);
            return it == c.variables.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(EnvironmentProxy(c.host, lookup), c.found) << c.host;
    }
}
