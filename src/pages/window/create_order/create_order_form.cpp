#include "pages/window/create_order/create_order_form.h"

#include "common/i18n/translation.h"
#include "common/utils/number_format_utils.h"
#include "foundation/number_format.h"
#include "foundation/service_registry.h"
#include "kit/widgets/buttons/app_checkbox.h"
#include "kit/widgets/buttons/app_switch_multi.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/fields/quantity_slider_bar.h"
#include "kit/widgets/fields/select_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/create_order/create_order_controller.h"
#include "pages/window/create_order/create_order_form_options.h"
#include "pages/window/create_order/widgets/futures_price_tags.h"
#include "pages/window/create_order/widgets/price_tag.h"
#include "services/settings/config_service.h"
#include "services/settings/order_config_service.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

const QString kSpot = QStringLiteral("Spot");


}  // namespace

CreateOrderForm::CreateOrderForm(CreateOrderController& controller, std::function<void()> scheduleResize,
                                 QWidget* parent)
    : KitWidget(parent), controller_(controller), scheduleResize_(std::move(scheduleResize)) {
  setObjectName(QStringLiteral("createOrderForm"));
  spot_ = controller_.type().current() == kSpot;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  outer->setSpacing(kRowGap);
  sectionColumn_ = outer;
  if (spot_) {
    buildSpotParams(outer);
  } else {
    buildFuturesParams(outer);
  }

  CreateOrderController& c = controller_;
  auto later = [this](const auto&) { scheduleRefresh(); };
  c.orderType().changes(later, lifetime_);
  c.timeInForce().changes(later, lifetime_);
  c.side().changes(later, lifetime_);
  c.quantityUnit().changes(later, lifetime_);
  c.quantityPercent().changes(later, lifetime_);
  c.quantitySliderActive().changes(later, lifetime_);
  c.triggerPriceType().changes(later, lifetime_);
  c.spotProfitUnitMode().changes(later, lifetime_);
  c.spotStopLossUnitMode().changes(later, lifetime_);
  c.tpSlEnabled().changes(later, lifetime_);
  c.currentPrice().changes(later, lifetime_);
  c.latestBuyPrice().changes(later, lifetime_);
  c.latestSellPrice().changes(later, lifetime_);
  c.availableBalance().changes(later, lifetime_);
  c.maxOpenLong().changes(later, lifetime_);
  c.maxOpenShort().changes(later, lifetime_);
  c.buyQuantity().changes(later, lifetime_);
  c.sellQuantity().changes(later, lifetime_);
  c.quantity().changes(later, lifetime_);
  c.hasQuantity().changes(later, lifetime_);
  c.submitting().changes(later, lifetime_);
  if (auto* orderConfig = tryFind<OrderConfigService>()) {
    orderConfig->accountModel().changes(later, lifetime_);
    orderConfig->lever().changes(later, lifetime_);
  }
  if (auto* config = tryFind<ConfigService>()) config->defaultDataSource().changes(later, lifetime_);
  refresh();
}

CreateOrderForm::~CreateOrderForm() {
  refreshTimer_.cancel();
  lifetime_.release();
}

bool CreateOrderForm::isSpot() const { return spot_; }

void CreateOrderForm::scheduleRefresh() {
  if (refreshTimer_.isActive()) return;
  refreshTimer_ = scheduler().singleShot(kFrameMs, [this, guard = lifetime_.guard()] {
    if (guard) refresh();
  });
}

void CreateOrderForm::refresh() {
  refreshTimer_.cancel();
  if (!rowsKey_ || !(*rowsKey_ == rowsKey())) rebuildRows();
  refreshRows();
  if (spot_) {
    refreshSpot();
  } else {
    refreshFutures();
  }
}

CreateOrderForm::RowsKey CreateOrderForm::rowsKey() const {
  CreateOrderController& c = controller_;
  return RowsKey{.spot = spot_,
                 .orderType = c.orderType().current(),
                 .tpSlInputs = spot_ ? c.shouldShowSpotTpSlInputsSection() : c.tpSlEnabled().current(),
                 .tpSlCheckbox = c.shouldShowTpSlCheckbox(),
                 .side = spot_ ? c.side().current() : 0};
}

