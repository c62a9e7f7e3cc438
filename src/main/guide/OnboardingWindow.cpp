#include "main/guide/OnboardingWindow.h"

#include "main/guide/ApplicationIcon.h"
#include "main/guide/Brand.h"
#include "main/guide/CardView.h"
#include "main/guide/GuideAccessibility.h"
#include "main/guide/HeroView.h"
#include "main/guide/LinkButton.h"
#include "main/guide/StepDot.h"
#include "main/guide/Symbols.h"
#include "main/guide/ToggleSwitch.h"
#include "platform/desktop.h"
#include "platform/input.h"
#include "platform/texts.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QGraphicsDropShadowEffect>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <limits>

namespace {

// These fit together: the card starts at 286 - 28 = 258, and its content sits 28 below that, so
// the content begins exactly at the hero's bottom edge, 286.
constexpr int heroHeight = 286;
constexpr int cardOverlap = 28;
constexpr int contentTop = 28;
constexpr int bottomMargin = 30;

// The unused parameter gives this the ColourRole signature, so it can be handed to label(). The
// hero's text colours do not depend on the widget or the appearance.
QColor white82(const QWidget *)
{
    QColor colour(Qt::white);
    colour.setAlphaF(0.82f);
    return colour;
}

QColor white(const QWidget *)
{
    return Qt::white;
}

} // namespace

OnboardingWindow::OnboardingWindow(Account &account, OnboardingServices services,
                                   std::function<void()> startCleaning)
    : QWidget(nullptr,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      account_(account), services_(services), startCleaning_(std::move(startCleaning)),
      hero_(new HeroView(this)), card_(new CardView(this)), scroller_(new QScrollArea(card_)),
      status_(new QLabel(this)), openAtLogin_(new ToggleSwitch(this)),
      promise_(platform::systemTexts().promise)
{
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller_->setWidgetResizable(false);
    // The card's own colour shows through.
    scroller_->setAutoFillBackground(false);
    scroller_->viewport()->setAutoFillBackground(false);
    setWindowTitle(QStringLiteral("Quellpad"));
    installGuideAccessibility();
    setAccessibleName(QStringLiteral("Quellpad Getting Started"));
    openAtLogin_->setAccessibleName(QStringLiteral("Open Quellpad when I log in"));
    // Closing only hides the window: its owner shows it again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_QuitOnClose, false);

    wrap(status_);
    status_->hide();
    openAtLogin_->setChecked(true);
    openAtLogin_->hide();

    // The card lies over the hero where they overlap.
    hero_->setGeometry(0, 0, windowWidth, heroHeight);
    card_->lower();
    hero_->lower();
    buildHero();

    auto *returnKey = new QShortcut(QKeySequence(Qt::Key_Return), this);
    auto *enterKey = new QShortcut(QKeySequence(Qt::Key_Enter), this);
    for (QShortcut *shortcut : {returnKey, enterKey}) {
        connect(
            shortcut, &QShortcut::activated, this,
            [this] {
                if (keyEquivalent_ && keyEquivalent_->isEnabled())
                    keyEquivalent_->click();
            });
    }
    // Escape gives up a sign-in that waits for the browser, and otherwise
    // closes the guide, as it closes any dialog.
    auto *escapeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escapeKey, &QShortcut::activated, this, [this] {
        if (signingIn_)
            account_.cancelSignIn();
        else
            closeGuide();
    });

    // A change of the appearance repaints the guide in the new colours.
    connect(static_cast<BrandNotifier *>(Brand::notifier()), &BrandNotifier::changed, this,
            &OnboardingWindow::restyle);

    show(Step::signIn);

    // Centred on the screen the pointer is on, as a new window would be.
    if (const QScreen *screen =
            QGuiApplication::screenAt(QCursor::pos()) ?: QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - QPoint(width() / 2, height() / 2));
    }
}

OnboardingWindow::~OnboardingWindow() = default;

