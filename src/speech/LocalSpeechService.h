#pragma once

// LocalSpeechService: the application's own speech platform, the program tellora-speech,
// used wherever a speech host setting says "local". It is started on first use, and
// shortly after the application's launch when "speech.host" says "local" (so that the
// first read finds it running): the configuration (message page, client code, trailer
// token, sounds folder under the caches, and a secret made afresh for this start) goes to
// the program's standard input, and the service counts as running once the program has
// answered "ready <port>" on its standard output. Whoever waits hears
// the outcome on the main run loop: the port, or why the service could not start (the
// program is missing, the synthesiser has no voices, no answer within kStartTimeout).
//
// The program ends when the application ends (its standard input closes, and it is
// sent SIGTERM); a program that ended on its own is started again by the next use,
// which also makes a new platform session (generation() changes).
//
// Main thread only, except authorize().

#include "utilities/LocalServiceProcess.h"

#include "platform/net/URLRequest.h"

#include <optional>
#include <string>
#include <utility>

class LocalSpeechService {
public:
    using ReadyHandler = LocalServiceProcess::ReadyHandler;

    static constexpr const char* kHostSettingValue = "local";
    static constexpr double kStartTimeout = 20.0;

    static LocalSpeechService& shared();
    ~LocalSpeechService();

    // Runs `handler` once the service answers (on the next turn of the main run loop when
    // it already runs), or with the error when it cannot start.
    void whenReady(ReadyHandler handler);
    // The service answered and its program still runs.
    bool isRunning();
    // A start is under way.
    bool isStarting() const { return m_process.isStarting(); }
    // "127.0.0.1:<port>" while it runs.
    std::optional<std::string> hostAndPort();
    // Counts the starts that succeeded.
    unsigned generation() const { return m_process.starts(); }
    // Ends the program (bounded wait); the next use starts it again.
    void stop();
    // Adds this start's secret to a request addressed to the running service (and to no
    // other). The service refuses every request without it. Any thread.
    static void authorize(platform::net::URLRequest& request);
    // The header field (name, value) that does the same for any other kind of request.
    static std::optional<std::pair<std::string, std::string>> secretFieldFor(const platform::net::URL& url);

    // The program: the "speech.local_program" setting, else tellora-speech beside the
    // running executable, else the build tree's.
    static std::string programPath();

private:
    LocalSpeechService();
    LocalServiceProcess::Launch prepare();

    // Declared before the process, which may still report its end while it is destroyed.
    std::string m_secret;
    LocalServiceProcess m_process;
};
