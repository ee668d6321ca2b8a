// tellora-pac-helper: runs one proxy auto-configuration script, which is code fetched
// from elsewhere, away from the application. The application starts it with one socket
// as standard input and output; before it reads the script it drops what it can: every
// other descriptor, the right to gain privileges, new processes and files (resource
// limits), and every system call beyond reading, writing, memory and the clock (a
// seccomp filter). The script gets the interpreter's language and the PAC helper
// functions only; names are resolved by the application, on request.
//
// Messages, both ways, are "<name> <length>\n" followed by that many bytes. In: "url",
// "host", "myip", then "script". Out: "resolve" (the application answers "address",
// empty when the name does not resolve), then one "result" or "error".
//
// Built without sanitizers: it links nothing of the application and must run under the
// filter, which a sanitizer's runtime would trip over.

#include "PACFunctions.h"

#include <duktape.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

namespace {

constexpr std::size_t kMaxScriptBytes = 1024 * 1024;
constexpr std::size_t kMaxFieldBytes = 8192;
constexpr int kMaxLookups = 32;

[[noreturn]] void quit(int status)
{
    _exit(status);
}

bool writeAll(const char* data, std::size_t length)
{
    while (length > 0) {
        ssize_t written = ::write(1, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

bool sendMessage(const char* name, const std::string& body)
{
    std::string head = std::string(name) + " " + std::to_string(body.size()) + "\n";
    return writeAll(head.data(), head.size()) && writeAll(body.data(), body.size());
}

bool readByte(char& c)
{
    for (;;) {
        ssize_t got = ::read(0, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        return got == 1;
    }
}

bool readExactly(std::string& out, std::size_t length)
{
    out.resize(length);
    std::size_t done = 0;
    while (done < length) {
        ssize_t got = ::read(0, out.data() + done, length - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// One message named `expected`, at most `limit` bytes long.
std::optional<std::string> readMessage(const char* expected, std::size_t limit)
{
    std::string head;
    char c = 0;
    while (readByte(c) && c != '\n') {
        if (head.size() > 64)
            return std::nullopt;
        head += c;
    }
    if (c != '\n')
        return std::nullopt;
    auto space = head.find(' ');
    if (space == std::string::npos || head.substr(0, space) != expected)
        return std::nullopt;
    std::string digits = head.substr(space + 1);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    std::size_t length = std::strtoul(digits.c_str(), nullptr, 10);
    if (length > limit)
        return std::nullopt;
    std::string body;
    if (!readExactly(body, length))
        return std::nullopt;
    return body;
}

void closeOtherDescriptors()
{
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3u, ~0u, 0u) == 0)
        return;
#endif
    for (int fd = 3; fd < 4096; ++fd)
        ::close(fd);
}

void limit(int resource, rlim_t value)
{
    rlimit limits { value, value };
    ::setrlimit(resource, &limits);
}

#if defined(__x86_64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t kAuditArch = 0;
#endif

// Only these system calls are let through; any other fails with EPERM (files, sockets,
// new processes, ...).
bool installSystemCallFilter()
{
    if (!kAuditArch)
        return false;
    static const long allowed[] = {
        SYS_read,
        SYS_write,
        SYS_close,
        SYS_exit,
        SYS_exit_group,
        SYS_brk,
        SYS_mmap,
        SYS_munmap,
        SYS_mremap,
        SYS_mprotect,
        SYS_madvise,
        SYS_futex,
        SYS_clock_gettime,
        SYS_clock_getres,
        SYS_gettimeofday,
        SYS_rt_sigreturn,
        SYS_rt_sigprocmask,
        SYS_getrandom,
#ifdef SYS_time
        SYS_time,
#endif
    };
    constexpr std::size_t count = sizeof allowed / sizeof allowed[0];
    sock_filter program[4 + 2 * count + 1];
    std::size_t at = 0;
    program[at++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch));
    program[at++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0);
    program[at++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS);
    program[at++] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
    for (long call : allowed) {
        program[at++] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), 0, 1);
        program[at++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    }
    program[at++] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA));
    sock_fprog filter { static_cast<unsigned short>(at), program };
    return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

void dropWhatCanBeDropped(rlim_t cpuSeconds, rlim_t memoryBytes)
{
    closeOtherDescriptors();
    // The script's clock reads local time: the zone is read now, while files may be.
    ::tzset();
    std::time_t now = std::time(nullptr);
    std::tm parts {};
    ::localtime_r(&now, &parts);

    // The CPU limit's soft end stops a busy loop (SIGXCPU), its hard end a few seconds later.
    rlimit cpu { cpuSeconds, cpuSeconds + 2 };
    ::setrlimit(RLIMIT_CPU, &cpu);
    limit(RLIMIT_AS, memoryBytes + 64 * 1024 * 1024);
    limit(RLIMIT_FSIZE, 0);
    limit(RLIMIT_CORE, 0);
    limit(RLIMIT_NPROC, 0);
    limit(RLIMIT_NOFILE, 3);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    installSystemCallFilter();
}

// The interpreter's memory, counted: an allocation past the budget fails, which the
// interpreter reports as an error of the script.
struct Budget {
    std::size_t limit { 0 };
    std::size_t used { 0 };
};
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* budgetAlloc(void* data, duk_size_t size)
{
    auto* budget = static_cast<Budget*>(data);
    if (size == 0)
        return nullptr;
    if (size > budget->limit - budget->used)
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    budget->used += size;
    return block + kHeader;
}

void budgetFree(void* data, void* pointer)
{
    if (!pointer)
        return;
    auto* budget = static_cast<Budget*>(data);
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    budget->used -= size;
    std::free(block);
}

void* budgetRealloc(void* data, void* pointer, duk_size_t size)
{
    if (!pointer)
        return budgetAlloc(data, size);
    if (size == 0) {
        budgetFree(data, pointer);
        return nullptr;
    }
    auto* budget = static_cast<Budget*>(data);
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    std::size_t old = 0;
    std::memcpy(&old, block, sizeof old);
    if (size > old && size - old > budget->limit - budget->used)
        return nullptr;
    auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kHeader));
    if (!grown)
        return nullptr;
    std::memcpy(grown, &size, sizeof size);
    budget->used = budget->used - old + size;
    return grown + kHeader;
}

void fatal(void*, const char*)
{
    sendMessage("error", "The script interpreter failed");
    quit(3);
}

std::string g_myAddress;
int g_lookups = 0;

duk_ret_t nativeResolve(duk_context* context)
{
    std::string host = duk_safe_to_string(context, 0);
    if (host.empty() || host.size() > 253 || ++g_lookups > kMaxLookups) {
        duk_push_null(context);
        return 1;
    }
    if (!sendMessage("resolve", host))
        quit(4);
    auto address = readMessage("address", 64);
    if (!address)
        quit(4);
    if (address->empty())
        duk_push_null(context);
    else
        duk_push_lstring(context, address->data(), address->size());
    return 1;
}

duk_ret_t nativeMyIpAddress(duk_context* context)
{
    duk_push_lstring(context, g_myAddress.data(), g_myAddress.size());
    return 1;
}

std::string errorText(duk_context* context)
{
    std::string text = duk_safe_to_string(context, -1);
    return text.substr(0, 200);
}

}

