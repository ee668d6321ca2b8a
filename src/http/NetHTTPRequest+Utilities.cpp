// Class utilities: the default User-Agent, MIME types of files, and the measuring and
// throttling of bandwidth shared by every request of the process.

#include "http/NetHTTPRequest.h"

#include "http/NetHTTPRequestInternal.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PathString.h"
#include "platform/foundation/Text.h"
#include "utilities/Reachability.h"

#include <map>
#include <numeric>

using namespace platform;
using nethttp::classState;

namespace {

// Keeps the reachability monitor and the notification observer that WWAN throttling installs, so
// setShouldThrottleBandwidthForWWAN(false) can find and remove them later.
struct ReachabilityWatch {
    std::shared_ptr<Reachability> monitor;
    ObserverToken observer;
};

ReachabilityWatch& reachabilityWatch()
{
    // Allocated once on the heap and never deleted, so the monitor and observer outlive static
    // destruction; the function-local static is initialised once even when first calls race.
    static ReachabilityWatch* watch = new ReachabilityWatch();
    return *watch;
}

// Throttling is on when the reachability observer found WWAN, or when a non-zero limit is set that
// is not restricted to WWAN; with WWAN-only on and a non-WWAN link this gives false.
bool throttlingAppliesLocked(const nethttp::ClassState& state)
{
    return state.isBandwidthThrottled || (!state.shouldThrottleBandwidthForWWANOnly && state.maxBandwidthPerSecond > 0);
}

// Caller holds the bandwidth lock.
void recordBandwidthUsageLocked(nethttp::ClassState& state)
{
    const double now = nethttp::now();
    // A second with no traffic wipes the history; the zero pushed below then makes the average 0.
    if (state.bandwidthUsedInLastSecond == 0) {
        state.bandwidthUsageTracker.clear();
    } else {
        // interval is how far the window end lies ahead of now. A window that closed 2.3 s ago
        // gives -2.3, and the loop drops up to three old samples (-2.3, -1.3, -0.3, then 0.7 stops
        // it).
        double interval = state.bandwidthMeasurementDate ? *state.bandwidthMeasurementDate - now : 0;
        // Also trims the history to five entries before the push, so the average covers at most
        // six samples.
        while ((interval < 0 || state.bandwidthUsageTracker.size() > 5) && !state.bandwidthUsageTracker.empty()) {
            state.bandwidthUsageTracker.pop_front();
            interval += 1;
        }
    }
    state.bandwidthUsageTracker.push_back(state.bandwidthUsedInLastSecond);
    state.bandwidthMeasurementDate = now + 1;
    state.bandwidthUsedInLastSecond = 0;
    std::uint64_t total = std::accumulate(state.bandwidthUsageTracker.begin(), state.bandwidthUsageTracker.end(), std::uint64_t(0));
    // The push leaves at least one entry, so the division is never by zero, and an average of
    // 32-bit samples always fits back into 32 bits.
    state.averageBandwidthUsedPerSecond = static_cast<std::uint32_t>(total / state.bandwidthUsageTracker.size());
}

}

// Returns the cached string if set. Otherwise it builds one from the main bundle without holding
// defaultsLock, so two first calls may both build it and the later store wins. With neither a
// display name nor a bundle name it returns nullopt and caches nothing, so the next call tries
// again.
std::optional<std::string> NetHTTPRequest::defaultUserAgentString()
{
    {
        std::lock_guard lock(classState().defaultsLock);
        if (classState().defaultUserAgent)
            return classState().defaultUserAgent;
    }
    const Bundle& bundle = Bundle::main();
    std::string name = bundle.objectForInfoDictionaryKey("CFBundleDisplayName").toString();
    if (name.empty())
        name = bundle.objectForInfoDictionaryKey("CFBundleName").toString();
    if (name.empty())
        return std::nullopt;
    std::string shortVersion = bundle.objectForInfoDictionaryKey("CFBundleShortVersionString").toString();
    std::string bundleVersion = bundle.objectForInfoDictionaryKey("CFBundleVersion").toString();
    std::string version;
    // Versions 1.2 and 45 give "1.2 rv:45"; equal versions appear once; if one is empty the other
    // is used alone.
    if (!shortVersion.empty() && !bundleVersion.empty())
        version = shortVersion == bundleVersion ? shortVersion : format("%@ rv:%@", shortVersion, bundleVersion);
    else
        version = shortVersion.empty() ? bundleVersion : shortVersion;
    std::string agent = format("%@ %@ (%@; %@ %@; %@)", name, version, DeviceInfo::model(), DeviceInfo::systemName(),
        DeviceInfo::systemVersion(), DeviceInfo::localeIdentifier());
    std::lock_guard lock(classState().defaultsLock);
    classState().defaultUserAgent = agent;
    return agent;
}