void OnboardingWindow::buildHero()
{
    icon_ = new QLabel(hero_);
    icon_->setPixmap(applicationIcon().pixmap(QSize(96, 96), devicePixelRatioF()));
    icon_->setFixedSize(96, 96);
    auto *shadow = new QGraphicsDropShadowEffect(icon_);
    shadow->setColor(QColor(0, 0, 0, 89));
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 6);
    icon_->setGraphicsEffect(shadow);

    title_ = label(QStringLiteral("Quellpad"), Brand::rounded(28, QFont::Bold), &white);
    title_->setParent(hero_);
    tagline_ = label(platform::systemTexts().guideTagline, Brand::systemFont(14, QFont::Medium), &white82);
    tagline_->setParent(hero_);
    tagline_->setAlignment(Qt::AlignHCenter);

    dotRow_ = new QWidget(hero_);
    auto *row = new QHBoxLayout(dotRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (int i = 0; i < 3; ++i) {
        auto *dot = new StepDot(dotRow_);
        dots_.append(dot);
        row->addWidget(dot);
    }
    for (QWidget *widget : {static_cast<QWidget *>(icon_), static_cast<QWidget *>(title_),
                            static_cast<QWidget *>(tagline_), dotRow_})
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Stacks the hero's items from the top down, each placed from the bottom edge of the one before.
// The icon ends at 46 + 96 = 142, so the title starts at 154; a taller title pushes the tagline
// and dots down.
void OnboardingWindow::layOutHero()
{
    auto centred = [](QWidget *widget, int top) {
        const QSize size = widget->sizeHint();
        widget->setGeometry((windowWidth - size.width()) / 2, top, size.width(), size.height());
        return top + size.height();
    };
    icon_->setGeometry((windowWidth - 96) / 2, 46, 96, 96);
    const int titleBottom = centred(title_, 46 + 96 + 12);
    const int taglineBottom = centred(tagline_, titleBottom + 4);
    // show() has just changed the dots' widths, and the row's size hint must reflect that before
    // it is centred. The row is 22 + 7 + 7 wide plus two gaps of 6, so 48, which puts its left
    // edge at 186.
    dotRow_->layout()->activate();
    centred(dotRow_, taglineBottom + 14);
}

void OnboardingWindow::present(std::optional<Step> step)
{
    if (!step) {
        if (!account_.isSignedIn())
            step = Step::signIn;
        else
            step = services_.input->hasInputPermission() ? Step::done : Step::permission;
    }
    show(*step);
    services_.desktop->activateIgnoringOtherApps();
    services_.desktop->bringToFront(*this);
}

// Can be called at any time, also when no poll runs. The timer is deleted at once rather than
// later, so no further tick can reach content that is about to be replaced.
void OnboardingWindow::stopPermissionPoll()
{
    if (permissionTimer_) {
        permissionTimer_->stop();
        delete permissionTimer_;
    }
    permissionTimer_ = nullptr;
}

void OnboardingWindow::show(Step step)
{
    stopPermissionPoll();

    const int current = int(step);
    for (int i = 0; i < dots_.size(); ++i) {
        dots_[i]->setOpacity(i == current ? 1.0 : i < current ? 0.7 : 0.35);
        dots_[i]->setFixedWidth(i == current ? 22 : 7);
        dots_[i]->setAccessibleName(QStringLiteral("Step %1 of %2").arg(i + 1).arg(dots_.size()));
        dots_[i]->setAccessibleDescription(i == current  ? QStringLiteral("current step")
                                           : i < current ? QStringLiteral("done")
                                                         : QStringLiteral("to come"));
    }

    // The persistent parts of the sign-in step outlive the content they sit in.
    status_->setParent(this);
    status_->hide();
    openAtLogin_->setParent(this);
    openAtLogin_->hide();
    keyEquivalent_ = nullptr;

    current_ = step;
    QWidget *next = nullptr;
    switch (step) {
    case Step::signIn:
        next = signInContent();
        break;
    case Step::permission:
        next = permissionContent();
        break;
    case Step::done:
        next = doneContent();
        break;
    }
    if (content_) {
        scroller_->takeWidget();
        content_->hide();
        content_->deleteLater();
    }
    content_ = next;
    scroller_->setWidget(content_);
    // The scroller fills what it holds with the palette's window colour;
    // the card's own colour is to show through.
    content_->setAutoFillBackground(false);
    content_->show();
    resizeToFit();
    update();
}

void OnboardingWindow::resizeToFit()
{
    layOutHero();
    content_->setFixedWidth(contentWidth);
    content_->layout()->activate();
    // Wrapping texts make the height depend on the width: ask for exactly
    // the content's own width.
    const int h = content_->hasHeightForWidth() ? content_->heightForWidth(contentWidth)
                                                : content_->sizeHint().height();
    content_->setGeometry(0, 0, contentWidth, h);

    const int naturalHeight = h + heroHeight + bottomMargin;
    const int totalHeight = fittedHeight(naturalHeight, room());
    const int shown = totalHeight - heroHeight - bottomMargin;
    // Scrolling, the bar takes the card's right margin, not the content's width.
    const bool scrolls = shown < h;
    scroller_->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    scroller_->setGeometry(contentMargin, contentTop,
                           scrolls ? contentWidth + contentMargin / 2 : contentWidth, shown);
    card_->setGeometry(0, heroHeight - cardOverlap, windowWidth, totalHeight - (heroHeight - cardOverlap));
    // The window manager keeps the top-left corner of the client area where
    // it is when the size changes: the window grows or shrinks from below.
    QPoint topLeft = pos();
    // The window manager's frame, above and below the client area together.
    const int decorations = frameGeometry().height() - height();
    setFixedSize(windowWidth, totalHeight);
    if (!isVisible())
        return;
    // Grown from below, it may now reach past the screen's bottom (or a
    // panel there): it moves up as far as that takes, never above the top.
    if (const QScreen *where = screen()) {
        const QRect available = where->availableGeometry();
        const int bottom = topLeft.y() + decorations + totalHeight;
        if (bottom > available.bottom() + 1)
            topLeft.setY(std::max(available.top(), available.bottom() + 1 - decorations - totalHeight));
    }
    move(topLeft);
}

int OnboardingWindow::fittedHeight(int naturalHeight, int room)
{
    // However low the screen, the hero and a few lines of the card show.
    return std::min(naturalHeight, std::max(room, heroHeight + bottomMargin + 120));
}

int OnboardingWindow::room() const
{
    const QScreen *where = isVisible() ? screen() : nullptr;
    if (!where)
        where = QGuiApplication::screenAt(QCursor::pos()) ?: QGuiApplication::primaryScreen();
    if (!where)
        return std::numeric_limits<int>::max();
    // The window manager's frame is known once the window is shown; until
    // then a title bar's worth is kept free for it.
    const int frame = isVisible() ? frameGeometry().height() - height() : 0;
    return where->availableGeometry().height() - std::max(frame, 40);
}

void OnboardingWindow::setStatusItemMissing(bool missing)
{
    if (missing == statusItemMissing_)
        return;
    statusItemMissing_ = missing;
    if (current_ == Step::done && content_)
        show(Step::done);
}

void OnboardingWindow::closeGuide()
{
    close();
}

void OnboardingWindow::closeEvent(QCloseEvent *event)
{
    // The window's close button, closeGuide and a step's own close all come
    // here: the poll ends before the window goes.
    stopPermissionPoll();
    event->accept();
}

void OnboardingWindow::mousePressEvent(QMouseEvent *event)
{
    // Any background moves the window, the hero included.
    if (event->button() == Qt::LeftButton && windowHandle()) {
        // Hands the drag to the window system, which then follows the pointer itself. The check
        // above is needed because windowHandle() is null until the native window exists.
        windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void OnboardingWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Brand::card(this));
}

void OnboardingWindow::restyle()
{
    for (const auto &[widget, role] : std::as_const(coloured_)) {
        if (widget) {
            QPalette palette = widget->palette();
            palette.setColor(QPalette::WindowText, role(widget));
            widget->setPalette(palette);
        }
    }
    for (const Glyph &glyph : std::as_const(glyphs_))
        if (glyph.label)
            tint(glyph.label, glyph.symbol, glyph.size, glyph.colour);
    // Every drawn view resolves its colours while painting.
    const QList<QWidget *> children = findChildren<QWidget *>();
    for (QWidget *child : children)
        child->update();
    update();
}

void OnboardingWindow::setGlyph(QLabel *label, const QString &symbol, int size, ColourRole colour)
{
    glyphs_.removeIf([](const Glyph &glyph) { return !glyph.label; });
    glyphs_.append({label, symbol, size, colour});
    tint(label, symbol, size, colour);
}

void OnboardingWindow::tint(QLabel *label, const QString &symbol, int size, ColourRole colour)
{
    const QPixmap glyph = Symbols::pixmap(symbol, size, colour(this), devicePixelRatioF());
    if (!glyph.isNull())
        label->setPixmap(glyph);
}

// Keeps one entry per widget: a second call for the same widget replaces its colour function, so a
// later restyle() uses the latest one.
void OnboardingWindow::setColour(QWidget *widget, ColourRole colour)
{
    // Remembered, so a change of the appearance can resolve it again.
    auto known = std::find_if(coloured_.begin(), coloured_.end(),
                              [widget](const auto &entry) { return entry.first == widget; });
    if (known != coloured_.end())
        known->second = colour;
    else
        coloured_.append({widget, colour});
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour(widget));
    widget->setPalette(palette);
}

