#include "main/installer/Installer.h"

#include "platform/desktop.h"
#include "platform/texts.h"

#include <QSettings>

namespace Installer {

namespace {

const QString dontAskKey = QStringLiteral("DontAskToMoveToApplications");

QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash > 0 ? path.left(slash) : QStringLiteral("/");
}

QString lastComponent(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// Plain, case-sensitive text tests: "/mediaArchive/…" is no volume.
bool startsWithAny(const QString &path, const QStringList &prefixes)
{
    for (const QString &prefix : prefixes) {
        if (path.startsWith(prefix)) {
            return true;
        }
    }
    return false;
}

bool fail(const Ui &ui, const platform::PlatformError &error)
{
    ui.error(platform::systemTexts().installerErrorLead + error.description);
    return false;
}

} // namespace

bool offerToMoveIfNeeded(platform::Files &files, platform::Desktop &desktop, const Ui &ui)
{
    const platform::Bundle bundle = files.bundle();
    if (bundle.systemInstall) {
        return false;
    }
    QString source = bundle.path;
    if (const auto original = files.originalOfTranslocated(source)) {
        source = *original;
    }

    const bool fromVolume = startsWithAny(source, files.volumeRoots());
    const bool fromDownloads = source.startsWith(files.downloadsPath() + u'/');
    if (!fromVolume && !fromDownloads) {
        return false;
    }
    // When the download folder is the home folder, a copy already in the
    // applications folder would be offered a move onto itself: the Trash
    // would take the only copy before the copy could be made.
    const QString applications = files.applicationsPath();
    if (source.startsWith(applications + u'/')) {
        return false;
    }

    QSettings settings;
    if (settings.value(dontAskKey, false).toBool()) {
        return false;
    }

    desktop.activateIgnoringOtherApps();
    const OfferAnswer answer =
        ui.offer(QStringLiteral("It's running from ") + lastComponent(parentOf(source)) +
                 QStringLiteral(". Moving it keeps it working after you eject the download and lets it "
                                "open at login."));
    if (answer.dontAskAgain) {
        settings.setValue(dontAskKey, true);
        settings.sync();
    }
    if (!answer.move) {
        return false;
    }

    const QString destination = applications + u'/' + lastComponent(source);
    if (const auto error = files.makeDirectory(applications)) {
        return fail(ui, *error);
    }
    if (files.exists(destination)) {
        if (const auto error = files.trash(destination)) {
            return fail(ui, *error);
        }
    }
    if (const auto error = files.copy(source, destination)) {
        return fail(ui, *error);
    }

    if (fromVolume) {
        relaunch(files, destination, parentOf(source), ui.terminate);
    } else {
        // A source left behind is harmless: the new copy starts all the same.
        files.trash(source);
        relaunch(files, destination, std::nullopt, ui.terminate);
    }
    return true;
}

} // namespace Installer