// Passing nullopt clears the cached agent, so the next defaultUserAgentString call rebuilds it
// from the bundle.
void NetHTTPRequest::setDefaultUserAgentString(std::optional<std::string> agent)
{
    std::lock_guard lock(classState().defaultsLock);
    classState().defaultUserAgent = std::move(agent);
}

std::optional<std::string> NetHTTPRequest::mimeTypeForFileAtPath(const std::string& path)
{
    // A path with no file gives nullopt before the extension is looked at.
    if (!FileManager::fileExists(path))
        return std::nullopt;
    static const std::map<std::string, std::string, std::less<>> types {
        { "txt", "text/plain" },
        { "text", "text/plain" },
        { "md", "text/markdown" },
        { "html", "text/html" },
        { "htm", "text/html" },
        { "css", "text/css" },
        { "csv", "text/csv" },
        { "xml", "application/xml" },
        { "js", "application/javascript" },
        { "json", "application/json" },
        { "pdf", "application/pdf" },
        { "zip", "application/zip" },
        { "gz", "application/x-gzip" },
        { "rtf", "text/rtf" },
        { "png", "image/png" },
        { "jpg", "image/jpeg" },
        { "jpeg", "image/jpeg" },
        { "gif", "image/gif" },
        { "tif", "image/tiff" },
        { "tiff", "image/tiff" },
        { "svg", "image/svg+xml" },
        { "mp3", "audio/mpeg" },
        { "m4a", "audio/mp4" },
        { "wav", "audio/x-wav" },
        { "aif", "audio/x-aiff" },
        { "aiff", "audio/x-aiff" },
        { "caf", "audio/x-caf" },
        { "mp4", "video/mp4" },
        { "mov", "video/quicktime" },
        { "m4v", "video/x-m4v" },
    };
    // The extension is lower-cased first, so "PHOTO.JPG" maps to image/jpeg; a missing or unknown
    // extension falls back to application/octet-stream.
    auto found = types.find(text::toLowerASCII(path::pathExtension(path)));
    if (found == types.end())
        return "application/octet-stream";
    return found->second;
}

// A limit of 0 turns the plain limit off, leaving throttling to the WWAN flag alone.
void NetHTTPRequest::setMaxBandwidthPerSecond(std::uint32_t bytes)
{
    std::lock_guard lock(classState().bandwidthLock);
    classState().maxBandwidthPerSecond = bytes;
}

std::uint32_t NetHTTPRequest::maxBandwidthPerSecond()
{
    std::lock_guard lock(classState().bandwidthLock);
    return classState().maxBandwidthPerSecond;
}

bool NetHTTPRequest::isBandwidthThrottled()
{
    std::lock_guard lock(classState().bandwidthLock);
    return throttlingAppliesLocked(classState());
}

// Sets the limit and the WWAN-only flag, creates and starts the monitor on first use and replaces
// the observer on each call. It then sets isBandwidthThrottled from the current link, because the
// observer hears only later changes.
void NetHTTPRequest::throttleBandwidthForWWANUsingLimit(std::uint32_t limit)
{
    {
        std::lock_guard lock(classState().bandwidthLock);
        classState().shouldThrottleBandwidthForWWANOnly = true;
        classState().maxBandwidthPerSecond = limit;
    }
    // The observer follows every monitor's changes, the main screen's too.
    auto& watch = reachabilityWatch();
    if (!watch.monitor) {
        watch.monitor = Reachability::reachabilityForInternetConnection();
        if (watch.monitor)
            watch.monitor->startNotifier();
    }
    watch.observer = NotificationCenter::defaultCenter().addObserver(kReachabilityChangedNotification, [](const Notification&) {
        bool viaWWAN = isNetworkReachableViaWWAN();
        std::lock_guard lock(classState().bandwidthLock);
        classState().isBandwidthThrottled = viaWWAN;
    });
    bool viaWWAN = isNetworkReachableViaWWAN();
    std::lock_guard lock(classState().bandwidthLock);
    classState().isBandwidthThrottled = viaWWAN;
}

// true delegates with a fixed limit of 14800 bytes per second. false removes the observer, stops
// and drops the monitor, and clears the limit and both flags.
void NetHTTPRequest::setShouldThrottleBandwidthForWWAN(bool throttle)
{
    if (throttle) {
        throttleBandwidthForWWANUsingLimit(14800);
        return;
    }
    auto& watch = reachabilityWatch();
    watch.observer.reset();
    if (watch.monitor)
        watch.monitor->stopNotifier();
    watch.monitor.reset();
    // setMaxBandwidthPerSecond takes bandwidthLock itself, so it runs before the lock below is
    // taken.
    setMaxBandwidthPerSecond(0);
    std::lock_guard lock(classState().bandwidthLock);
    classState().isBandwidthThrottled = false;
    classState().shouldThrottleBandwidthForWWANOnly = false;
}

