// quellpad-account-service: the stand-in account service (README.md).

#include "AccountService.h"
#include "Profile.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

// Applies the options to the service first and listens last, so no request can arrive before the
// tokens, auto-approval and accounts are in place. Returns 2 for a bad option value, 1 when
// listening fails, and otherwise the event loop's result.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in Quellpad account service on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port (0: any free one)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption tokenOption(QStringLiteral("token"), QStringLiteral("A known token."),
                                         QStringLiteral("TOKEN=EMAIL[:FIRSTNAME]"));
    const QCommandLineOption approveOption(QStringLiteral("auto-approve"),
                                           QStringLiteral("Answer /app-login at once for this profile."),
                                           QStringLiteral("EMAIL[:FIRSTNAME]"));
    const QCommandLineOption accountsOption(QStringLiteral("accounts"),
                                            QStringLiteral("Keep the accounts in this file across restarts."),
                                            QStringLiteral("FILE"));
    parser.addOptions({portOption, tokenOption, approveOption, accountsOption});
    // On --help or an unknown option this call exits the process itself, so the code below sees
    // only options that parsed.
    parser.process(app);

    AccountService service;
    // --token may be given more than once; the first malformed entry ends the program.
    for (const QString &entry : parser.values(tokenOption)) {
        const auto known = Profile::parseToken(entry);
        if (!known) {
            std::fprintf(stderr, "quellpad-account-service: bad --token %s\n", qPrintable(entry));
            return 2;
        }
        service.addToken(known->first, known->second);
    }
    // isSet tells an absent option from an empty value: "--auto-approve=" gets here and is refused
    // by Profile::parse.
    if (parser.isSet(approveOption)) {
        const auto profile = Profile::parse(parser.value(approveOption));
        if (!profile) {
            std::fprintf(stderr, "quellpad-account-service: bad --auto-approve\n");
            return 2;
        }
        service.setAutoApprove(*profile);
    }
    if (parser.isSet(accountsOption)) {
        QString error;
        if (!service.keepAccountsIn(parser.value(accountsOption), &error)) {
            std::fprintf(stderr, "quellpad-account-service: cannot read --accounts %s: %s\n",
                         qPrintable(parser.value(accountsOption)), qPrintable(error));
            return 2;
        }
    }
    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    // toUInt accepts 70000, which the cast to quint16 below would wrap to 4464, so the range is
    // checked first. Text that is not a number, or is negative, clears ok.
    if (!ok || port > 65535) {
        std::fprintf(stderr, "quellpad-account-service: bad --port\n");
        return 2;
    }
    if (!service.listen(quint16(port))) {
        std::fprintf(stderr, "quellpad-account-service: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    // Prints the service's own port, since the option may be 0. The flush is needed because stdout
    // is buffered when it is a pipe, and exec() does not return while the service runs.
    std::printf("listening %u\n", unsigned(service.port()));
    std::fflush(stdout);
    return app.exec();
}
