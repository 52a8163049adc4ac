#include "pages/main/home/data_list/view/futures_position_dialogs.h"

#include "common/utils/app_alert_dialog.h"
#include "common/utils/general_utils.h"
#include "foundation/async.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/fields/quantity_slider_bar.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"
#include "pages/main/home/data_list/view/futures_position_units.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

InputWidget* priceField(InputTextController* text, const QString& title, const QString& hint, QWidget* parent) {
  return new InputWidget({.type = InputWidgetType::textBorder,
                          .controller = text,
                          .hintText = hint,
                          .title = title,
                          .keyboardType = InputKeyboardType::number(false, true)},
                         parent);
}

QHBoxLayout* buttonRow(ButtonWidget* cancel, ButtonWidget* confirm) {
  auto* row = new QHBoxLayout();
  row->setSpacing(12);
  row->addStretch(1);
  row->addWidget(cancel);
  row->addWidget(confirm);
  return row;
}

QSize columnSize(const QWidget* widget, double width) {
  const int w = static_cast<int>(width);
  const int height = widget->layout()->heightForWidth(w);
  return {w, height > 0 ? height : widget->layout()->sizeHint().height()};
}

// New options only when they differ, so an unchanged refresh repaints nothing.
template <class W, class O>
void applyChangedOptions(W* control, O next) {
  if (control != nullptr && !(control->options() == next)) control->setOptions(std::move(next));
}

void closeRoute(QWidget* widget) {
  if (DialogRoute* route = DialogRoute::of(widget)) route->close();
}

}  // namespace

// ---- Take profit and stop loss ------------------------------------------------

FuturesPositionTpSlDialog::FuturesPositionTpSlDialog(const QString& takeProfitText, const QString& stopLossText,
                                                     Submit submit, QWidget* parent)
    : KitWidget(parent), submit_(std::move(submit)) {
  setObjectName(QStringLiteral("futuresPositionTpSlDialog"));
  takeProfitText_ = new InputTextController(takeProfitText, this);
  stopLossText_ = new InputTextController(stopLossText, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 20);
  column->setSpacing(16);
  takeProfit_ = priceField(takeProfitText_, QStringLiteral("take_profit_price"), {}, this);
  takeProfit_->setObjectName(QStringLiteral("takeProfitField"));
  stopLoss_ = priceField(stopLossText_, QStringLiteral("stop_loss_price"), {}, this);
  stopLoss_->setObjectName(QStringLiteral("stopLossField"));
  column->addWidget(takeProfit_);
  column->addWidget(stopLoss_);
  cancel_ = new ButtonWidget(ButtonWidget::secondary(QStringLiteral("cancel_label"), [this] { closeRoute(this); },
                                                     {.width = kButtonWidth, .height = kButtonHeight}),
                             this);
  confirm_ = new ButtonWidget(ButtonWidget::primary(QStringLiteral("confirm_label"),
                                                    {.onTap = [this] { spawn(confirm()); },
                                                     .width = kButtonWidth,
                                                     .height = kButtonHeight,
                                                     .defaultDialogAction = true}),
                              this);
  column->addLayout(buttonRow(cancel_, confirm_));
}

QString FuturesPositionTpSlDialog::prefillText(double price, const QString& symbol) {
  if (!(price > 0) || !std::isfinite(price)) return {};
  return GeneralUtils::formatDecimalText(Value(price), std::nullopt, false, true, symbol).remove(u',');
}

QSize FuturesPositionTpSlDialog::sizeHint() const { return columnSize(this, kWidth); }

void FuturesPositionTpSlDialog::refreshButtons() {
  ButtonWidgetOptions confirm = confirm_->options();
  confirm.loading = submitting_;
  applyChangedOptions(confirm_, std::move(confirm));
}

QCoro::Task<void> FuturesPositionTpSlDialog::confirm() {
  if (submitting_ || !submit_) co_return;
  const auto read = [](const InputTextController* text) -> std::optional<double> {
    const double value = HomeDataListController::parseInputDouble(text->text());
    return value > 0 && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
  };
  const std::optional<double> tp = read(takeProfitText_);
  const std::optional<double> sl = read(stopLossText_);
  const LifetimeGuard guard = lifetime().guard();
  submitting_ = true;
  refreshButtons();
  auto submitting = submit_(tp, sl);
  const bool done = co_await std::move(submitting);
  if (!guard) co_return;
  submitting_ = false;
  refreshButtons();
  if (done) closeRoute(this);
}

// ---- Partial close ---------------------------------------------------------------

