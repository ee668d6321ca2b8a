// tellora-translate: the application's own translation service, on Apertium and CLD2. The
// application starts it when its translation host setting says "local", writes the
// configuration on its standard input (see TranslateServiceConfig) and waits for the line
// "ready <port>" on its standard output. The service listens on 127.0.0.1 only and ends
// when its standard input ends (the application has gone), or on SIGTERM or SIGINT.
//
// Exit statuses: 2 bad configuration, 4 no port.

#include "translateservice/ApertiumPipeline.h"
#include "translateservice/PairCatalog.h"
#include "translateservice/TranslateServiceConfig.h"
#include "translateservice/TranslationService.h"

#include "speechservice/HttpServer.h"
#include "speechservice/ServiceLifetime.h"

#include <cstdio>
#include <unistd.h>

using namespace translateservice;

namespace {

int fail(int status, const std::string& what)
{
    std::fprintf(stderr, "tellora-translate: %s\n", what.c_str());
    return status;
}

}

int main()
{
    speechservice::ServiceLifetime lifetime;

    auto config = TranslateServiceConfig::read(stdin);
    if (!config.ok())
        return fail(2, "bad configuration: " + config.error().localizedDescription());
    const std::string modesFolder = config.value().modesFolder.empty() ? PairCatalog::kDefaultModesFolder : config.value().modesFolder;
    PairCatalog catalog = PairCatalog::scan(modesFolder);
    if (catalog.pairs().empty())
        std::fprintf(stderr, "tellora-translate: no Apertium language pair is installed in %s\n", modesFolder.c_str());

    TranslationService service(
        config.value().secret, std::move(catalog), ApertiumPipeline(config.value().apertiumProgram, config.value().modesFolder));
    speechservice::HttpServer server([&service](const speechservice::HttpRequest& request, speechservice::HttpResponder& responder) {
        service.handle(request, responder);
    });
    // The application that started the service is the one it keeps slots for.
    server.setApplicationProcess(::getppid());
    auto port = server.start();
    if (!port.ok())
        return fail(4, "cannot listen: " + port.error().localizedDescription());
    service.setPort(port.value());
    speechservice::ServiceLifetime::announceReady(port.value());

    lifetime.waitForEnd();
    server.stop();
    return 0;
}