QString CreateOrderForm::tagPriceText(const std::optional<double>& latest, double currentPrice,
                                      std::optional<int> tickDecimals) {
  std::optional<double> price = latest;
  if (!price && currentPrice > 0) price = currentPrice;
  if (!price) return QStringLiteral("--");
  if (!tickDecimals && std::isfinite(*price)) {
    // Without a tick: the price's own decimals, at least two.
    const QString own = normalizePriceText(num::formatDouble(*price));
    const qsizetype dot = own.indexOf(u'.');
    if (own.contains(u'e', Qt::CaseInsensitive) || dot < 0) return own;
    tickDecimals = int(own.size() - dot - 1);
  }
  return NumberFormatUtils::formatFigure(*price, tickDecimals);
}

QString CreateOrderForm::orderTypeDisplayText() const {
  const std::optional<QString>& current = controller_.orderType().current();
  if (current) {
    for (const Value& entry : controller_.resolveOrderTypeOptions()) {
      const Value name = entry.value(QStringLiteral("name"));
      const Value value = entry.value(QStringLiteral("value"));
      const QString shown = value.isString() ? value.stringRef() : name.stringRef();
      if (shown == *current) return kw::tr(name.isString() ? name.stringRef() : shown);
    }
    return *current;
  }
  return kw::tr(QStringLiteral("please_select"));
}

void CreateOrderForm::buildType(QVBoxLayout* column) {
  typeSelect_ = new SelectWidget({.label = QStringLiteral("trade_type"),
                                  .onChanged = [this](const Value& v) { onTypeChosen(v); },
                                  .displayBuilder = [this](const Value&) { return orderTypeDisplayText(); }});
  typeSelect_->setObjectName(QStringLiteral("orderTypeSelect"));
  column->addWidget(typeSelect_);
}

void CreateOrderForm::onTypeChosen(const Value& value) {
  if (!value.isString()) return;
  controller_.setOrderType(value.stringRef());
  if (scheduleResize_) scheduleResize_();
  scheduleRefresh();
}

void CreateOrderForm::onTpSlToggled(bool on) {
  controller_.tpSlEnabled().set(on);
  if (scheduleResize_) scheduleResize_();
  scheduleRefresh();
}

void CreateOrderForm::submitByKeyboard() {
  // One submission at a time: Enter does nothing while one runs.
  if (controller_.submitting().current()) return;
  controller_.submitCurrentOrderByKeyboard();
}

InputWidget* CreateOrderForm::makeField(InputWidgetType type, InputTextController& text, const QString& title,
                                        const QString& suffixText) {
  InputWidgetOptions options{.type = type,
                             .controller = &text,
                             .onSubmitted = [this](const QString&) { submitByKeyboard(); },
                             .textInputAction = TextInputAction::done,
                             .title = title,
                             .keyboardType = InputKeyboardType::number(true, true),
                             .suffixText = suffixText};
  if (type == InputWidgetType::suffixTextFilled) options.enableHoverHighlight = false;
  return new InputWidget(std::move(options));
}

void CreateOrderForm::rebuildRows() {
  rowsKey_ = rowsKey();
  if (rows_ != nullptr) {
    rows_->hide();
    sectionColumn_->removeWidget(rows_);
    rows_->deleteLater();  // a control of the old rows may still be in its own handler
  }
  rows_ = new QWidget();
  rows_->setObjectName(QStringLiteral("orderRows"));
  auto* column = new QVBoxLayout(rows_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kRowGap);
  const QString orderType = rowsKey_->orderType.value_or(QString());
  if (spot_) {
    buildSpotRows(column, orderType);
  } else {
    buildFuturesRows(column, orderType);
  }
  rows_->setVisible(column->count() > 0);
  // Below the type select.
  sectionColumn_->insertWidget(sectionColumn_->indexOf(typeSelect_) + 1, rows_);
  if (scheduleResize_) scheduleResize_();
}

void CreateOrderForm::buildPriceInput(QVBoxLayout* rows, const QString& title) {
  priceField_ = makeField(InputWidgetType::suffixTextFilled, controller_.priceInput(),
                          title.isEmpty() ? QStringLiteral("entrust_price") : title, controller_.suffix().current());
  priceField_->setObjectName(QStringLiteral("priceField"));
  rows->addWidget(priceField_);
}

