// tellora-speech: the application's own speech platform: it speaks texts and recognises
// recorded speech. The application starts it when
// its speech host setting says "local", writes the configuration on its standard input
// (see ServiceConfig) and waits for the line "ready <port>" on its standard output. The
// service listens on 127.0.0.1 only and ends when its standard input ends (the
// application has gone), or on SIGTERM or SIGINT, removing the sounds it made.
//
// Exit statuses: 2 bad configuration, 3 the synthesiser cannot start, 4 no port.

#include "speechservice/HttpServer.h"
#include "speechservice/PlatformService.h"
#include "speechservice/RecognitionModels.h"
#include "speechservice/Recognizer.h"
#include "speechservice/ServiceConfig.h"
#include "speechservice/ServiceLifetime.h"
#include "speechservice/SoundStore.h"
#include "speechservice/Synthesizer.h"

#include <sys/stat.h>

#include <cstdio>
#include <unistd.h>

using namespace speechservice;

namespace {

int fail(int status, const std::string& what)
{
    std::fprintf(stderr, "tellora-speech: %s\n", what.c_str());
    return status;
}

}

int main()
{
    ServiceLifetime lifetime;

    auto config = ServiceConfig::read(stdin);
    if (!config.ok())
        return fail(2, "bad configuration: " + config.error().localizedDescription());
    ::mkdir(config.value().soundsFolder.c_str(), 0700);

    Synthesizer synthesizer;
    if (auto started = synthesizer.start(); !started.ok())
        return fail(3, "cannot start: " + started.error().localizedDescription());
    SoundStore sounds(config.value().soundsFolder);
    // The models are looked for at each start, and loaded only when a recording comes.
    Recognizer recognizer(findRecognitionModels(std::string(kSystemModelsFolder)));
    PlatformService service(config.value(), sounds, synthesizer, recognizer);
    HttpServer server([&service](const HttpRequest& request, HttpResponder& responder) { service.handle(request, responder); });
    server.requireSecret(config.value().secret);
    // The application that started the service is the one it keeps slots for.
    server.setApplicationProcess(::getppid());
    auto port = server.start();
    if (!port.ok())
        return fail(4, "cannot listen: " + port.error().localizedDescription());
    service.setPort(port.value());
    ServiceLifetime::announceReady(port.value());

    lifetime.waitForEnd(60, [&sounds] { sounds.sweep(); });

    service.stopping();
    synthesizer.stop();
    sounds.removeAll();
    server.stop();
    return 0;
}
