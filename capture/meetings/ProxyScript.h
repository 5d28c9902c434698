#pragma once
// Proxy configuration scripts: finding one on the local network, fetching
// it and asking it for the proxy of a meeting server. The script runs in a
// separate evaluator process (KavroProxyScript) that has no access to the
// program, limits its own processor time and memory, confines itself to
// computing (the names it looks up are looked up here), and is stopped after
// a time limit or a cancel; the fetch is bounded in size and time too. Every failure finds no
// proxy. All of it blocks the calling thread: CProxySearch runs it away
// from the user interface.

#include "capture/meetings/ProxyResolution.h"
#include "platform/system/HelperRun.h"

#include <optional>
#include <string>
#include <string_view>

namespace kavro::meetings {

constexpr size_t kProxyScriptLimit = 1u << 20;

struct SProxyScriptRun {
    std::string evaluator; // path of KavroProxyScript
    int timeLimitMs = 3000; // for the fetch, and again for the script's run
    // The evaluator's start-up, bounded apart: an instrumented build on a loaded machine can take
    // seconds before the script runs, which is no script that loops.
    int startLimitMs = 15000;
    // Certificate authorities trusted beside the system's for a script at an https address (PEM).
    std::string trustedCaFile {};
};

// The script URL automatic detection tries: "http://wpad.<domain>/wpad.dat"
// for the computer's own DNS domain, never a parent of it; nullopt when the
// computer has no domain.
std::optional<std::string> DetectAutoProxyUrl(std::string_view localDomain);

// The first IPv4 address of a host name a script asks for (its evaluator may not look names
// up itself); empty when it has none or is no host name.
std::string ResolveForProxyScript(const std::string& name);

// The body of an HTTP/1.x answer with status 200; nullopt for any other
// status, a missing header end or a body over kProxyScriptLimit.
std::optional<std::string> ParseScriptResponse(std::string_view response);

// Fetches an "http://" or "https://" URL, blocking the calling thread (never the user
// interface's); nullopt on any failure or a cancel. Over https the server's certificate must name
// its host and chain to the system's trust store or to the PEM file trustedCaFile.
std::optional<std::string> DownloadProxyScript(const std::string& url, int timeLimitMs, std::string* why = nullptr,
    const CHelperCancel* cancel = nullptr, const std::string& trustedCaFile = {});

// The script's answer for url and host; nullopt when it has none, fails,
// runs out of time or is cancelled. `why` says what went wrong.
std::optional<std::string> EvaluateProxyScript(const SProxyScriptRun& run, const std::string& script,
    const std::string& url, const std::string& host, std::string* why = nullptr, const CHelperCancel* cancel = nullptr);

// Fetches the script at scriptUrl and asks it for the proxy of a meeting
// server on serverHost.
std::optional<SFoundProxy> FindProxyByScript(const SProxyScriptRun& run, const std::string& scriptUrl,
    const std::string& serverHost, const CHelperCancel* cancel = nullptr);

} // namespace kavro::meetings
