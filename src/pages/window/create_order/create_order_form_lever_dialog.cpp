#include "pages/window/create_order/create_order_form_lever_dialog.h"

#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "foundation/async.h"
#include "foundation/service_registry.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/dialogs/app_dialog.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/fields/quantity_slider_bar.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/create_order/create_order_controller.h"
#include "pages/window/create_order/create_order_form_options.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace kw {

namespace {

ButtonWidget* stepButton(IconGlyph glyph, std::function<void()> onTap) {
  auto* icon = new IconWidget({.icon = glyph, .size = 18, .color = KitColorRole::strongText});
  return new ButtonWidget({.type = ButtonWidgetType::icon,
                           .onTap = std::move(onTap),
                           .icon = icon,
                           .width = CreateOrderLeverDialog::kStepButton,
                           .height = CreateOrderLeverDialog::kStepButton,
                           .backgroundColor = KitColorRole::inputFill});
}

}  // namespace

double CreateOrderLeverDialog::sliderPercentOf(qint64 lever) {
  return std::clamp(static_cast<double>(lever - kMinLever) / static_cast<double>(kMaxLever - kMinLever) * 100.0, 0.0,
                    100.0);
}

qint64 CreateOrderLeverDialog::leverAtPercent(double percent) {
  const double raw = 1.0 + percent / 100.0 * static_cast<double>(kMaxLever - kMinLever);
  return std::clamp(static_cast<qint64>(std::round(raw)), kMinLever, kMaxLever);  // halves away from zero
}

CreateOrderLeverDialog::CreateOrderLeverDialog(CreateOrderController& controller, QWidget* parent)
    : KitWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("createOrderLeverDialog"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kInset, kInset, kInset, kInset);
  column->setSpacing(14);

  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  minus_ = stepButton(IconGlyph::remove(),
                      [this] { controller_.updateTempLever(controller_.tempLever().current() - 1); });
  plus_ = stepButton(IconGlyph::add(), [this] { controller_.updateTempLever(controller_.tempLever().current() + 1); });
  field_ = new InputWidget({.type = InputWidgetType::textBorder,
                            .controller = &controller_.leverInput(),
                            .onChanged = [this](const QString& text) { controller_.syncTempLeverFromInput(text); },
                            .keyboardType = InputKeyboardType::number(),
                            .textAlign = TextAlign::right});
  field_->setObjectName(QStringLiteral("leverField"));
  field_->setFixedHeight(kRowHeight);
  row->addWidget(minus_);
  row->addWidget(field_, 1);
  row->addWidget(new TextWidget({.text = QStringLiteral("x"), .literal = true, .color = KitColorRole::strongText,
                                 .size = 14}),
                 0, Qt::AlignVCenter);
  row->addWidget(plus_);
  column->addLayout(row);

  slider_ = new QuantitySliderBar(
      {.ticks = {0, 25, 50, 75, 100},
       .onChanged = [this](double percent) { controller_.updateTempLever(leverAtPercent(percent)); },
       .onChangeStart = [this] { controller_.leverSliderActive().set(true); },
       .onChangeEnd = [this] { controller_.leverSliderActive().set(false); },
       .onChangeCancel = [this] { controller_.leverSliderActive().set(false); },
       .minValue = static_cast<int>(kMinLever),
       .maxValue = static_cast<int>(kMaxLever),
       .unit = QStringLiteral("x")});
  slider_->setObjectName(QStringLiteral("leverSlider"));
  slider_->setFixedHeight(kSliderHeight);
  column->addWidget(slider_);

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(10);
  cancel_ = new ButtonWidget(ButtonWidget::secondary(
      QStringLiteral("cancel"),
      [this] {
        if (DialogRoute* route = DialogRoute::of(this)) route->close();
      },
      {.height = 34}));
  confirm_ = new ButtonWidget(
      ButtonWidget::primary(QStringLiteral("confirm"), {.onTap = [this] { spawn(confirm()); }, .height = 34}));
  cancel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  confirm_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  buttons->addWidget(cancel_, 1);
  buttons->addWidget(confirm_, 1);
  column->addLayout(buttons);

  controller_.tempLever().changes([this](qint64) { refresh(); }, lifetime());
  controller_.leverSubmitting().changes([this](bool) { refresh(); }, lifetime());
  controller_.leverSliderActive().changes([this](bool) { refresh(); }, lifetime());
  refresh();
}

void CreateOrderLeverDialog::refresh() {
  QuantitySliderBarOptions slider = slider_->options();
  slider.value = sliderPercentOf(controller_.tempLever().current());
  slider.showValueLabel = controller_.leverSliderActive().current();
  applyChangedOptions(slider_, std::move(slider));
  const bool submitting = controller_.leverSubmitting().current();
  ButtonWidgetOptions cancel = cancel_->options();
  cancel.isEnabled = !submitting;
  applyChangedOptions(cancel_, std::move(cancel));
  ButtonWidgetOptions confirm = confirm_->options();
  confirm.loading = submitting;
  applyChangedOptions(confirm_, std::move(confirm));
}

QCoro::Task<void> CreateOrderLeverDialog::confirm() {
  const LifetimeGuard guard = lifetime().guard();
  QPointer<QWidget> self(this);
  bool confirmed = false;
  std::optional<QString> failure;
  try {
    auto confirmTask = controller_.confirmLeverDialog(this);
    confirmed = co_await confirmTask;
  } catch (const std::exception& error) {
    failure = QString::fromStdString(error.what()).trimmed();
  } catch (...) {
    failure = QString();
  }
  if (!guard) co_return;
  if (failure) {
    // The dialog stays open with the user's value.
    auto alertTask = AppAlertDialog::show(this,
                                          failure->isEmpty() ? kw::tr(QStringLiteral("please_retry_later")) : *failure,
                                          AppAlertType::warning, {.title = QStringLiteral("invalid_leverage")});
    co_await std::move(alertTask);
    co_return;
  }
  if (!confirmed || !self) co_return;
  if (DialogRoute* route = DialogRoute::of(this)) route->close();
}

QCoro::Task<void> CreateOrderLeverDialog::show(CreateOrderController& controller, QWidget* fallbackContext) {
  controller.initLeverDialog();
  QWidget* context = controller.windowContext() ? controller.windowContext() : fallbackContext;
  auto showTask = AppDialog::show<bool>(context, new CreateOrderLeverDialog(controller), QStringLiteral("adjust_leverage"),
                                        kWidth);
  co_await std::move(showTask);
}

}  // namespace kw
