#include "main/shell/Alert.h"

#include <QMessageBox>

void runAlert(const QString &message, const QString &informativeText)
{
    QMessageBox alert;
    alert.setIcon(QMessageBox::Warning);
    alert.setWindowTitle(QStringLiteral("Quellpad"));
    alert.setText(message);
    alert.setInformativeText(informativeText);
    alert.setStandardButtons(QMessageBox::Ok);
    alert.exec();
}