bool NetHTTPRequest::isNetworkReachableViaWWAN()
{
    // Queries a fresh monitor each time rather than the one kept in the watch; no monitor counts
    // as not WWAN.
    auto monitor = Reachability::reachabilityForInternetConnection();
    return monitor && monitor->currentReachabilityStatus() == ReachableViaWWAN;
}

void NetHTTPRequest::incrementBandwidthUsedInLastSecond(std::uint64_t bytes)
{
    std::lock_guard lock(classState().bandwidthLock);
    auto& used = classState().bandwidthUsedInLastSecond;
    // Sums in 64 bits and saturates at UINT32_MAX instead of wrapping.
    used = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(used) + bytes, UINT32_MAX));
}

void NetHTTPRequest::measureBandwidthUsage()
{
    std::lock_guard lock(classState().bandwidthLock);
    auto& state = classState();
    // Rolls the window when none exists or it has ended, which also resets the count used below to
    // zero.
    if (!state.bandwidthMeasurementDate || *state.bandwidthMeasurementDate < nethttp::now())
        recordBandwidthUsageLocked(state);
    if (throttlingAppliesLocked(state) && state.maxBandwidthPerSecond > 0) {
        // Over the limit, the wait is the overshoot divided by the limit, past the window end. A
        // limit of 14800 with 22200 used gives -7400, so the wake-up is 0.5 s after the window
        // ends. Otherwise throttleWakeUpTime keeps its earlier value.
        std::int64_t remaining = std::int64_t(state.maxBandwidthPerSecond) - std::int64_t(state.bandwidthUsedInLastSecond);
        if (remaining < 0 && state.bandwidthMeasurementDate)
            state.throttleWakeUpTime = *state.bandwidthMeasurementDate + double(-remaining) / double(state.maxBandwidthPerSecond);
    }
}

std::uint32_t NetHTTPRequest::averageBandwidthUsedPerSecond()
{
    std::lock_guard lock(classState().bandwidthLock);
    return classState().averageBandwidthUsedPerSecond;
}

std::uint32_t NetHTTPRequest::maxUploadReadLength()
{
    std::lock_guard lock(classState().bandwidthLock);
    auto& state = classState();
    // A read is a quarter of the limit, cut to what is left of this second's allowance. A limit of
    // 14800 gives 3700, 12000 already used gives 2800, and a reached limit gives 0. A limit of 0
    // gives 0.
    std::uint32_t toRead = state.maxBandwidthPerSecond / 4;
    if (state.maxBandwidthPerSecond > 0 && std::uint64_t(state.bandwidthUsedInLastSecond) + toRead > state.maxBandwidthPerSecond)
        toRead = state.bandwidthUsedInLastSecond < state.maxBandwidthPerSecond
            ? state.maxBandwidthPerSecond - state.bandwidthUsedInLastSecond
            : 0;
    // When nothing may be read or the window has ended, the wake-up becomes the window end, which
    // is empty before the first measurement.
    if (toRead == 0 || !state.bandwidthMeasurementDate || *state.bandwidthMeasurementDate < nethttp::now())
        state.throttleWakeUpTime = state.bandwidthMeasurementDate;
    return toRead;
}

std::optional<double> NetHTTPRequest::throttleWakeUpTime()
{
    std::lock_guard lock(classState().bandwidthLock);
    return classState().throttleWakeUpTime;
}

// Clears the measurements and the wake-up time only; the limit and the WWAN flags stay.
void NetHTTPRequest::resetBandwidthState()
{
    std::lock_guard lock(classState().bandwidthLock);
    auto& state = classState();
    state.bandwidthUsedInLastSecond = 0;
    state.bandwidthMeasurementDate.reset();
    state.throttleWakeUpTime.reset();
    state.bandwidthUsageTracker.clear();
    state.averageBandwidthUsedPerSecond = 0;
}

void NetHTTPRequest::performThrottling()
{
    if (!m_readStream)
        return;
    measureBandwidthUsage();
    // Throttled with no wake-up time leaves the stream as it is; a wake-up still ahead unschedules
    // it, and a past one schedules it again.
    if (isBandwidthThrottled()) {
        auto wakeUp = throttleWakeUpTime();
        if (!wakeUp)
            return;
        if (*wakeUp > nethttp::now())
            unscheduleReadStream();
        else
            scheduleReadStream();
    } else {
        scheduleReadStream();
    }
}