FuturesPartialCloseDialog::FuturesPartialCloseDialog(double quantity, std::optional<double> step, QWidget* parent)
    : KitWidget(parent), quantity_(quantity), step_(step) {
  setObjectName(QStringLiteral("futuresPartialCloseDialog"));
  text_ = new InputTextController(quantityText(quantity_ / 2, step_), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 20);
  column->setSpacing(14);
  field_ = priceField(text_, QStringLiteral("close_quantity"), QStringLiteral("please_enter_close_quantity"), this);
  field_->setObjectName(QStringLiteral("closeQuantityField"));
  column->addWidget(field_);
  slider_ = new QuantitySliderBar({.ticks = {0, 25, 50, 75, 100},
                                   .onChanged = [this](double percent) { onSlide(percent); },
                                   .onChangeStart = [this] { dragging_.set(true); },
                                   .onChangeEnd = [this] { dragging_.set(false); },
                                   .onChangeCancel = [this] { dragging_.set(false); }},
                                  this);
  slider_->setObjectName(QStringLiteral("closeQuantitySlider"));
  slider_->setFixedHeight(static_cast<int>(kSliderHeight));
  column->addWidget(slider_);
  cancel_ = new ButtonWidget(ButtonWidget::secondary(QStringLiteral("cancel_label"), [this] { finish(std::nullopt); },
                                                     {.width = kButtonWidth, .height = kButtonHeight}),
                             this);
  confirm_ = new ButtonWidget(ButtonWidget::primary(QStringLiteral("confirm_label"), {.onTap = [this] { confirm(); },
                                                                                     .width = kButtonWidth,
                                                                                     .height = kButtonHeight,
                                                                                     .defaultDialogAction = true}),
                              this);
  column->addLayout(buttonRow(cancel_, confirm_));

  // Every change of the text, the user's or the slider's, reaches the percentage.
  listener_ = connect(text_, &InputTextController::changed, this, [this] { onTextChanged(); });
  percent_.changes([this](const double&) { refreshSlider(); }, lifetime());
  dragging_.changes([this](const bool&) { refreshSlider(); }, lifetime());
  refreshSlider();
}

FuturesPartialCloseDialog::~FuturesPartialCloseDialog() { stopListening(); }

QString FuturesPartialCloseDialog::quantityText(double quantity, std::optional<double> step) {
  if (step && *step > 0) {
    futures_position_units::Units units;
    units.quantityStep = step;
    return futures_position_units::quantityInput(quantity, units);
  }
  QString text = QString::number(quantity, 'f', 8);
  if (text.contains(u'.')) {
    while (text.endsWith(u'0')) text.chop(1);
    if (text.endsWith(u'.')) text.chop(1);
  }
  return text;
}

bool FuturesPartialCloseDialog::isListening() const { return static_cast<bool>(listener_); }

QSize FuturesPartialCloseDialog::sizeHint() const { return columnSize(this, kWidth); }

void FuturesPartialCloseDialog::refreshSlider() {
  QuantitySliderBarOptions options = slider_->options();
  options.value = std::clamp(percent_.current(), 0.0, 100.0);
  options.showValueLabel = dragging_.current();
  applyChangedOptions(slider_, std::move(options));
}

void FuturesPartialCloseDialog::onTextChanged() {
  if (writingFromSlider_) return;
  const double entered = std::clamp(HomeDataListController::parseInputDouble(text_->text()), 0.0, quantity_);
  const double share = quantity_ > 0 ? entered / quantity_ * 100 : 0;
  percent_.set(std::clamp(std::isfinite(share) ? share : 0.0, 0.0, 100.0));
}

void FuturesPartialCloseDialog::onSlide(double percent) {
  percent_.set(std::clamp(std::isfinite(percent) ? percent : 0.0, 0.0, 100.0));
  writingFromSlider_ = true;
  text_->setText(quantityText(quantity_ * percent_.current() / 100, step_));  // the caret at the end
  writingFromSlider_ = false;
}

void FuturesPartialCloseDialog::confirm() {
  const double entered = HomeDataListController::parseInputDouble(text_->text());
  QString refusal;
  if (!(entered > 0) || !std::isfinite(entered)) {
    refusal = QStringLiteral("please_enter_valid_close_quantity");
  } else if (entered - quantity_ > kQuantityEpsilon) {
    refusal = QStringLiteral("close_quantity_cannot_exceed_position");
  }
  if (!refusal.isEmpty()) {
    spawn(AppAlertDialog::show(this, refusal, AppAlertType::error));
    return;
  }
  finish(entered);
}

void FuturesPartialCloseDialog::stopListening() {
  if (listener_) disconnect(listener_);
  listener_ = {};
}

void FuturesPartialCloseDialog::finish(std::optional<double> quantity) {
  DialogRoute* route = DialogRoute::of(this);
  if (!route || route->isClosing()) return;
  stopListening();
  if (quantity) {
    route->close(*quantity);
  } else {
    route->close();
  }
}

}  // namespace kw
