// The futures section of the order form.
#include "pages/window/create_order/create_order_form.h"

#include "common/i18n/translation.h"
#include "foundation/async.h"
#include "foundation/service_registry.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/create_order/create_order_controller.h"
#include "pages/window/create_order/create_order_form_options.h"
#include "pages/window/create_order/create_order_form_lever_dialog.h"
#include "pages/window/create_order/create_order_form_mode_dialog.h"
#include "pages/window/create_order/widgets/futures_price_tags.h"
#include "services/settings/order_config_service.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kw {

namespace {

// One box of the margin mode and lever row: its text centred on a dark ground.
ButtonWidget* modeBox(TextWidget*& text, std::function<void()> onTap) {
  text = new TextWidget({.text = QStringLiteral("--"),
                         .literal = true,
                         .color = KitColorRole::strongText,
                         .size = 13,
                         .maxLines = 1,
                         .softWrap = false,
                         .textAlign = TextAlign::center});
  return new ButtonWidget({.type = ButtonWidgetType::child,
                           .onTap = std::move(onTap),
                           .child = text,
                           .height = CreateOrderForm::kModeRowHeight,
                           .fullWidth = true,
                           .backgroundColor = KitColorRole::inputFill,
                           .padding = QMarginsF(8, 0, 8, 0)});
}

}  // namespace

void CreateOrderForm::buildFuturesParams(QVBoxLayout* column) {
  buildPositionMode(column);
  buildType(column);
  buildFuturesButton(column);
  buildFuturesPrice(column);
}

void CreateOrderForm::buildPositionMode(QVBoxLayout* column) {
  auto* row = new QHBoxLayout();
  row->setSpacing(kRowGap);
  marginModeBox_ = modeBox(marginModeText_, [this] { spawn(showAccountModeDialog()); });
  leverBox_ = modeBox(leverText_, [this] { spawn(showLeverageDialog()); });
  marginModeBox_->setObjectName(QStringLiteral("marginModeBox"));
  leverBox_->setObjectName(QStringLiteral("leverBox"));
  marginModeBox_->setCursor(Qt::PointingHandCursor);
  leverBox_->setCursor(Qt::PointingHandCursor);
  row->addWidget(marginModeBox_, 1);
  row->addWidget(leverBox_, 1);
  column->addLayout(row);
}

void CreateOrderForm::buildFuturesRows(QVBoxLayout* rows, const QString& orderType) {
  const OrderTypeRows kind = OrderTypeRows::of(orderType);
  if (!kind.known()) return;
  if (kind.hasTrigger()) buildTriggerPrice(rows);
  if (kind.hasPrice()) buildPriceInput(rows, QStringLiteral("entrust_price"));
  buildQuantity(rows, false);
  buildOther(rows, kind.hasPrice());
  if (controller_.tpSlEnabled().current()) buildStopLoss(rows);
}

void CreateOrderForm::buildFuturesButton(QVBoxLayout* column) {
  futuresTags_ = new FuturesPriceTags({.onPress = [this](int direction) {
    CreateOrderController& c = controller_;
    if (c.submitting().current()) return;
    c.rememberFuturesSubmitDirection(direction);
    spawn(c.submitFuturesOrder(direction));
  }});
  futuresTags_->setObjectName(QStringLiteral("futuresTags"));
  column->addWidget(futuresTags_);
}

void CreateOrderForm::buildFuturesPrice(QVBoxLayout* column) {
  auto* row = new QHBoxLayout();
  row->setSpacing(kRowGap);
  auto* left = new QVBoxLayout();
  auto* right = new QVBoxLayout();
  left->setSpacing(4);
  right->setSpacing(4);
  addInfoRow(left, QStringLiteral("can_open_long"), infoLabels_, infoValues_, false);
  addInfoRow(left, QStringLiteral("buy"), infoLabels_, infoValues_, false);
  addInfoRow(right, QStringLiteral("can_open_short"), infoLabels_, infoValues_, false);
  addInfoRow(right, QStringLiteral("sell"), infoLabels_, infoValues_, false);
  row->addLayout(left, 1);
  row->addLayout(right, 1);
  column->addLayout(row);
}

QCoro::Task<void> CreateOrderForm::showLeverageDialog() {
  auto showTask = CreateOrderLeverDialog::show(controller_, this);
  co_await std::move(showTask);
}

QCoro::Task<void> CreateOrderForm::showAccountModeDialog() {
  QWidget* context = controller_.windowContext() ? controller_.windowContext() : this;
  auto showTask = CreateOrderMarginModeDialog::show(context);
  co_await std::move(showTask);
}

void CreateOrderForm::refreshFutures() {
  CreateOrderController& c = controller_;
  auto* orderConfig = tryFind<OrderConfigService>();
  const qint64 marginMode = orderConfig ? orderConfig->accountModel().current() : 0;
  const qint64 lever = orderConfig ? orderConfig->lever().current() : 10;
  TextWidgetOptions mode = marginModeText_->options();
  mode.text = kw::tr(marginMode == 1 ? QStringLiteral("isolated_margin") : QStringLiteral("cross_margin"));
  applyChangedOptions(marginModeText_, std::move(mode));
  TextWidgetOptions leverText = leverText_->options();
  leverText.text = QString::number(lever) + u'x';
  applyChangedOptions(leverText_, std::move(leverText));

  FuturesPriceTagsOptions tags = futuresTags_->options();
  const SymbolPrecision precision = c.resolveSymbolPrecision();
  tags.buyPrice = tagPriceText(c.latestBuyPrice().current(), c.currentPrice().current(), precision.price);
  tags.sellPrice = tagPriceText(c.latestSellPrice().current(), c.currentPrice().current(), precision.price);
  tags.enabled = !c.submitting().current();
  applyChangedOptions(futuresTags_, std::move(tags));

  const QString unit = c.quantityUnitLabel();
  const bool baseUnit = !unit.trimmed().isEmpty() && unit.trimmed().compare(c.prefix().current().trimmed(), Qt::CaseInsensitive) == 0;
  const std::optional<double> shown[] = {c.toDisplayOpenQuantity(c.maxOpenLong().current()), c.buyQuantity().current(),
                                         c.toDisplayOpenQuantity(c.maxOpenShort().current()),
                                         c.sellQuantity().current()};
  for (size_t i = 0; i < infoValues_.size() && i < std::size(shown); ++i) {
    TextWidgetOptions next = infoValues_[i]->options();
    // Quantities in the base asset at the lot step; in the quote asset as amounts.
    next.text = CreateOrderController::formatValueWithUnit(shown[i], unit, baseUnit ? precision.size : std::nullopt);
    applyChangedOptions(infoValues_[i], std::move(next));
  }
}

}  // namespace kw
