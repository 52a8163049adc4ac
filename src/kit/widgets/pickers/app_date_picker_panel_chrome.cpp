/*
 * Gives a panel its drop shadow and its bottom-right pair of cancel and confirm buttons. The
 * shadow is a graphics effect that lives on the panel itself, so the static functions hold no
 * state of their own and shadowChanged() finds the effect again through the panel. The constructor
 * creates the buttons without a position; place() sets it and has to run again whenever the
 * panel's size changes.
 */
#include "kit/widgets/pickers/app_date_picker_panel_chrome.h"

#include "kit/style/kit_color.h"
#include "kit/widgets/buttons/button_widget.h"

#include <QGraphicsDropShadowEffect>

namespace kw::detail {
namespace {

constexpr double kShadowOpacity = 0.45;
constexpr double kShadowDrop = 4;
// Narrow buttons: their labels ("Confirm") need the room the usual padding takes.
const QMarginsF kButtonPadding(8, 0, 8, 0);

}  // namespace

void PickerPanelChrome::addShadow(QWidget* panel, double blur) {
  auto* shadow = new QGraphicsDropShadowEffect(panel);
  shadow->setBlurRadius(blur);
  shadow->setOffset(0, kShadowDrop);
  panel->setGraphicsEffect(shadow);
  shadowChanged(panel);
}

void PickerPanelChrome::shadowChanged(QWidget* panel) {
  // The cast gives null when the panel has no effect or one of another kind, and the call then
  // does nothing.
  if (auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(panel->graphicsEffect())) {
    // The effect stores a resolved colour, so it keeps the old one after a palette change until
    // this runs again.
    shadow->setColor(KitColor(KitColorRole::shadow).withOpacity(kShadowOpacity).resolve());
  }
}

PickerPanelChrome::PickerPanelChrome(QWidget* parent, QSize buttonSize, KitAction<> onCancel, KitAction<> onConfirm)
    : size(buttonSize) {
  cancel = new ButtonWidget(ButtonWidget::secondary(QStringLiteral("cancel"), std::move(onCancel),
                                                    {.width = static_cast<double>(size.width()),
                                                     .height = static_cast<double>(size.height()),
                                                     .borderRadius = kButtonRadius,
                                                     .border = true,
                                                     .borderColor = KitColorRole::raised,
                                                     .padding = kButtonPadding}),
                            parent);
  confirm = new ButtonWidget(ButtonWidget::primary(QStringLiteral("confirm"),
                                                   {.onTap = std::move(onConfirm),
                                                    .width = static_cast<double>(size.width()),
                                                    .height = static_cast<double>(size.height()),
                                                    .borderRadius = kButtonRadius,
                                                    .padding = kButtonPadding}),
                             parent);
}

void PickerPanelChrome::place(int right, int bottom) const {
  // For 82 by 30 buttons, place(312, 412) puts confirm at (230, 382) and cancel at (140, 382).
  // Cancel is derived from confirm's geometry, so confirm has to be set first.
  confirm->setGeometry(right - size.width(), bottom - size.height(), size.width(), size.height());
  cancel->setGeometry(confirm->x() - kButtonGap - size.width(), confirm->y(), size.width(), size.height());
}

}  // namespace kw::detail