int main(int argc, char** argv)
{
    rlim_t cpuSeconds = 2;
    std::size_t memoryBytes = 64 * 1024 * 1024;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--cpu") == 0)
            cpuSeconds = std::strtoul(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--memory") == 0)
            memoryBytes = std::strtoul(argv[i + 1], nullptr, 10);
    }
    if (cpuSeconds < 1)
        cpuSeconds = 1;
    dropWhatCanBeDropped(cpuSeconds, memoryBytes);

    auto url = readMessage("url", kMaxFieldBytes);
    auto host = url ? readMessage("host", kMaxFieldBytes) : std::nullopt;
    auto myAddress = host ? readMessage("myip", 64) : std::nullopt;
    auto script = myAddress ? readMessage("script", kMaxScriptBytes) : std::nullopt;
    if (!script)
        quit(2);
    g_myAddress = *myAddress;

    Budget budget { memoryBytes, 0 };
    duk_context* context = duk_create_heap(budgetAlloc, budgetRealloc, budgetFree, &budget, fatal);
    if (!context) {
        sendMessage("error", "Unable to start the script interpreter");
        quit(3);
    }
    duk_push_global_object(context);
    duk_push_c_function(context, nativeResolve, 1);
    duk_put_prop_string(context, -2, "dnsResolve");
    duk_push_c_function(context, nativeMyIpAddress, 0);
    duk_put_prop_string(context, -2, "myIpAddress");
    duk_pop(context);

    if (duk_peval_string(context, kPACFunctions) != 0) {
        sendMessage("error", "The helper functions failed: " + errorText(context));
        quit(3);
    }
    duk_pop(context);
    if (duk_peval_lstring(context, script->data(), script->size()) != 0) {
        sendMessage("error", "The script failed: " + errorText(context));
        quit(0);
    }
    duk_pop(context);

    duk_push_global_object(context);
    if (!duk_get_prop_string(context, -1, "FindProxyForURL") || !duk_is_function(context, -1)) {
        sendMessage("error", "The script defines no FindProxyForURL function");
        quit(0);
    }
    duk_push_lstring(context, url->data(), url->size());
    duk_push_lstring(context, host->data(), host->size());
    if (duk_pcall(context, 2) != 0) {
        sendMessage("error", "FindProxyForURL failed: " + errorText(context));
        quit(0);
    }
    if (!duk_is_string(context, -1)) {
        sendMessage("error", "FindProxyForURL answered something other than a string");
        quit(0);
    }
    duk_size_t length = 0;
    const char* answer = duk_get_lstring(context, -1, &length);
    sendMessage("result", std::string(answer, length));
    quit(0);
}