void CreateOrderForm::buildTriggerPrice(QVBoxLayout* rows) {
  rows->addWidget(new TextWidget(
      {.text = QStringLiteral("trigger_price"), .color = KitColorRole::secondaryText, .size = 12}));
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  triggerPriceField_ = makeField(InputWidgetType::textBorder, controller_.triggerPriceInput(), {}, {});
  triggerPriceField_->setObjectName(QStringLiteral("triggerPriceField"));
  row->addWidget(triggerPriceField_, 1);
  if (controller_.isSpotStopLossOrderType()) {
    triggerSuffixText_ = new TextWidget({.text = controller_.suffix().current(), .literal = true, .size = 12});
    row->addWidget(triggerSuffixText_, 0, Qt::AlignVCenter);
  } else {
    triggerPriceTypeSelect_ = new SelectWidget(
        {.items = {{Value(QStringLiteral("latest")), QStringLiteral("latest")},
                   {Value(QStringLiteral("mark")), QStringLiteral("mark_price")}},
         .onChanged =
             [this](const Value& v) {
               if (v.isString()) controller_.setTriggerPriceType(v.stringRef());
             },
         .width = 90,
         .displayBuilder =
             [this](const Value&) {
               return controller_.triggerPriceType().current() == QStringLiteral("mark") ? QStringLiteral("mark_price")
                                                                                         : QStringLiteral("latest");
             }});
    triggerPriceTypeSelect_->setObjectName(QStringLiteral("triggerPriceTypeSelect"));
    row->addWidget(triggerPriceTypeSelect_, 0, Qt::AlignVCenter);
  }
  rows->addLayout(row);
}

void CreateOrderForm::buildQuantity(QVBoxLayout* rows, bool spot) {
  quantityLabel_ = new TextWidget({.text = spot ? controller_.spotQuantityMainLabel() : QStringLiteral("quantity"),
                                   .literal = spot,
                                   .color = KitColorRole::secondaryText,
                                   .size = 12});
  rows->addWidget(quantityLabel_);
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  quantityField_ = makeField(InputWidgetType::textBorder, controller_.quantityInput(), {}, {});
  quantityField_->setObjectName(QStringLiteral("quantityField"));
  row->addWidget(quantityField_, 1);
  quantityUnitSelect_ = new SelectWidget({.onChanged =
                                              [this](const Value& v) {
                                                if (v.isString()) controller_.setQuantityUnitMode(v.stringRef());
                                              },
                                          .width = 90});
  quantityUnitSelect_->setObjectName(QStringLiteral("quantityUnitSelect"));
  row->addWidget(quantityUnitSelect_, 0, Qt::AlignVCenter);
  rows->addLayout(row);
  quantitySlider_ = new QuantitySliderBar(
      {.ticks = {0, 25, 50, 75, 100},
       .onChanged = [this](double percent) { controller_.onQuantityPercentChanged(percent); },
       .onChangeStart = [this] { controller_.quantitySliderActive().set(true); },
       .onChangeEnd = [this] { controller_.quantitySliderActive().set(false); },
       .onChangeCancel = [this] { controller_.quantitySliderActive().set(false); }});
  quantitySlider_->setObjectName(QStringLiteral("quantitySlider"));
  quantitySlider_->setFixedHeight(kSliderHeight);
  rows->addWidget(quantitySlider_);
}

void CreateOrderForm::buildOther(QVBoxLayout* rows, bool withTimeInForce) {
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  if (controller_.shouldShowTpSlCheckbox()) {
    tpSlCheckbox_ = new AppCheckbox({.onChanged = [this](bool on) { onTpSlToggled(on); },
                                     .label = QStringLiteral("take_profit_stop_loss")});
    tpSlCheckbox_->setObjectName(QStringLiteral("tpSlCheckbox"));
    row->addWidget(tpSlCheckbox_, 0, Qt::AlignVCenter);
  }
  row->addStretch(1);
  if (withTimeInForce) {
    row->addWidget(new TextWidget(
                       {.text = QStringLiteral("effective_time"), .color = KitColorRole::secondaryText, .size = 12}),
                   0, Qt::AlignVCenter);
    timeInForceSelect_ = new SelectWidget({.onChanged =
                                               [this](const Value& v) {
                                                 if (v.isString()) controller_.timeInForce().set(v.stringRef());
                                               },
                                           .width = 70,
                                           .displayBuilder = [this](const Value&) {
                                             const std::optional<QString>& tif = controller_.timeInForce().current();
                                             if (tif && !tif->isEmpty()) return *tif;
                                             const QStringList options = controller_.resolveTimeInForceOptions();
                                             return options.isEmpty() ? QStringLiteral("—") : options.first();
                                           }});
    timeInForceSelect_->setObjectName(QStringLiteral("timeInForceSelect"));
    row->addWidget(timeInForceSelect_, 0, Qt::AlignVCenter);
  }
  rows->addLayout(row);
}

