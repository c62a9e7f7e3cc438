#include "main/installer/Installer.h"

#include "platform/desktop.h"
#include "platform/texts.h"

#include <QFile>
#include <QSettings>

#include <sys/stat.h>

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
    for (const QString &prefix : prefixes)
        if (path.startsWith(prefix))
            return true;
    return false;
}

// True when both paths name one item on disk: every link on the way is
// followed, as the file system itself does, but not a link that is the item,
// for such a link is only a link and trashing it leaves its target alone.
// Comparing the items rather than the texts also catches a bind mount.
bool isSameItem(const QString &a, const QString &b)
{
    struct stat first {};
    struct stat second {};
    return ::lstat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::lstat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool fail(const Ui &ui, platform::Desktop &desktop, const platform::PlatformError &error)
{
    ui.error(desktop, platform::systemTexts().installerErrorLead + error.description);
    return false;
}

} // namespace

bool offerToMoveIfNeeded(platform::Files &files, platform::Desktop &desktop, const Ui &ui)
{
    const platform::Bundle bundle = files.bundle();
    if (bundle.systemInstall)
        return false;
    const QString source = bundle.path;

    const bool fromVolume = startsWithAny(source, files.volumeRoots());
    const bool fromDownloads = source.startsWith(files.downloadsPath() + u'/');
    if (!fromVolume && !fromDownloads)
        return false;
    // When the download folder is the home folder, a copy already in the
    // applications folder would be offered a move onto itself: the Trash
    // would take the only copy before the copy could be made.
    const QString applications = files.applicationsPath();
    if (source.startsWith(applications + u'/'))
        return false;

    QSettings settings;
    if (settings.value(dontAskKey, false).toBool())
        return false;

    desktop.activateIgnoringOtherApps();
    const OfferAnswer answer =
        ui.offer(desktop, QStringLiteral("It's running from ") + lastComponent(parentOf(source)) +
                              QStringLiteral(". ") + platform::systemTexts().installerMoveReason);
    if (answer.dontAskAgain) {
        settings.setValue(dontAskKey, true);
        settings.sync();
    }
    if (!answer.move)
        return false;

    const QString destination = applications + u'/' + lastComponent(source);
    if (const auto error = files.makeDirectory(applications))
        return fail(ui, desktop, *error);
    // An applications folder that leads to the download folder makes the
    // destination the running copy itself: trashing "the old copy" would
    // take the only one.
    if (isSameItem(source, destination)) {
        return fail(ui, desktop,
                    {QString(), 0,
                     destination + QStringLiteral(" is the same item as ") + source +
                         QStringLiteral(", the copy that is running: a link leads from one to the other, "
                                        "so it can't be moved onto itself.")});
    }
    if (files.exists(destination)) {
        if (const auto error = files.trash(destination))
            return fail(ui, desktop, *error);
    }
    if (const auto error = files.copy(source, destination))
        return fail(ui, desktop, *error);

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
