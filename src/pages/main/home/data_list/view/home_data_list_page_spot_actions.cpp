#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "common/utils/general_utils.h"
#include "common/utils/value_readers.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/service_registry.h"
#include "kit/components/chart/chart_window_openers.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/dialogs/app_dialog.h"
#include "kit/widgets/dialogs/dialog_route.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/icons/icon_glyph.h"
#include "kit/widgets/kit_widget.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"
#include "pages/main/home/data_list/view/data_list_row_actions.h"
#include "pages/main/home/data_list/view/futures_position_dialogs.h"
#include "pages/main/home/data_list/view/futures_position_row_actions.h"
#include "pages/main/home/data_list/view/home_data_list_page.h"
#include "services/order/order_service.h"
#include "trading/use_cases/open_order_cancel_use_case.h"
#include "trading/presentation/order_display_support.h"
#include "trading/use_cases/spot_open_order_tp_sl_modify_use_case.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace kw {

namespace {

using futures_position_actions::liveController;
using namespace data_list_row_actions;

constexpr double kMenuIconSize = 13;
constexpr double kDialogWidth = 350;

const QString kMenuTpSl = QStringLiteral("tp_sl");
const QString kMenuCancel = QStringLiteral("cancel");
const QString kMenuChart = QStringLiteral("chart");
const QString kMenuDepth = QStringLiteral("depth");

QString text(const Value& row, const char* key) {
  const Value v = row.value(QLatin1String(key));
  return v.isNull() ? QString() : value_readers::valueText(v).trimmed();
}

// The row's trading pair: "rawSymbol", else "symbol", trimmed.
QString pairOf(const Value& row) {
  const QString raw = text(row, "rawSymbol");
  return raw.isEmpty() ? text(row, "symbol") : raw;
}

IconWidgetOptions svgIcon(const QString& path) {
  return {.type = IconWidgetType::svg, .assetPath = path, .size = kMenuIconSize};
}

// The take-profit and stop-loss dialog of a spot open order: two price
// fields (prefilled with the order's legs), Cancel and Confirm. A field
// left empty removes its leg; a field that holds no price above 0 is
// refused with an alert and the dialog stays open.
class SpotOpenOrderTpSlDialog : public KitWidget {
 public:
  static constexpr double kButtonWidth = 96;
  static constexpr double kButtonHeight = 32;

  using Submit = std::function<QCoro::Task<bool>(HomeDataListPage::SpotTpSlChange change)>;