void CreateOrderForm::buildStopLoss(QVBoxLayout* rows) {
  auto* row = new QHBoxLayout();
  row->setSpacing(10);
  if (spot_) {
    buildSpotTpSlInput(row, true);
    buildSpotTpSlInput(row, false);
  } else {
    const QString quote = controller_.suffix().current();
    takeProfitField_ =
        makeField(InputWidgetType::textBorder, controller_.takeProfitInput(), QStringLiteral("take_profit"), quote);
    stopLossField_ =
        makeField(InputWidgetType::suffixTextFilled, controller_.stopLossInput(), QStringLiteral("stop_loss"), quote);
    takeProfitField_->setObjectName(QStringLiteral("takeProfitField"));
    stopLossField_->setObjectName(QStringLiteral("stopLossField"));
    row->addWidget(takeProfitField_, 1, Qt::AlignBottom);
    row->addWidget(stopLossField_, 1, Qt::AlignBottom);
  }
  rows->addLayout(row);
}

void CreateOrderForm::buildSpotTpSlInput(QHBoxLayout* row, bool takeProfit) {
  auto* column = new QVBoxLayout();
  column->setSpacing(6);
  column->addWidget(new TextWidget({.text = takeProfit ? QStringLiteral("take_profit") : QStringLiteral("stop_loss"),
                                    .color = KitColorRole::secondaryText,
                                    .size = 12}));
  auto* box = new QHBoxLayout();
  box->setSpacing(6);
  InputWidget* field = makeField(InputWidgetType::textBorder,
                                 takeProfit ? controller_.takeProfitInput() : controller_.stopLossInput(), {}, {});
  field->setObjectName(takeProfit ? QStringLiteral("takeProfitField") : QStringLiteral("stopLossField"));
  box->addWidget(field, 1);
  auto* unit = new SelectWidget({.onChanged =
                                     [this, takeProfit](const Value& v) {
                                       if (!v.isString()) return;
                                       if (takeProfit) {
                                         controller_.setSpotProfitUnitMode(v.stringRef());
                                       } else {
                                         controller_.setSpotStopLossUnitMode(v.stringRef());
                                       }
                                     },
                                 .width = 70});
  unit->setObjectName(takeProfit ? QStringLiteral("takeProfitUnitSelect") : QStringLiteral("stopLossUnitSelect"));
  box->addWidget(unit, 0, Qt::AlignVCenter);
  column->addLayout(box);
  row->addLayout(column, 1);
  if (takeProfit) {
    takeProfitField_ = field;
    takeProfitUnitSelect_ = unit;
  } else {
    stopLossField_ = field;
    stopLossUnitSelect_ = unit;
  }
}

