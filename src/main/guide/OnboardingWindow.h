#pragma once

// The Getting Started guide: one small fixed-width window that walks a new
// user through signing in, the permission to lock the keyboard, and the
// first cleaning. A blue hero with the icon, name, tagline and three step
// dots sits above a card that holds the current step; moving to another step
// throws the old content away, builds the new one, restyles the dots and
// resizes the window, keeping its top edge still.
//
// Member functions are defined by topic: OnboardingWindow.cpp (the window,
// step switching and the shared content helpers), OnboardingSignInStep.cpp,
// OnboardingPermissionStep.cpp and OnboardingDoneStep.cpp.

#include "main/account/Account.h"
#include "main/guide/LinkButton.h"
#include "main/guide/OnboardingStep.h"

#include <QAbstractButton>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class CardView;
class QScrollArea;
class HeroView;
class QBoxLayout;
class Spinner;
class StepDot;
class ToggleSwitch;

namespace platform {
class Desktop;
class InputControl;
class LoginItem;
} // namespace platform

// The platform services the guide uses, borrowed from its owner.
struct OnboardingServices {
    platform::InputControl *input = nullptr;
    platform::Desktop *desktop = nullptr;
    platform::LoginItem *loginItem = nullptr;
};

class OnboardingWindow : public QWidget {
    Q_OBJECT

public:
    using Step = OnboardingStep;

    // Builds the whole window with the sign-in step in it, centred on the
    // screen but not shown. account and services must outlive the window.
    OnboardingWindow(Account &account, OnboardingServices services, std::function<void()> startCleaning);
    ~OnboardingWindow() override;

    // Shows the step (chosen from the account and the permission when none
    // is given), rebuilt from scratch, and brings the window to the front.
    void present(std::optional<Step> step = std::nullopt);
    // Replaces the card's content with the step's, restyles the dots and
    // resizes the window from its bottom edge.
    void show(Step step);
    using QWidget::show;
    // Stops the permission poll and hides the window; it is kept.
    void closeGuide();

    // What is on screen, for tests.
    Step currentStep() const { return current_; }
    QWidget *content() const { return content_; }
    // The window's height for content that needs naturalHeight in all, on a
    // screen that leaves it room: as high as it needs where that fits, else
    // as high as the room, and the card scrolls.
    static int fittedHeight(int naturalHeight, int room);
    // Where the content shows; it scrolls on screens too low for the window.
    QScrollArea *contentScroller() const { return scroller_; }
    HeroView *hero() const { return hero_; }
    CardView *card() const { return card_; }
    const QList<StepDot *> &dots() const { return dots_; }
    QLabel *status() const { return status_; }
    ToggleSwitch *openAtLoginSwitch() const { return openAtLogin_; }
    QList<QAbstractButton *> signInButtons() const;
    bool isSigningIn() const { return signingIn_; }
    // No panel shows the status item (no tray on this desktop): the done
    // step says so and does not point at an icon that is not there.
    void setStatusItemMissing(bool missing);
    bool statusItemMissing() const { return statusItemMissing_; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    using ColourRole = QColor (*)(const QWidget *);

    // The window's content area is this wide; the step content sits 36 in
    // from each side.
    static constexpr int windowWidth = 420;
    static constexpr int contentMargin = 36;
    static constexpr int contentWidth = windowWidth - 2 * contentMargin;

    void buildHero();
    void layOutHero();
    void stopPermissionPoll();
    void resizeToFit();
    // The height the window's screen leaves it, frame and panels left out.
    int room() const;
    void restyle();

    // Steps.
    QWidget *signInContent();
    QWidget *permissionContent();
    QWidget *doneContent();
    void createAccount();
    void continueWithGoogle();
    void signInExisting();
    void signIn(Account::Route route);
    void signInEnded(const std::optional<AccountError> &error);
    void setStatus(const QString &text, ColourRole colour);
    void setCancelVisible(bool visible);
    void fitStatusRow();
    void openAccessibilitySettings();
    void permissionTick(Spinner *spinner, QLabel *waiting);
    void startNow();

    // Content helpers shared by the steps.
    QWidget *stack(QList<QPair<QWidget *, int>> itemsAndGapsAfter, const QList<QWidget *> &fullWidthItems);
    void fullWidth(const QList<QWidget *> &views, QWidget *stackView);
    LinkButton *linkButton(const QString &prefix, const QString &link, void (OnboardingWindow::*action)());
    QWidget *numbered(const QStringList &items);
    QLabel *label(const QString &text, const QFont &font, ColourRole colour);
    static void wrap(QLabel *label);
    void setColour(QWidget *widget, ColourRole colour);
    // Shows a symbol tinted in a colour of the appearance, and tints it anew
    // when the appearance changes.
    void setGlyph(QLabel *label, const QString &symbol, int size, ColourRole colour);
    void tint(QLabel *label, const QString &symbol, int size, ColourRole colour);
    void setKeyEquivalent(QAbstractButton *button);

    Account &account_;
    OnboardingServices services_;
    std::function<void()> startCleaning_;
    HeroView *hero_;
    CardView *card_;
    QWidget *content_ = nullptr;
    // Holds the content; it scrolls only where the screen is too low for
    // the whole window.
    QScrollArea *scroller_;
    QList<StepDot *> dots_;
    QPointer<QTimer> permissionTimer_;
    QLabel *status_;
    ToggleSwitch *openAtLogin_;
    QList<QPointer<QAbstractButton>> buttons_;
    const QString promise_;

    Step current_ = Step::signIn;
    QLabel *icon_ = nullptr;
    QLabel *title_ = nullptr;
    QLabel *tagline_ = nullptr;
    QWidget *dotRow_ = nullptr;
    QPointer<LinkButton> cancelLink_;
    QPointer<QAbstractButton> keyEquivalent_;
    QPointer<QLabel> statusLock_;
    bool signingIn_ = false;
    bool statusItemMissing_ = false;
    // Widgets whose colours follow the appearance, restyled when it changes.
    QList<QPair<QPointer<QWidget>, ColourRole>> coloured_;
    struct Glyph {
        QPointer<QLabel> label;
        QString symbol;
        int size;
        ColourRole colour;
    };
    QList<Glyph> glyphs_;
};