  SpotOpenOrderTpSlDialog(const QString& takeProfitText, const QString& stopLossText, double liveTp, double liveSl,
                          Submit submit)
      : liveTp_(liveTp), liveSl_(liveSl), submit_(std::move(submit)) {
    setObjectName(QStringLiteral("spotOpenOrderTpSlDialog"));
    takeProfitText_ = new InputTextController(takeProfitText, this);
    stopLossText_ = new InputTextController(stopLossText, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(16);
    const auto field = [this](InputTextController* text, const QString& title, const QString& name) {
      auto* input = new InputWidget({.type = InputWidgetType::textBorder,
                                     .controller = text,
                                     .title = title,
                                     .keyboardType = InputKeyboardType::number(false, true)},
                                    this);
      input->setObjectName(name);
      return input;
    };
    column->addWidget(field(takeProfitText_, QStringLiteral("take_profit_price"), QStringLiteral("takeProfitField")));
    column->addWidget(field(stopLossText_, QStringLiteral("stop_loss_price"), QStringLiteral("stopLossField")));
    auto* cancel = new ButtonWidget(ButtonWidget::secondary(QStringLiteral("cancel_label"), [this] { close(); },
                                                            {.width = kButtonWidth, .height = kButtonHeight}),
                                    this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    confirm_ = new ButtonWidget(ButtonWidget::primary(QStringLiteral("confirm_label"),
                                                      {.onTap = [this] { spawn(confirm()); },
                                                       .width = kButtonWidth,
                                                       .height = kButtonHeight,
                                                       .defaultDialogAction = true}),
                                this);
    confirm_->setObjectName(QStringLiteral("confirmButton"));
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm_);
    column->addLayout(buttons);
  }

  QSize sizeHint() const override {
    const int w = static_cast<int>(kDialogWidth);
    const int height = layout()->heightForWidth(w);
    return {w, height > 0 ? height : layout()->sizeHint().height()};
  }

 private:
  struct Leg {
    std::optional<double> price;
    bool clear = false;
    bool refused = false;
  };

  static Leg read(const InputTextController* field, double live) {
    const QString typed = field->text().trimmed();
    if (typed.isEmpty()) return {.price = std::nullopt, .clear = live > 0, .refused = false};
    const double price = HomeDataListController::parseInputDouble(typed);
    if (!(price > 0) || !std::isfinite(price)) return {.price = std::nullopt, .clear = false, .refused = true};
    return {.price = price, .clear = false, .refused = false};
  }

  void close() {
    if (DialogRoute* route = DialogRoute::of(this)) route->close();
  }

  void refreshConfirm() {
    ButtonWidgetOptions options = confirm_->options();
    options.loading = submitting_;
    if (!(options == confirm_->options())) confirm_->setOptions(std::move(options));
  }

  QCoro::Task<void> confirm() {
    if (submitting_ || !submit_) co_return;
    const Leg tp = read(takeProfitText_, liveTp_);
    const Leg sl = read(stopLossText_, liveSl_);
    if (tp.refused || sl.refused) {
      const QString label = tp.refused ? QStringLiteral("take_profit") : QStringLiteral("stop_loss");
      spawn(AppAlertDialog::show(this,
                                 kw::tr(QStringLiteral("enter_price_greater_than_zero"),
                                        {{QStringLiteral("label"), kw::tr(label)}}),
                                 AppAlertType::error));
      co_return;
    }
    const LifetimeGuard guard = lifetime().guard();
    submitting_ = true;
    refreshConfirm();
    auto submitting = submit_({.tp = tp.price, .sl = sl.price, .clearTp = tp.clear, .clearSl = sl.clear});
    const bool done = co_await std::move(submitting);
    if (!guard) co_return;
    submitting_ = false;
    refreshConfirm();
    if (done) close();
  }

  double liveTp_;
  double liveSl_;
  Submit submit_;
  InputTextController* takeProfitText_ = nullptr;
  InputTextController* stopLossText_ = nullptr;
  ButtonWidget* confirm_ = nullptr;
  bool submitting_ = false;
};

QCoro::Task<bool> submitFromDialog(QPointer<HomeDataListPage> page, Value row, HomeDataListPage::SpotTpSlChange change) {
  if (!page) co_return false;
  auto submitting = page->submitSpotOpenOrderInlineModify(std::move(row), change);
  const bool done = co_await std::move(submitting);
  co_return done;
}

// Runs the chosen menu row on the row it was built for.
QCoro::Task<void> runSpotMenuItem(QPointer<HomeDataListPage> page, QString id, QPointer<QWidget> context, Value row) {
  if (!page) co_return;
  if (ContextMenuHost* host = page->contextMenuHost(); host && host->isOpen()) host->close();
  if (id == kMenuTpSl) {
    auto dialog = page->showSpotOpenOrderTpSlDialog(context.data(), std::move(row));
    co_await std::move(dialog);
  } else if (id == kMenuCancel) {
    auto cancelling = page->cancelSpotOrder(context.data(), std::move(row));
    co_await std::move(cancelling);
  } else if (id == kMenuChart) {
    page->openChartWindowByPositionRow(row);
  } else if (id == kMenuDepth) {
    page->openDepthWindowBySpotOrderRow(context.data(), row);
  }
}

}  // namespace

void HomeDataListPage::showSpotOpenOrderContextMenu(QWidget* context, const AppTableTap& tap, const Value& row) {
  if (!menuHost_ || !menuHost_->isVisible()) return;
  const QPointer<HomeDataListPage> self(this);
  const QPointer<QWidget> over(context);
  const auto item = [&](const QString& label, const QString& id, IconWidgetOptions icon) {
    return ContextMenuItem{.label = label,
                           .id = id,
                           .onTap = [self, over, id, row] { spawn(runSpotMenuItem(self, id, over, row)); },
                           .icon = std::move(icon)};
  };
  std::vector<ContextMenuItem> items;
  if (SpotOpenOrderDisplaySupport::canModifyTpSl(row)) {
    items.push_back(item(QStringLiteral("take_profit_stop_loss"), kMenuTpSl,
                         {.type = IconWidgetType::icon, .icon = IconGlyph::tune(), .size = kMenuIconSize}));
  }
  items.push_back(item(QStringLiteral("cancel_order"), kMenuCancel, svgIcon(QStringLiteral("assets/svg/close.svg"))));
  items.push_back(
      item(QStringLiteral("view_chart"), kMenuChart, svgIcon(QStringLiteral("assets/svg/chart_window.svg"))));
  items.push_back(item(QStringLiteral("trading_depth"), kMenuDepth, svgIcon(QStringLiteral("assets/svg/depth.svg"))));
  spawn(menuHost_->showAt(tap.globalPosition.toPoint(), std::move(items)));
}

void HomeDataListPage::openDepthWindowBySpotOrderRow(QWidget* context, const Value& row) {
  const QString pair = GeneralUtils::normalizeSymbolPair(Value(pairOf(row)));
  if (pair.isEmpty()) {
    spawn(AppAlertDialog::show(context, QStringLiteral("missing_symbol_cannot_view_depth"), AppAlertType::error));
    return;
  }
  ChartWindowOpenerSymbol depth{
      .symbol = pair, .marketType = HomeDataListController::kSpot, .mode = {}, .prefix = {}, .suffix = {}};
  openDepthWindow(context, std::move(depth));
}

QCoro::Task<void> HomeDataListPage::showSpotOpenOrderTpSlDialog(QWidget* context, Value row) {
  if (!SpotOpenOrderDisplaySupport::canModifyTpSl(row)) {
    auto refused =
        AppAlertDialog::show(context, SpotOpenOrderDisplaySupport::resolveTpSlUnsupportedMessage(row), AppAlertType::error);
    co_await std::move(refused);
    co_return;
  }
  const QString pair = pairOf(row);
  if (pair.isEmpty() || !(HomeDataListController::resolveSpotOpenOrderRemainingQty(row) > 0)) {
    auto refused = AppAlertDialog::show(context, QStringLiteral("missing_symbol_or_remaining_qty_cannot_modify_tpsl"),
                                        AppAlertType::error);
    co_await std::move(refused);
    co_return;
  }
  const double liveTp = asNum(row.value(QStringLiteral("takeProfitPrice")));
  const double liveSl = asNum(row.value(QStringLiteral("stopLossPrice")));
  const QPointer<HomeDataListPage> self(this);
  auto* dialog = new SpotOpenOrderTpSlDialog(
      FuturesPositionTpSlDialog::prefillText(liveTp, pair), FuturesPositionTpSlDialog::prefillText(liveSl, pair),
      liveTp, liveSl, [self, row](SpotTpSlChange change) { return submitFromDialog(self, row, change); });
  auto shown = AppDialog::show<bool>(context, dialog, QStringLiteral("take_profit_stop_loss"), kDialogWidth);
  co_await std::move(shown);
}

QCoro::Task<bool> HomeDataListPage::submitSpotOpenOrderInlineModify(Value row, SpotTpSlChange change) {
  HomeDataListController* controller = controller_;
  const QPointer<HomeDataListPage> self(this);
  SpotOpenOrderTpSlModifyPanel panel;
  panel.canModifySpotOpenOrderTpSl = [](const Value& r) { return SpotOpenOrderDisplaySupport::canModifyTpSl(r); };
  panel.resolveTpSlUnsupportedMessage = [](const Value& r) {
    return SpotOpenOrderDisplaySupport::resolveTpSlUnsupportedMessage(r);
  };
  panel.resolveExplicitTriggerPrice = [](const Value& r) {
    return SpotOpenOrderDisplaySupport::resolveExplicitTriggerPrice(r);
  };
  panel.resolveSpotOrderAccountByKey = HomeDataListController::resolveSpotOrderAccountByKey;
  panel.resolveSpotOpenOrderRemainingQty = HomeDataListController::resolveSpotOpenOrderRemainingQty;
  panel.resolveSpotOpenOrderTypeKindForModify = SpotOpenOrderTpSlModifyPanel::defaultOrderTypeKindForModify;
  // The controller files the values under the display row's source row.
  panel.setPendingSpotOpenOrderTpSl = [controller](const Value& r, PendingSpotTpSl prices) {
    if (HomeDataListController* live = liveController(controller)) {
      live->setPendingSpotOpenOrderTpSl(r, prices.takeProfit, prices.stopLoss);
    }
  };
  panel.clearPendingSpotOpenOrderTpSl = [controller](const Value& r, PendingSpotTpSlClear clear) {
    if (HomeDataListController* live = liveController(controller)) {
      live->clearPendingSpotOpenOrderTpSl(r, clear.takeProfit, clear.stopLoss);
    }
  };
  panel.showTpSlModifyErrorDialog = [self](const QString& message) {
    if (self) self->showTpSlModifyErrorDialog(message);
  };
  bool done = false;
  try {
    auto modifying = SpotOpenOrderTpSlModifyUseCase::execute(
        {.row = std::move(row), .tp = change.tp, .sl = change.sl, .clearTp = change.clearTp, .clearSl = change.clearSl},
        std::move(panel));
    done = co_await std::move(modifying);
  } catch (...) {
    debugPrint(QStringLiteral("positions panel: spot take-profit / stop-loss change failed: ") +
               describeException(std::current_exception()));
    if (self) self->showTpSlModifyErrorDialog(kw::tr(QStringLiteral("please_retry_later")));
    done = false;
  }
  co_return done;
}

QCoro::Task<void> HomeDataListPage::cancelSpotOrder(QWidget* context, Value row) {
  auto cancelling = cancelOpenOrder(context, controller_, std::move(row), OpenOrderCancelKind::spot);
  co_await std::move(cancelling);
}

}  // namespace kw
