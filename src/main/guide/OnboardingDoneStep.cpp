// The guide's last step: who is signed in, where the program lives, how
// cleaning works, and the button that starts the first cleaning.

#include "main/guide/Brand.h"
#include "main/guide/LinkButton.h"
#include "main/guide/MenuBarHint.h"
#include "main/guide/OnboardingWindow.h"
#include "main/guide/PillButton.h"
#include "main/guide/ShownText.h"
#include "main/guide/Symbols.h"
#include "main/guide/SystemColours.h"
#include "platform/texts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>

namespace {

constexpr int startDelayMs = 400;

} // namespace

QWidget *OnboardingWindow::doneContent()
{
    auto *check = new QLabel;
    setGlyph(check, QStringLiteral("checkmark.circle.fill"), 30, &SystemColours::green);

    const std::optional<QString> firstName = account_.firstName();
    QLabel *greeting =
        label(firstName ? QStringLiteral("You're all set, ") + shownText(*firstName) + QStringLiteral("!")
                        : QStringLiteral("You're all set!"),
              Brand::rounded(21, QFont::Bold), &Brand::ink);

    const QString email = account_.email();
    QLabel *accountLine = label(QStringLiteral("Signed in as ") +
                                    (email.isNull() ? QStringLiteral("your account") : shownText(email)),
                                Brand::systemFont(12.5, QFont::Normal), &Brand::muted);

    // With no tray on the desktop there is no icon to point at: the guide
    // says what is missing instead, and its own button is the way to start.
    QWidget *hint = nullptr;
    if (statusItemMissing_) {
        hint =
            label(platform::systemTexts().noTrayNotice, Brand::systemFont(12.5, QFont::Normal), &Brand::ink);
        static_cast<QLabel *>(hint)->setWordWrap(true);
    } else {
        hint = new MenuBarHint;
    }

    // The one place that names the word in fixed text rather than from the
    // program-wide constant.
    QWidget *instructions =
        numbered({statusItemMissing_ ? QStringLiteral("Click Start Quellpad below.")
                                     : QStringLiteral("Click the keyboard icon, then Start Quellpad."),
                  platform::systemTexts().doneWipeInstruction,
                  QStringLiteral("Type “kelp” on the keyboard to unlock.")});

    auto *startButton = new PillButton(QStringLiteral("Start Quellpad"), PillButton::Style::primary);
    connect(startButton, &QAbstractButton::clicked, this, &OnboardingWindow::startNow);
    setKeyEquivalent(startButton);

    LinkButton *doneLink = linkButton(QString(), QStringLiteral("Done"), &OnboardingWindow::closeGuide);

    return stack({{check, 6},
                  {greeting, 2},
                  {accountLine, 14},
                  {hint, 10},
                  {instructions, 16},
                  {startButton, 10},
                  {doneLink, 0}},
                 {hint, instructions, startButton});
}

void OnboardingWindow::startNow()
{
    close();
    // The callback is all that is needed later; the window may be gone.
    std::function<void()> start = startCleaning_;
    QTimer::singleShot(startDelayMs, QCoreApplication::instance(), [start] {
        if (start)
            start();
    });
}
