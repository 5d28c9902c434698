// KavroProxyScript: evaluates a proxy configuration script and prints its
// answer for one URL and host.
//
//   KavroProxyScript URL HOST < script
//
// The script comes on standard input (at most 1 MiB) and runs in a plain
// ECMAScript engine: no files, no network, no process, only the helpers
// such scripts expect. Names are looked up by the caller: each is asked as a
// line on descriptor 3 and answered by a line (an address, or nothing). The
// process starts clean, limits its own processor time and memory before it
// reads anything and confines itself to computing before it runs the script
// (platform/sandbox); it then tells the caller on descriptor 4 that the script
// starts, and the caller stops it past its time limit from there. The answer ("PROXY
// host:port; DIRECT" and the like) goes to standard output; status 0 when
// the script answered with a text, 1 otherwise (the reason on standard
// error).

#include "platform/base/FdIo.h"
#include "platform/sandbox/HelperSandbox.h"
#include "platform/system/HelperRun.h"

#include <duktape.h>

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kScriptLimit = 1u << 20;
constexpr size_t kMemoryBytes = 256u << 20;

// The engine's memory, counted: past the budget an allocation fails and
// the script ends with an error.
size_t g_heapBytes = 0;
constexpr size_t kHeader = alignof(std::max_align_t);

void* Allocate(void*, duk_size_t size)
{
    if (size > kMemoryBytes || g_heapBytes + size > kMemoryBytes)
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    g_heapBytes += size;
    return block + kHeader;
}

void Free(void*, void* pointer)
{
    if (!pointer)
        return;
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    g_heapBytes -= size;
    std::free(block);
}

void* Reallocate(void* user, void* pointer, duk_size_t size)
{
    if (!pointer)
        return Allocate(user, size);
    if (size == 0) {
        Free(user, pointer);
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    size_t old = 0;
    std::memcpy(&old, block, sizeof old);
    if (size > kMemoryBytes || g_heapBytes - old + size > kMemoryBytes)
        return nullptr;
    auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kHeader));
    if (!grown)
        return nullptr;
    std::memcpy(grown, &size, sizeof size);
    g_heapBytes = g_heapBytes - old + size;
    return grown + kHeader;
}

// The question channel to the caller, which looks names up.
constexpr int kQuestions = 3;
// Where the caller learns that the script starts: its time limit counts from there, however
// long this process took to start.
constexpr int kStartNotice = kavro::HelperStartDescriptor(true);

// The first IPv4 address of a name as the caller found it, or nothing.
std::string Resolve(const char* name)
{
    if (!name || !*name)
        return {};
    std::string question(name);
    if (question.size() > 253 || question.find('\n') != std::string::npos)
        return {};
    question += '\n';
    if (!kavro::WriteFully(kQuestions, question.data(), question.size()))
        return {};
    std::string answer;
    char c = 0;
    while (answer.size() < 64) {
        const ssize_t n = ::read(kQuestions, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        if (c == '\n')
            return answer;
        answer += c;
    }
    return {};
}

duk_ret_t DnsResolve(duk_context* ctx)
{
    const std::string address = Resolve(duk_safe_to_string(ctx, 0));
    if (address.empty())
        duk_push_null(ctx);
    else
        duk_push_string(ctx, address.c_str());
    return 1;
}

duk_ret_t MyIpAddress(duk_context* ctx)
{
    char host[256] = {};
    std::string address;
    if (gethostname(host, sizeof host - 1) == 0)
        address = Resolve(host);
    duk_push_string(ctx, address.empty() ? "127.0.0.1" : address.c_str());
    return 1;
}

// The helpers a proxy configuration script may call, written on the two
// native look-ups above.
constexpr char kHelpers[] = R"JS(
function isPlainHostName(host) { return String(host).indexOf('.') < 0; }
function dnsDomainIs(host, domain) {
    host = String(host); domain = String(domain);
    return host.length >= domain.length && host.substring(host.length - domain.length) == domain;
}
function localHostOrDomainIs(host, hostdom) {
    host = String(host); hostdom = String(hostdom);
    return host == hostdom || hostdom.lastIndexOf(host + '.', 0) == 0;
}
function isResolvable(host) { return dnsResolve(host) !== null; }
function dnsDomainLevels(host) { return String(host).split('.').length - 1; }
function convertAddr(ip) {
    var p = String(ip).split('.');
    if (p.length != 4) return NaN;
    return ((p[0] << 24) | (p[1] << 16) | (p[2] << 8) | (p[3] << 0)) >>> 0;
}
function isInNet(host, pattern, mask) {
    var ip = /^\d+\.\d+\.\d+\.\d+$/.test(host) ? host : dnsResolve(host);
    if (ip === null) return false;
    var m = convertAddr(mask);
    return ((convertAddr(ip) & m) >>> 0) == ((convertAddr(pattern) & m) >>> 0);
}
function shExpMatch(str, shexp) {
    var re = String(shexp).replace(/[.+^${}()|[\]\\]/g, '\\$&').replace(/\*/g, '.*').replace(/\?/g, '.');
    return new RegExp('^' + re + '$').test(String(str));
}
var kDays = ['SUN', 'MON', 'TUE', 'WED', 'THU', 'FRI', 'SAT'];
var kMonths = ['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC'];
function inRange(value, low, high) { return low <= high ? value >= low && value <= high : value >= low || value <= high; }
function weekdayRange() {
    var a = Array.prototype.slice.call(arguments), gmt = a[a.length - 1] == 'GMT';
    if (gmt) a.pop();
    var now = new Date(), day = gmt ? now.getUTCDay() : now.getDay();
    var first = kDays.indexOf(String(a[0]).toUpperCase());
    var last = a.length > 1 ? kDays.indexOf(String(a[1]).toUpperCase()) : first;
    return first >= 0 && last >= 0 && inRange(day, first, last);
}
function timeRange() {
    var a = Array.prototype.slice.call(arguments), gmt = a[a.length - 1] == 'GMT';
    if (gmt) a.pop();
    var now = new Date(), h = gmt ? now.getUTCHours() : now.getHours(), m = gmt ? now.getUTCMinutes() : now.getMinutes();
    if (a.length == 1) return h == a[0];
    if (a.length == 2) return inRange(h, a[0], a[1] - 1);
    if (a.length == 4) return inRange(h * 60 + m, a[0] * 60 + a[1], a[2] * 60 + a[3] - 1);
    return false;
}
function dateRange() {
    var a = Array.prototype.slice.call(arguments), gmt = a[a.length - 1] == 'GMT';
    if (gmt) a.pop();
    var now = new Date(), d = gmt ? now.getUTCDate() : now.getDate(), mo = gmt ? now.getUTCMonth() : now.getMonth();
    var y = gmt ? now.getUTCFullYear() : now.getFullYear();
    function part(v) {
        var i = kMonths.indexOf(String(v).toUpperCase());
        if (i >= 0) return { month: i };
        return v > 31 ? { year: v } : { day: v };
    }
    var p = a.map(part);
    function value(q) { return q.year !== undefined ? y : q.month !== undefined ? mo : d; }
    if (p.length == 1) return value(p[0]) == (p[0].year || p[0].month || p[0].day);
    if (p.length == 2) {
        var lo = p[0].year !== undefined ? p[0].year : p[0].month !== undefined ? p[0].month : p[0].day;
        var hi = p[1].year !== undefined ? p[1].year : p[1].month !== undefined ? p[1].month : p[1].day;
        return inRange(value(p[0]), lo, hi);
    }
    return false;
}
)JS";

