// The spot section of the order form.
#include "pages/window/create_order/create_order_form.h"

#include "common/i18n/translation.h"
#include "foundation/async.h"
#include "kit/widgets/buttons/app_switch_multi.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/create_order/create_order_controller.h"
#include "pages/window/create_order/create_order_form_options.h"
#include "pages/window/create_order/widgets/futures_price_tags.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kw {

void CreateOrderForm::buildSpotParams(QVBoxLayout* column) {
  buildSpotTabs(column);
  buildType(column);
  buildBottomButton(column);
  buildSpotBalance(column);
}

void CreateOrderForm::buildSpotTabs(QVBoxLayout* column) {
  spotTabs_ = new AppSwitchMulti({.items = {QStringLiteral("buy"), QStringLiteral("sell")},
                                  .onChanged = [this](int index) { controller_.side().set(index); }});
  spotTabs_->setObjectName(QStringLiteral("spotTabs"));
  column->addWidget(spotTabs_);
}

void CreateOrderForm::buildSpotRows(QVBoxLayout* rows, const QString& orderType) {
  const OrderTypeRows kind = OrderTypeRows::of(orderType);
  if (!kind.known()) return;
  if (kind.hasTrigger()) buildTriggerPrice(rows);
  if (kind.market) buildSpotPrice(rows);
  // A limit order's price is the order price: it has no trigger.
  if (kind.hasPrice()) buildPriceInput(rows, QStringLiteral("entrust_price"));
  buildQuantity(rows, true);
  buildOther(rows, false);
  if (controller_.shouldShowSpotTpSlInputsSection()) buildStopLoss(rows);
}

void CreateOrderForm::buildSpotPrice(QVBoxLayout* rows) {
  marketPriceField_ = new InputWidget({.type = InputWidgetType::textBorder,
                                       .hintText = QStringLiteral("market_order_execution"),
                                       .title = QStringLiteral("price"),
                                       .readOnly = true});
  marketPriceField_->setObjectName(QStringLiteral("marketPriceField"));
  rows->addWidget(marketPriceField_);
}

void CreateOrderForm::buildBottomButton(QVBoxLayout* column) {
  spotOrderButton_ = new ButtonWidget(ButtonWidget::custom(QString(), FuturesPriceTags::kBuyGradient, {}));
  spotOrderButton_->setObjectName(QStringLiteral("spotOrderButton"));
  column->addWidget(spotOrderButton_);
}

void CreateOrderForm::buildSpotBalance(QVBoxLayout* column) {
  auto* box = new QVBoxLayout();
  box->setSpacing(6);
  addInfoRow(box, QStringLiteral("available"), infoLabels_, infoValues_, true);
  addInfoRow(box, QStringLiteral("can_buy"), infoLabels_, infoValues_, true);
  addInfoRow(box, QStringLiteral("estimated_fee_rate"), infoLabels_, infoValues_, true);
  column->addLayout(box);
}

void CreateOrderForm::refreshSpot() {
  CreateOrderController& c = controller_;
  const int side = c.side().current() == 1 ? 1 : 0;
  AppSwitchMultiOptions tabs = spotTabs_->options();
  tabs.selectedIndex = side;
  applyChangedOptions(spotTabs_, std::move(tabs));

  const bool submitting = c.submitting().current();
  // A press is always answered: the submission says why it cannot go.
  const bool canSubmit = !submitting;
  ButtonWidgetOptions button = ButtonWidget::custom(
      kw::tr(side == 1 ? QStringLiteral("sell") : QStringLiteral("buy")) + u' ' + c.prefix().current(),
      side == 1 ? FuturesPriceTags::kSellGradient : FuturesPriceTags::kBuyGradient,
      canSubmit ? KitAction<>([this, side] {
        CreateOrderController& controller = controller_;
        if (controller.submitting().current()) return;
        spawn(controller.submitSpotOrder(side));
      })
                : KitAction<>());
  button.isEnabled = !submitting;
  applyChangedOptions(spotOrderButton_, std::move(button));

  if (infoLabels_.size() >= 3) {
    TextWidgetOptions canLabel = infoLabels_[1]->options();
    canLabel.text = side == 1 ? QStringLiteral("can_sell") : QStringLiteral("can_buy");
    applyChangedOptions(infoLabels_[1], std::move(canLabel));
    TextWidgetOptions feeLabel = infoLabels_[2]->options();
    feeLabel.text = kw::tr(QStringLiteral("estimated_fee_rate")).replace(QStringLiteral("@rate"), c.spotEstimatedFeeRateLabel());
    feeLabel.literal = true;
    applyChangedOptions(infoLabels_[2], std::move(feeLabel));
  }
  // What can be traded in the base asset shows at the lot step.
  const QString tradableAsset = c.resolveSpotTradableDisplayAsset();
  const bool baseUnit = !tradableAsset.trimmed().isEmpty() &&
                        tradableAsset.trimmed().compare(c.prefix().current().trimmed(), Qt::CaseInsensitive) == 0;
  const QString values[] = {
      CreateOrderController::formatBalanceWithUnit(c.availableBalance().current(), c.resolvePreferredBalanceAsset(),
                                                   c.prefix().current(), c.resolveSymbolPrecision()),
      CreateOrderController::formatValueWithUnit(c.resolveSpotTradableDisplayQuantity(), tradableAsset,
                                                 baseUnit ? c.resolveSymbolPrecision().size : std::nullopt),
      CreateOrderController::formatValueWithUnit(c.resolveSpotEstimatedFee(), c.suffix().current())};
  for (size_t i = 0; i < infoValues_.size() && i < std::size(values); ++i) {
    TextWidgetOptions next = infoValues_[i]->options();
    next.text = values[i];
    applyChangedOptions(infoValues_[i], std::move(next));
  }
}

}  // namespace kw
