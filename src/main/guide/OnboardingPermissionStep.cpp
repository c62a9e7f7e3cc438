// The guide's second step: why the program needs the permission to lock
// input, how to grant it, and a poll that notices when it has been granted.

#include "main/guide/Brand.h"
#include "main/guide/LinkButton.h"
#include "main/guide/OnboardingWindow.h"
#include "main/guide/PillButton.h"
#include "main/guide/Spinner.h"
#include "main/guide/SystemColours.h"
#include "platform/desktop.h"
#include "platform/input.h"
#include "platform/texts.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QTimer>

namespace {

constexpr int pollIntervalMs = 1000;
constexpr int moveOnDelayMs = 900;

} // namespace

QWidget *OnboardingWindow::permissionContent()
{
    const platform::SystemTexts &texts = platform::systemTexts();
    QLabel *title = label(texts.permissionTitle, Brand::rounded(19, QFont::Bold), &Brand::ink);
    QLabel *explanation =
        label(texts.permissionExplanation, Brand::systemFont(13, QFont::Normal), &Brand::muted);
    wrap(explanation);
    explanation->setAlignment(Qt::AlignHCenter);
    QWidget *instructions = numbered(texts.permissionInstructions);

    auto *settings = new PillButton(texts.permissionButton, PillButton::Style::primary);
    connect(settings, &QAbstractButton::clicked, this, &OnboardingWindow::openAccessibilitySettings);
    setKeyEquivalent(settings);

    auto *waitingRow = new QWidget;
    auto *waitingLayout = new QHBoxLayout(waitingRow);
    waitingLayout->setContentsMargins(0, 0, 0, 0);
    waitingLayout->setSpacing(8);
    auto *spinner = new Spinner;
    spinner->startAnimation();
    QLabel *waiting = label(QStringLiteral("Waiting for permission…"), Brand::systemFont(12.5, QFont::Medium),
                            &Brand::muted);
    waitingLayout->addWidget(spinner, 0, Qt::AlignVCenter);
    waitingLayout->addWidget(waiting, 0, Qt::AlignVCenter);

    LinkButton *later =
        linkButton(QString(), QStringLiteral("I'll do this later"), &OnboardingWindow::closeGuide);

    QWidget *content = stack(
        {{title, 10}, {explanation, 16}, {instructions, 20}, {settings, 14}, {waitingRow, 12}, {later, 0}},
        {explanation, instructions, settings});

    permissionTimer_ = new QTimer(this);
    permissionTimer_->setInterval(pollIntervalMs);
    QPointer<Spinner> spinnerRef(spinner);
    QPointer<QLabel> waitingRef(waiting);
    connect(permissionTimer_, &QTimer::timeout, this,
            [this, spinnerRef, waitingRef] { permissionTick(spinnerRef, waitingRef); });
    permissionTimer_->start();
    return content;
}

void OnboardingWindow::permissionTick(Spinner *spinner, QLabel *waiting)
{
    if (!services_.input->hasInputPermission())
        return;
    // Kept until the next step change or close clears it.
    if (permissionTimer_)
        permissionTimer_->stop();
    if (spinner) {
        spinner->stopAnimation();
        spinner->hide();
    }
    if (waiting) {
        waiting->setText(QStringLiteral("✓ Permission granted"));
        setColour(waiting, &SystemColours::green);
    }
    // A moment to read the green line; then the guide comes back to the
    // front, also when the user closed it meanwhile.
    QPointer<OnboardingWindow> self(this);
    platform::Desktop *desktop = services_.desktop;
    QTimer::singleShot(moveOnDelayMs, QCoreApplication::instance(), [self, desktop] {
        desktop->activateIgnoringOtherApps();
        if (self) {
            desktop->bringToFront(*self);
            self->show(Step::done);
        }
    });
}

void OnboardingWindow::openAccessibilitySettings()
{
    // Where the system has a prompt of its own this lets it appear; the
    // answer is the poll's business.
    services_.input->promptForInputPermission();
    services_.desktop->askForInputPermission();
}