// The label has no parent yet; the caller gives it one, directly or by adding it to a layout.
// Plain text keeps markup characters in the string from being interpreted.
QLabel *OnboardingWindow::label(const QString &text, const QFont &font, ColourRole colour)
{
    auto *result = new QLabel(text);
    result->setFont(font);
    result->setTextFormat(Qt::PlainText);
    setColour(result, colour);
    return result;
}

void OnboardingWindow::wrap(QLabel *label)
{
    label->setWordWrap(true);
}

// Holds only until the next show(), which forgets the button.
void OnboardingWindow::setKeyEquivalent(QAbstractButton *button)
{
    keyEquivalent_ = button;
}

// Each gap follows its item, and the last one is ignored: items A with 12 and B with 8 give A, 12
// of space, then B. Widgets in fullWidthItems must also be among the items.
QWidget *OnboardingWindow::stack(QList<QPair<QWidget *, int>> itemsAndGapsAfter,
                                 const QList<QWidget *> &fullWidthItems)
{
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (qsizetype i = 0; i < itemsAndGapsAfter.size(); ++i) {
        const auto &[item, gap] = itemsAndGapsAfter.at(i);
        layout->addWidget(item, 0, Qt::AlignHCenter);
        if (i + 1 < itemsAndGapsAfter.size())
            layout->addSpacing(gap);
    }
    // Runs after the loop because an alignment can only be changed for a widget already in the
    // layout.
    fullWidth(fullWidthItems, view);
    return view;
}