void CreateOrderForm::refreshRows() {
  CreateOrderController& c = controller_;
  if (typeSelect_ != nullptr) {
    std::vector<AppDropdownItem> items;
    for (const Value& entry : c.resolveOrderTypeOptions()) {
      const Value name = entry.value(QStringLiteral("name"));
      const Value rawValue = entry.value(QStringLiteral("value"));
      const QString value = (rawValue.isString() ? rawValue.stringRef() : name.stringRef()).trimmed();
      if (value.isEmpty()) continue;
      items.push_back({Value(value), name.isString() ? name.stringRef() : value});
    }
    SelectWidgetOptions next = typeSelect_->options();
    next.items = std::move(items);
    next.value = c.orderType().current() ? Value(*c.orderType().current()) : Value();
    // The shown text comes from the builder; a change of it alone must reach the box.
    if (typeSelect_->displayText() != orderTypeDisplayText()) {
      typeSelect_->setOptions(next);
    } else {
      applyChangedOptions(typeSelect_, std::move(next));
    }
  }
  if (triggerPriceTypeSelect_) {
    SelectWidgetOptions next = triggerPriceTypeSelect_->options();
    next.value = Value(c.triggerPriceType().current());
    applyChangedOptions(triggerPriceTypeSelect_.data(), std::move(next));
  }
  const QString base = c.prefix().current();
  const QString quote = c.suffix().current();
  if (quantityUnitSelect_) {
    SelectWidgetOptions next = quantityUnitSelect_->options();
    next.items.clear();
    if (spot_) {
      if (!quote.isEmpty()) next.items.push_back({Value(quote)});
      if (!base.isEmpty() && base != quote) next.items.push_back({Value(base)});
    } else {
      next.items = {{Value(base)}, {Value(quote)}};
    }
    QString shown = c.quantityUnitLabel();
    if (shown.isEmpty()) shown = quote.isEmpty() ? base : quote;
    next.value = Value(shown);
    applyChangedOptions(quantityUnitSelect_.data(), std::move(next));
  }
  if (quantityLabel_ && spot_) {
    TextWidgetOptions next = quantityLabel_->options();
    next.text = c.spotQuantityMainLabel();
    applyChangedOptions(quantityLabel_.data(), std::move(next));
  }
  if (quantitySlider_) {
    QuantitySliderBarOptions next = quantitySlider_->options();
    next.value = std::clamp(c.quantityPercent().current(), 0.0, 100.0);
    next.showValueLabel = c.quantitySliderActive().current();
    applyChangedOptions(quantitySlider_.data(), std::move(next));
  }
  if (tpSlCheckbox_) {
    AppCheckboxOptions next = tpSlCheckbox_->options();
    next.value = c.tpSlEnabled().current();
    applyChangedOptions(tpSlCheckbox_.data(), std::move(next));
  }
  if (timeInForceSelect_) {
    SelectWidgetOptions next = timeInForceSelect_->options();
    next.items.clear();
    for (const QString& option : c.resolveTimeInForceOptions()) next.items.push_back({Value(option)});
    next.value = c.timeInForce().current() ? Value(*c.timeInForce().current()) : Value();
    if (timeInForceSelect_->displayText() != timeInForceSelect_->options().displayBuilder(next.value)) {
      timeInForceSelect_->setOptions(next);
    } else {
      applyChangedOptions(timeInForceSelect_.data(), std::move(next));
    }
  }
  for (const auto& [select, label] : {std::pair{takeProfitUnitSelect_.data(), c.spotProfitUnitLabel()},
                                      std::pair{stopLossUnitSelect_.data(), c.spotStopLossUnitLabel()}}) {
    if (select == nullptr) continue;
    SelectWidgetOptions next = select->options();
    next.items.clear();
    if (!quote.isEmpty()) next.items.push_back({Value(quote)});
    next.items.push_back({Value(QStringLiteral("PERCENT")), QStringLiteral("%")});
    const bool percent = CreateOrderController::isSpotTpSlPercentUnit(label) || quote.isEmpty();
    next.value = Value(percent ? QStringLiteral("PERCENT") : quote);
    const QString shown = percent ? QStringLiteral("%") : quote;
    next.displayBuilder = [shown](const Value&) { return shown; };
    if (select->displayText() != shown) {
      select->setOptions(next);
    } else {
      applyChangedOptions(select, std::move(next));
    }
  }
}

std::vector<TextWidget*> CreateOrderForm::infoValues() const { return infoValues_; }
std::vector<TextWidget*> CreateOrderForm::infoLabels() const { return infoLabels_; }

std::vector<InputWidget*> CreateOrderForm::textFields() const {
  std::vector<InputWidget*> out;
  for (InputWidget* field : {priceField_.data(), triggerPriceField_.data(), quantityField_.data(),
                             takeProfitField_.data(), stopLossField_.data()}) {
    if (field != nullptr) out.push_back(field);
  }
  return out;
}

TextWidget* CreateOrderForm::addInfoRow(QVBoxLayout* column, const QString& label, std::vector<TextWidget*>& labels,
                                        std::vector<TextWidget*>& values, bool valueRight) {
  auto* labelText = new TextWidget({.text = label, .color = KitColorRole::secondaryText, .size = 12});
  auto* valueText = new TextWidget({.text = QStringLiteral("--"),
                                    .literal = true,
                                    .color = KitColorRole::strongText,
                                    .size = 12,
                                    .maxLines = 1,
                                    .softWrap = false,
                                    .overflow = TextOverflow::ellipsis,
                                    .textAlign = valueRight ? TextAlign::right : TextAlign::start});
  labels.push_back(labelText);
  values.push_back(valueText);
  if (valueRight) {
    auto* row = new QHBoxLayout();
    row->addWidget(labelText);
    row->addWidget(valueText, 1);
    column->addLayout(row);
  } else {
    column->addWidget(labelText);
    column->addWidget(valueText);
  }
  return valueText;
}

}  // namespace kw