void Fatal(void*, const char* message)
{
    std::fprintf(stderr, "KavroProxyScript: %s\n", message ? message : "engine failure");
    std::fflush(stderr);
    _exit(1);
}

} // namespace

static int Run(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: KavroProxyScript URL HOST < script\n");
        return 2;
    }
    std::string script;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) {
        if (script.size() + n > kScriptLimit) {
            std::fprintf(stderr, "KavroProxyScript: the script is larger than 1 MiB\n");
            return 1;
        }
        script.append(chunk, n);
    }
    // The script may compute, nothing more; the caller looks names up.
    if (!kavro::RestrictHelperCalls()) {
        std::fprintf(stderr, "KavroProxyScript: the confinement cannot be entered\n");
        return 1;
    }
    duk_context* ctx = duk_create_heap(Allocate, Reallocate, Free, nullptr, Fatal);
    if (!ctx)
        return 1;
    // Every way out frees the engine, so leak checkers stay quiet.
    struct SHeap {
        duk_context* ctx;
        ~SHeap() { duk_destroy_heap(ctx); }
    } heap { ctx };
    duk_push_c_function(ctx, DnsResolve, 1);
    duk_put_global_string(ctx, "dnsResolve");
    duk_push_c_function(ctx, MyIpAddress, 0);
    duk_put_global_string(ctx, "myIpAddress");
    if (duk_peval_string(ctx, kHelpers) != 0) {
        std::fprintf(stderr, "KavroProxyScript: helpers: %s\n", duk_safe_to_string(ctx, -1));
        return 1;
    }
    duk_pop(ctx);
    // The script's own time starts here. Run by hand the descriptor is missing, and nobody waits.
    [[maybe_unused]] const bool told = kavro::WriteFully(kStartNotice, "s", 1);
    duk_push_lstring(ctx, script.data(), script.size());
    duk_push_string(ctx, "proxy.pac");
    if (duk_pcompile(ctx, 0) != 0 || duk_pcall(ctx, 0) != 0) {
        std::fprintf(stderr, "KavroProxyScript: script: %s\n", duk_safe_to_string(ctx, -1));
        return 1;
    }
    duk_pop(ctx);
    if (!duk_get_global_string(ctx, "FindProxyForURL") || !duk_is_function(ctx, -1)) {
        std::fprintf(stderr, "KavroProxyScript: the script has no FindProxyForURL\n");
        return 1;
    }
    duk_push_string(ctx, argv[1]);
    duk_push_string(ctx, argv[2]);
    if (duk_pcall(ctx, 2) != 0) {
        std::fprintf(stderr, "KavroProxyScript: FindProxyForURL: %s\n", duk_safe_to_string(ctx, -1));
        return 1;
    }
    if (!duk_is_string(ctx, -1)) {
        std::fprintf(stderr, "KavroProxyScript: FindProxyForURL gave no text\n");
        return 1;
    }
    std::printf("%s\n", duk_get_string(ctx, -1));
    return 0;
}

int main(int argc, char** argv)
{
    kavro::CleanHelperStart(kStartNotice);
    kavro::LimitHelperResources({ 5, 2 * kMemoryBytes });
    const int status = Run(argc, argv);
    std::fflush(stdout);
    std::fflush(stderr);
    // Nothing runs after the answer under the filter (exit handlers, leak checks, which trace).
    _exit(status);
}
