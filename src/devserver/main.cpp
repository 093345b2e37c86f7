// zelkoran-devserver: a development Zelkoran server for tests, demos and work on the remote
// without the real box. See README.md ("The development server") for its options and output.
#include "devserver/DevServer.h"
#include "devserver/DevServerAnnouncement.h"
#include "devserver/DevServerOptions.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {
int quitPipe[2] = {-1, -1};

// SIGTERM and SIGINT end the event loop normally, so that the announcement is withdrawn.
void quitOnTerminationSignals(QCoreApplication &app)
{
    if (::pipe(quitPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    auto handler = [](int) { (void)!::write(quitPipe[1], "q", 1); };
    std::signal(SIGTERM, handler);
    std::signal(SIGINT, handler);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelkoran-devserver"));

    QString error;
    bool helpAsked = false;
    const std::optional<DevServerOptions> options =
        DevServerOptions::parse(QCoreApplication::arguments(), &error, &helpAsked);
    if (!options) {
        std::fprintf(helpAsked ? stdout : stderr, "%s\n", qPrintable(error));
        return helpAsked ? 0 : 2;
    }

    DevServer server(*options);
    if (!server.listen(&error)) {
        std::fprintf(stderr, "zelkoran-devserver: cannot listen on %s port %u: %s\n",
                     qPrintable(options->address.toString()), unsigned(options->port),
                     qPrintable(error));
        return 1;
    }
    // The first line of output: where the server listens (the port is the chosen one when
    // --port 0 asked for any).
    std::printf("LISTENING %s %u\n", qPrintable(server.address()), unsigned(server.port()));
    std::fflush(stdout);

    // Announced on DNS-SD only when a name is given.
    std::unique_ptr<DevServerAnnouncement> announcement;
    if (!options->name.isEmpty()) {
        quitOnTerminationSignals(app);
        announcement = std::make_unique<DevServerAnnouncement>(*options, server.port());
    }

    return app.exec();
}
