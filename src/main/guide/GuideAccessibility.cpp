#include "main/guide/GuideAccessibility.h"

#include "main/guide/MenuBarHint.h"
#include "main/guide/StepDot.h"
#include "main/guide/ToggleSwitch.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

class SwitchAccessible final : public QAccessibleWidget {
public:
    explicit SwitchAccessible(ToggleSwitch *toggle) : QAccessibleWidget(toggle, QAccessible::CheckBox) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const auto *toggle = static_cast<const ToggleSwitch *>(widget());
        state.checkable = true;
        state.checked = toggle->isChecked();
        return state;
    }
    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString &name) override
    {
        if (name == toggleAction())
            static_cast<ToggleSwitch *>(widget())->click();
    }
};

QAccessibleInterface *guideAccessible(const QString &key, QObject *object)
{
    if (key == QLatin1String("ToggleSwitch"))
        return new SwitchAccessible(static_cast<ToggleSwitch *>(object));
    if (key == QLatin1String("StepDot"))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Indicator);
    if (key == QLatin1String("MenuBarHint"))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Graphic);
    return nullptr;
}

} // namespace

void installGuideAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(guideAccessible);
        return true;
    }();
    (void)installed;
}
