#include "main/shell/Alert.h"

#include "platform/desktop.h"

#include <QMessageBox>
#include <QTimer>

void runAlert(platform::Desktop &desktop, const QString &message, const QString &informativeText)
{
    QMessageBox alert;
    alert.setIcon(QMessageBox::Warning);
    alert.setWindowTitle(QStringLiteral("Quellpad"));
    alert.setText(message);
    alert.setInformativeText(informativeText);
    alert.setStandardButtons(QMessageBox::Ok);
    // The first thing its own event loop does, once exec() has shown it.
    QTimer::singleShot(0, &alert, [&desktop, &alert] { desktop.bringToFront(alert); });
    alert.exec();
}
