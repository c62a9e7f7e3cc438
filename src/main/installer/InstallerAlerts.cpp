#include "main/installer/Installer.h"

#include "platform/desktop.h"

#include <QApplication>
#include <QCheckBox>
#include <QIcon>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QTimer>

namespace Installer {

namespace {

// Alerts carry the application's icon, as the platform's own do.
void setIcon(QMessageBox &alert, QMessageBox::Icon fallback)
{
    const QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        alert.setIcon(fallback);
    else
        alert.setIconPixmap(icon.pixmap(64, 64));
}

// Runs the modal alert, bringing it to the front as the first thing its own
// event loop does, once exec() has shown it.
void execInFront(platform::Desktop &desktop, QMessageBox &alert)
{
    QTimer::singleShot(0, &alert, [&desktop, &alert] { desktop.bringToFront(alert); });
    alert.exec();
}

} // namespace

OfferAnswer showOffer(platform::Desktop &desktop, const QString &informativeText)
{
    QMessageBox alert;
    alert.setText(QStringLiteral("Move Quellpad to your Applications folder?"));
    alert.setInformativeText(informativeText);
    setIcon(alert, QMessageBox::Question);
    // "Move to Applications" comes first and "Not Now" second on every
    // desktop. Button boxes place accept and reject buttons in the desktop's
    // own order (GNOME puts accept last), but keep action buttons in the
    // order they were added everywhere; default and escape are set below.
    QPushButton *move = alert.addButton(QStringLiteral("Move to Applications"), QMessageBox::ActionRole);
    QPushButton *notNow = alert.addButton(QStringLiteral("Not Now"), QMessageBox::ActionRole);
    alert.setDefaultButton(move);
    alert.setEscapeButton(notNow);
    auto *dontAsk = new QCheckBox(QStringLiteral("Don't ask again"));
    alert.setCheckBox(dontAsk);
    execInFront(desktop, alert);
    return {alert.clickedButton() == move, dontAsk->isChecked()};
}

void showError(platform::Desktop &desktop, const QString &informativeText)
{
    QMessageBox alert;
    setIcon(alert, QMessageBox::Warning);
    alert.setText(QStringLiteral("Couldn't move Quellpad"));
    alert.setInformativeText(informativeText);
    alert.setStandardButtons(QMessageBox::Ok);
    execInFront(desktop, alert);
}

void terminateApplication()
{
    // Queued: at launch the event loop may not run yet, and a quit before
    // it starts would be lost.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

} // namespace Installer
