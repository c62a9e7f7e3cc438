// The guide's first step: create an account, continue with Google, or sign
// in, each through the account service's page in the user's browser.

#include "main/guide/Brand.h"
#include "main/guide/LinkButton.h"
#include "main/guide/OnboardingWindow.h"
#include "main/guide/PillButton.h"
#include "main/guide/Symbols.h"
#include "main/guide/SystemColours.h"
#include "main/guide/ToggleSwitch.h"
#include "platform/desktop.h"
#include "platform/input.h"
#include "platform/loginitem.h"
#include "platform/texts.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>

QWidget *OnboardingWindow::signInContent()
{
    QLabel *title =
        label(QStringLiteral("Get started — it's free"), Brand::rounded(19, QFont::Bold), &Brand::ink);

    auto *create = new PillButton(QStringLiteral("Create free account"), PillButton::Style::primary);
    connect(create, &QAbstractButton::clicked, this, &OnboardingWindow::createAccount);
    setKeyEquivalent(create);

    auto *google = new PillButton(QStringLiteral("Continue with Google"), PillButton::Style::outline,
                                  QStringLiteral("google-g"));
    connect(google, &QAbstractButton::clicked, this, &OnboardingWindow::continueWithGoogle);

    LinkButton *existing = linkButton(QStringLiteral("Already have an account?  "), QStringLiteral("Sign in"),
                                      &OnboardingWindow::signInExisting);

    auto *separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    // A plain frame draws its line in the text colour.
    separator->setFrameShadow(QFrame::Plain);
    separator->setFixedHeight(1);
    setColour(separator, &Brand::outline);

    auto *loginRow = new QWidget;
    auto *loginLayout = new QHBoxLayout(loginRow);
    loginLayout->setContentsMargins(0, 0, 0, 0);
    loginLayout->addWidget(label(QStringLiteral("Open Quellpad when I log in"),
                                 Brand::systemFont(13, QFont::Normal), &Brand::ink));
    loginLayout->addStretch(1);
    loginLayout->addWidget(openAtLogin_);
    openAtLogin_->show();
    loginRow->setToolTip(platform::systemTexts().loginRowTooltip);

    auto *statusRow = new QWidget;
    auto *statusLayout = new QHBoxLayout(statusRow);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(6);
    auto *lock = new QLabel;
    setGlyph(lock, QStringLiteral("lock.fill"), 11, &Brand::muted);
    statusLock_ = lock;
    status_->setFont(Brand::systemFont(12, QFont::Normal));
    status_->show();
    statusLayout->addWidget(lock, 0, Qt::AlignTop);
    statusLayout->addWidget(status_, 0, Qt::AlignTop);
    // While the browser has the page, the sign-in can be given up from here.
    cancelLink_ = new LinkButton(QString(), QStringLiteral("Cancel"));
    statusLayout->addWidget(cancelLink_, 0, Qt::AlignTop);
    cancelLink_->hide();
    connect(cancelLink_, &QAbstractButton::clicked, this, [this] { account_.cancelSignIn(); });
    setStatus(promise_, &Brand::muted);

    buttons_ = {create, google, existing};

    return stack({{title, 18},
                  {create, 12},
                  {google, 14},
                  {existing, 18},
                  {separator, 14},
                  {loginRow, 16},
                  {statusRow, 0}},
                 {create, google, separator, loginRow});
}

void OnboardingWindow::createAccount()
{
    signIn(Account::Route::signup);
}

void OnboardingWindow::continueWithGoogle()
{
    signIn(Account::Route::google);
}

void OnboardingWindow::signInExisting()
{
    signIn(Account::Route::login);
}

void OnboardingWindow::setStatus(const QString &text, ColourRole colour)
{
    status_->setText(text);
    setColour(status_, colour);
    fitStatusRow();
}

void OnboardingWindow::setCancelVisible(bool visible)
{
    if (cancelLink_)
        cancelLink_->setVisible(visible);
    fitStatusRow();
}

void OnboardingWindow::fitStatusRow()
{
    // The row keeps its natural width and is centred; a long error wraps
    // within the card instead of widening it.
    int room = contentWidth - 6 - (statusLock_ ? statusLock_->sizeHint().width() : 0);
    if (cancelLink_ && !cancelLink_->isHidden())
        room -= cancelLink_->sizeHint().width() + 6;
    // A wrapping label on its own picks a narrow width: a text that fits
    // stays on one line, only a longer one wraps, in the room there is.
    const bool fits = QFontMetrics(status_->font()).horizontalAdvance(status_->text()) <= room;
    status_->setWordWrap(!fits);
    status_->setMinimumWidth(fits ? 0 : room);
    status_->setMaximumWidth(room);
    if (content_ && content_->isAncestorOf(status_)) {
        content_->layout()->invalidate();
        resizeToFit();
    }
}

void OnboardingWindow::signIn(Account::Route route)
{
    for (QAbstractButton *button : signInButtons())
        button->setEnabled(false);
    setStatus(QStringLiteral("Finish signing in in the window that opened…"), &Brand::muted);
    signingIn_ = true;
    setCancelVisible(true);
    QPointer<OnboardingWindow> self(this);
    account_.onSignInChecking = [self] {
        if (self && self->signingIn_)
            self->setStatus(QStringLiteral("Checking your account…"), &Brand::muted);
    };
    account_.signIn(route, this, [self](std::optional<AccountError> error) {
        if (self)
            self->signInEnded(error);
    });
}

void OnboardingWindow::signInEnded(const std::optional<AccountError> &error)
{
    signingIn_ = false;
    setCancelVisible(false);
    if (!error) {
        // Only the switch's state at this moment counts; off leaves the
        // login item as it was.
        if (openAtLogin_->isChecked() && services_.loginItem->status() != platform::LoginItem::Enabled) {
            // A failure here is not worth interrupting the guide for.
            services_.loginItem->registerItem();
        }
        services_.desktop->activateIgnoringOtherApps();
        // Also when the user closed the guide while the browser had the page.
        services_.desktop->bringToFront(*this);
        show(services_.input->hasInputPermission() ? Step::done : Step::permission);
        return;
    }
    if (error->isUserCancel()) {
        setStatus(promise_, &Brand::muted);
    } else {
        setStatus(error->localizedDescription(), &SystemColours::red);
        // The browser is likely in front: the red line must not wait behind
        // it, also when the user closed the guide meanwhile.
        services_.desktop->activateIgnoringOtherApps();
        services_.desktop->bringToFront(*this);
    }
    for (QAbstractButton *button : signInButtons())
        button->setEnabled(true);
}
