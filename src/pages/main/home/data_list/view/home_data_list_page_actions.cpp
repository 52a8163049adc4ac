#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "common/utils/general_utils.h"
#include "common/utils/trade_platform.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/service_registry.h"
#include "kit/components/chart/chart_window_openers.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"
#include "pages/main/home/data_list/view/data_list_row_actions.h"
#include "pages/main/home/data_list/view/futures_position_row_actions.h"
#include "pages/main/home/data_list/view/futures_position_units.h"
#include "pages/main/home/data_list/view/home_data_list_page.h"
#include "pages/window/shortcuts/futures_position_shortcut_bridge.h"
#include "services/order/order_service.h"
#include "services/platform/trade_platform_service.h"
#include "trading/use_cases/futures_position_close_use_case.h"
#include "trading/presentation/home_presentation_bridge_service.h"
#include "trading/use_cases/open_order_cancel_use_case.h"

#include <cmath>
#include <exception>

namespace kw {

namespace futures_position_actions {

namespace {

QString upperText(const Value& row, const QString& name) { return row.get(name).toString().trimmed().toUpper(); }

}  // namespace

QString resolveDepthMode(const Value& row) {
  QString mode = upperText(row, QStringLiteral("mode"));
  if (mode.isEmpty()) mode = upperText(row, QStringLiteral("productType"));
  if (mode.contains(u"USDT") || mode.contains(u"USDC")) return QStringLiteral("USDT");
  if (mode.contains(u"COIN") || mode.contains(u"INVERSE")) return QStringLiteral("COIN");
  const QString symbol = upperText(row, QStringLiteral("symbol"));
  return symbol.contains(u"USDT") || symbol.contains(u"USDC") ? QStringLiteral("USDT") : QStringLiteral("COIN");
}

QString positionSideLabelKey(const Value& row) {
  const QString longKey = QStringLiteral("long_position_label");
  const QString shortKey = QStringLiteral("short_position_label");
  const QString positionSide = upperText(row, QStringLiteral("positionSide"));
  if (positionSide == u"LONG") return longKey;
  if (positionSide == u"SHORT") return shortKey;
  const QString side = upperText(row, QStringLiteral("side"));
  if (side == u"BUY" || side == u"LONG") return longKey;
  if (side == u"SELL" || side == u"SHORT") return shortKey;
  return HomeDataListController::asNum(row.get(QStringLiteral("qty"))) < 0 ? shortKey : longKey;
}

}  // namespace futures_position_actions

namespace {

namespace actions = futures_position_actions;

constexpr double kCloseAllIconSize = 14;
constexpr double kMenuIconSize = 13;

using futures_position_actions::liveController;
using namespace data_list_row_actions;

IconWidgetOptions menuIcon(const QString& path, double size) {
  return {.type = IconWidgetType::svg, .assetPath = path, .size = size};
}

// Runs one of the five position commands on the row it was bound to.
QCoro::Task<void> runPositionCommand(QPointer<HomeDataListPage> page, QString id, QPointer<QWidget> context,
                                     Value row) {
  if (!page) co_return;
  if (ContextMenuHost* host = page->positionContextMenuHost(); host && host->isOpen()) host->close();
  if (id == actions::kCloseAll) {
    auto closing = page->confirmFuturesPositionCloseAll(context.data(), std::move(row));
    co_await std::move(closing);
  } else if (id == actions::kPartialClose) {
    auto dialog = page->showFuturesPartialCloseDialog(context.data(), std::move(row));
    co_await std::move(dialog);
  } else if (id == actions::kTpSl) {
    auto dialog = page->showPositionTpSlDialog(context.data(), std::move(row));
    co_await std::move(dialog);
  } else if (id == actions::kDepthOpen) {
    page->openDepthWindowByPositionRow(context.data(), row);
  } else if (id == actions::kChartView) {
    page->openChartWindowByPositionRow(row);
  }
}

}  // namespace

void HomeDataListPage::showFuturesPositionContextMenu(QWidget* context, const AppTableTap& tap, const Value& row) {
  setFuturesPositionShortcutTarget(context, row);
  // A host that is not on screen opens nothing; the commands stay bound.
  if (!positionMenuHost_ || !positionMenuHost_->isVisible()) return;
  const QPointer<HomeDataListPage> self(this);
  const QPointer<QWidget> over(context);
  const auto item = [&](const QString& label, const QString& command, const QString& icon, double size) {
    return ContextMenuItem{.label = label,
                           .id = command,
                           .onTap = [self, over, command, row] { spawn(runPositionCommand(self, command, over, row)); },
                           .icon = menuIcon(icon, size),
                           .shortcut = futuresPositionShortcutLabel(command).value_or(QString())};
  };
  std::vector<ContextMenuItem> items{
      item(QStringLiteral("close_all_positions"), actions::kCloseAll, QStringLiteral("assets/svg/close-all.svg"),
           kCloseAllIconSize),
      item(QStringLiteral("partial_close"), actions::kPartialClose, QStringLiteral("assets/svg/partial-close.svg"),
           kMenuIconSize),
      item(QStringLiteral("take_profit_stop_loss"), actions::kTpSl, QStringLiteral("assets/svg/take_profit_stop.svg"),
           kMenuIconSize),
      item(QStringLiteral("trading_depth"), actions::kDepthOpen, QStringLiteral("assets/svg/depth.svg"), kMenuIconSize),
      item(QStringLiteral("view_chart"), actions::kChartView, QStringLiteral("assets/svg/chart_window.svg"),
           kMenuIconSize),
  };
  spawn(positionMenuHost_->showAt(tap.globalPosition.toPoint(), std::move(items)));
}

void HomeDataListPage::setFuturesPositionShortcutTarget(QWidget* context, const Value& row) {
  const QPointer<HomeDataListPage> self(this);
  const QPointer<QWidget> over(context);
  FuturesPositionShortcutBridge::Handlers handlers;
  for (const QString& command :
       {actions::kCloseAll, actions::kPartialClose, actions::kTpSl, actions::kDepthOpen, actions::kChartView}) {
    handlers.insert(command, [self, over, command, row] { return runPositionCommand(self, command, over, row); });
  }
  FuturesPositionShortcutBridge::setHandlers(std::move(handlers));
}

void HomeDataListPage::openChartWindowByPositionRow(const Value& row) {
  QObject* navigation = ServiceRegistry::instance().navigatorContext();
  const QString symbol = row.get(QStringLiteral("symbol")).toString().trimmed().toUpper();
  if (symbol.isEmpty()) {
    spawn(AppAlertDialog::show(navigation, QStringLiteral("missing_symbol_cannot_view_chart"), AppAlertType::error));
    return;
  }
  auto* bridge = tryFind<HomePresentationBridgeService>();
  if (!bridge || !bridge->hasChartPresentation()) {
    spawn(AppAlertDialog::show(navigation, QStringLiteral("chart_module_not_initialized"), AppAlertType::error));
    return;
  }
  const HomeDataListController::SymbolParts parts = HomeDataListController::resolveSymbolPrefixSuffix(symbol);
  HomeChartOpenRequest request;
  request.symbol = symbol;
  request.prefix = parts.prefix;
  request.suffix = parts.suffix;
  request.type = controller_->configuredMarketMode();
  if (request.type == HomeDataListController::kFutures) {
    try {
      request.tag = Value(TradePlatform::getTradePlatformService().getContractTagText(symbol));
    } catch (const std::exception&) {
      // No exchange service: the chart opens without its contract label.
    }
  }
  const QString mode = row.get(QStringLiteral("mode")).toString().trimmed();
  if (!mode.isEmpty()) request.mode = mode;
  request.interval = QStringLiteral("15m");
  bridge->openChartWindow(request);
}

void HomeDataListPage::openDepthWindowByPositionRow(QWidget* context, const Value& row) {
  const QString symbol = GeneralUtils::normalizeSymbolPair(Value(row.get(QStringLiteral("symbol")).toString().trimmed()));
  if (symbol.isEmpty()) {
    spawn(AppAlertDialog::show(context, QStringLiteral("missing_symbol_cannot_view_depth"), AppAlertType::error));
    return;
  }
  ChartWindowOpenerSymbol depth{.symbol = symbol,
                                .marketType = HomeDataListController::kFutures,
                                .mode = actions::resolveDepthMode(row),
                                .prefix = {},
                                .suffix = {}};
  openDepthWindow(context, std::move(depth));
}

QCoro::Task<void> HomeDataListPage::cancelFuturesOrder(QWidget* context, Value row) {
  auto cancelling = cancelOpenOrder(context, controller_, std::move(row), OpenOrderCancelKind::futures);
  co_await std::move(cancelling);
}

QCoro::Task<void> HomeDataListPage::closeFuturesPosition(QWidget* context, Value row, bool fullClose,
                                                         std::optional<double> quantityOverride,
                                                         bool fromPartialAction) {
  auto* orders = tryFind<OrderService>();
  if (!orders) co_return;
  const QPointer<QWidget> over(context);
  HomeDataListController* controller = controller_;
  FuturesPositionClosePanel panel;
  panel.isClosing = [controller](const Value& r) {
    HomeDataListController* live = liveController(controller);
    return live && live->isFuturesPositionClosing(r);
  };
  panel.setClosing = [controller](const Value& r, bool closing, bool partial) {
    if (HomeDataListController* live = liveController(controller)) live->setFuturesPositionClosing(r, closing, partial);
  };
  panel.onFailure = errorAlertIn(context);
  FuturesPositionCloseUseCase useCase(*orders);
  const QString title =
      fullClose ? QStringLiteral("close_position_failed") : QStringLiteral("partial_close_position_failed");
  try {
    auto closing = useCase.execute({.row = std::move(row),
                                    .closeAll = fullClose,
                                    .quantityOverride = quantityOverride,
                                    .fromPartialAction = fromPartialAction},
                                   std::move(panel));
    co_await std::move(closing);
  } catch (...) {
    reportRaised(over, QStringLiteral("close"), title, std::current_exception());
  }
}

QCoro::Task<void> HomeDataListPage::confirmFuturesPositionCloseAll(QWidget* context, Value row) {
  const LifetimeGuard guard = lifetime_.guard();
  const QPointer<QWidget> over(context);
  const QString symbol = row.get(QStringLiteral("symbol")).toString().trimmed().toUpper();
  const double size = std::fabs(asNum(row.get(QStringLiteral("qty"))));
  const QString sizeText = futures_position_units::quantityText(size, futures_position_units::resolve(row));
  const QString message = kw::tr(QStringLiteral("confirm_close_all_position_message"),
                             {{QStringLiteral("symbol"), symbol.isEmpty() ? QStringLiteral("--") : symbol},
                              {QStringLiteral("side"), kw::tr(actions::positionSideLabelKey(row))},
                              {QStringLiteral("size"), sizeText}});
  auto asking = AppAlertDialog::show(context, message, AppAlertType::caution,
                                     {.title = QStringLiteral("close_all_positions")});
  const std::optional<bool> answer = co_await std::move(asking);
  if (!guard || !answer.value_or(false)) co_return;
  // What was confirmed must still stand: the same position, the same size.
  const std::optional<Value> current = controller_->futuresPositions().resolveUnchangedFuturesPosition(row);
  if (!current) {
    auto refused = showErrorIn(over, QStringLiteral("close_position_failed"),
                               kw::tr(QStringLiteral("position_changed_cannot_close")));
    co_await std::move(refused);
    co_return;
  }
  auto closing = closeFuturesPosition(over.data(), *current, true);
  co_await std::move(closing);
}

void HomeDataListPage::showTpSlModifyErrorDialog(const QString& message) {
  QObject* navigation = ServiceRegistry::instance().navigatorContext();
  if (!navigation) return;
  spawn(AppAlertDialog::show(navigation, message, AppAlertType::error, {.title = kw::tr(QStringLiteral("modify_failed"))}));
}

}  // namespace kw