void OnboardingWindow::fullWidth(const QList<QWidget *> &views, QWidget *stackView)
{
    auto *layout = qobject_cast<QBoxLayout *>(stackView->layout());
    for (QWidget *view : views) {
        // Without an alignment the widget fills the column's width; a centred one would keep to
        // its preferred width.
        layout->setAlignment(view, Qt::Alignment());
        // Changed in place: a new policy would drop a wrapping label's
        // height-for-width.
        QSizePolicy policy = view->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Expanding);
        view->setSizePolicy(policy);
    }
}

LinkButton *OnboardingWindow::linkButton(const QString &prefix, const QString &link,
                                         void (OnboardingWindow::*action)())
{
    auto *button = new LinkButton(prefix, link);
    connect(button, &QAbstractButton::clicked, this, action);
    return button;
}

QWidget *OnboardingWindow::numbered(const QStringList &items)
{
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);
    for (qsizetype n = 0; n < items.size(); ++n) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        auto *badge = new QLabel(QString::number(n + 1));
        badge->setFont(Brand::systemFont(11, QFont::Bold));
        badge->setAlignment(Qt::AlignCenter);
        badge->setFixedSize(18, 18);
        // A radius of 9, half the badge's side of 18, makes the square a circle.
        badge->setStyleSheet(QStringLiteral("background-color: %1; color: white; border-radius: 9px;")
                                 .arg(Brand::blue().name()));
        QLabel *text = label(items.at(n), Brand::systemFont(13, QFont::Normal), &Brand::ink);
        wrap(text);
        // Long items wrap rather than widen the window.
        QSizePolicy policy = text->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        text->setSizePolicy(policy);
        row->addWidget(badge, 0, Qt::AlignVCenter);
        // Not aligned: an aligned label keeps its own width and wraps early.
        row->addWidget(text, 1);
        column->addLayout(row);
    }
    return list;
}

// Buttons that went away with their content are left out, so the result can be empty and holds no
// null pointers.
QList<QAbstractButton *> OnboardingWindow::signInButtons() const
{
    QList<QAbstractButton *> result;
    for (const auto &button : buttons_)
        if (button)
            result.append(button);
    return result;
}
