#include "common/utils/general_utils.h"
#include "common/utils/number_format_utils.h"
#include "common/values/app_constants.h"
#include "foundation/async.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/kit_scroll_bar.h"
#include "kit/widgets/loaders/loading_spinner.h"
#include "kit/widgets/text_widget.h"
#include "pages/main/home/data_list/controller/data_list_figures.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"
#include "pages/main/home/data_list/view/futures_position_list_view.h"
#include "pages/main/home/data_list/view/futures_position_row_actions.h"
#include "pages/main/home/data_list/view/futures_position_units.h"
#include "pages/main/home/data_list/view/home_data_list_page.h"
#include "pages/main/home/data_list/widgets/futures_position_cells.h"
#include "pages/main/home/data_list/widgets/inline_tp_sl_cell.h"
#include "trading/trade_lines/trading_snapshot_bridge_service.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace kw {

namespace {

const KitColor kGreen = KitColorRole::rise;
const KitColor kRed = KitColorRole::fall;
const KitColor kBlue = KitColorRole::buySide;
const KitColor kGrey = KitColorRole::secondaryText;
constexpr KitColorRole kWhite = KitColorRole::strongText;

const QString kFutures = QStringLiteral("Futures");

double num(const Value& row, const QString& key) { return HomeDataListController::asNum(row.get(key)); }

QString text(const Value& row, const QString& key) { return row.get(key).toString(); }

QString percent(double value) {
  return GeneralUtils::formatDecimalText(Value(value), 2, true, true) + QLatin1Char('%');
}

// A price of the row at its symbol's tick.
QString priceText(double value, const Value& row) { return data_list_figures::price(value, row, true); }

// An amount of the position's quote asset (its size in value, margin, PnL).
QString amountText(double value, const QString& quote) { return NumberFormatUtils::formatAmount(value, quote); }

QCoro::Task<bool> submitTpSl(std::function<QCoro::Task<bool>(Value, HomeDataListPage::PositionTpSlChange)> submit,
                             Value row, HomeDataListPage::PositionTpSlChange change) {
  if (!submit) co_return false;
  auto task = submit(std::move(row), change);
  co_return co_await task;
}

AppTableColumn column(const char* title, const char* key, double width, AppTableCellBuilder builder,
                      AppTableCellUpdater updater, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
  const double spacing = FuturesPositionListView::kCellSpacing;
  return {.title = QString::fromUtf8(title),
          .key = QString::fromUtf8(key),
          .width = width,
          .minWidth = FuturesPositionListView::kColumnMinWidth,
          .alignment = alignment,
          .headerAlignment = alignment,
          .padding = QMarginsF(spacing, 0, spacing, 0),
          .cellBuilder = std::move(builder),
          .cellUpdater = std::move(updater),
          .sortable = false};
}

// An updater for a cell drawn from the given keys of the row alone: it
// stands while they hold the same values.
AppTableCellUpdater keepWhileSame(std::vector<QString> keys) {
  return [keys = std::move(keys)](QWidget*, const Value& previous, const Value& row, const Value&) {
    return std::all_of(keys.begin(), keys.end(),
                       [&](const QString& key) { return previous.get(key) == row.get(key); });
  };
}

// A column of one line of text worked out from the row.
AppTableColumn lineColumn(const char* title, const char* key, double width,
                          std::function<FuturesPositionTextCell::Line(const Value& row, const Value& value)> line) {
  return column(
      title, key, width, [line](QWidget*, const Value& row, const Value& value) {
        return new FuturesPositionTextCell({line(row, value)});
      },
      [line](QWidget* cell, const Value&, const Value& row, const Value& value) {
        auto* text = qobject_cast<FuturesPositionTextCell*>(cell);
        if (text) text->setLines({line(row, value)});
        return text != nullptr;
      });
}

// A price of the row, written for its symbol; "--" while the exchange has
// not told it (a row made just after an order, or an answer without it).
AppTableColumn priceColumn(const char* title, const char* key) {
  return lineColumn(title, key, 100, [](const Value& row, const Value& value) {
    const double price = HomeDataListController::asNum(value);
    return FuturesPositionTextCell::Line{price != 0 ? priceText(price, row) : QStringLiteral("--"), kWhite};
  });
}

}  // namespace

// ---- Actions ------------------------------------------------------------------------

FuturesPositionListActions FuturesPositionListActions::ofPage(HomeDataListPage& page) {
  FuturesPositionListActions a;
  a.showContextMenu = [&page](QWidget* context, const AppTableTap& tap, const Value& row) {
    page.showFuturesPositionContextMenu(context, tap, row);
  };
  a.partialClose = [&page](QWidget* context, const Value& row) {
    spawn(page.showFuturesPartialCloseDialog(context, row));
  };
  a.closeAll = [&page](QWidget* context, const Value& row) {
    spawn(page.confirmFuturesPositionCloseAll(context, row));
  };
  a.submitTpSl = [&page](Value row, HomeDataListPage::PositionTpSlChange change) {
    return page.submitPositionTpSlChange(std::move(row), change);
  };
  a.showError = [&page](const QString& message) { page.showTpSlModifyErrorDialog(message); };
  return a;
}

// ---- Summary bar ------------------------------------------------------------------

QString FuturesPositionSummaryBar::balanceText(const std::vector<FuturesPositionBalance>& entries, double balance,
                                               const QString& assetLabel) {
  const auto withAsset = [](double amount, const QString& asset) {
    const QString shown = asset.trimmed().toUpper();
    const QString figure = NumberFormatUtils::formatAmount(amount, shown);
    return shown.isEmpty() ? figure : figure + QLatin1Char(' ') + shown;
  };
  if (entries.empty()) return withAsset(balance, assetLabel);
  QStringList parts;
  for (const FuturesPositionBalance& entry : entries) parts << withAsset(entry.amount, entry.asset);
  return parts.join(QStringLiteral(" / "));
}

KitColor FuturesPositionSummaryBar::pnlColor(double pnl) {
  if (pnl > 0) return kGreen;
  if (pnl < 0) return kRed;
  return kWhite;
}

FuturesPositionSummaryBar::FuturesPositionSummaryBar(std::vector<Item> items, QWidget* parent)
    : QWidget(parent), items_(std::move(items)) {
  setFixedHeight(kHeight);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setWidgetResizable(true);
  scroll_->viewport()->installEventFilter(this);
  auto* row = new QWidget();
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(static_cast<int>(FuturesPositionListView::kCellSpacing), 0, 0, 0);
  layout->setSpacing(0);
  for (size_t i = 0; i < items_.size(); ++i) {
    if (i > 0) layout->addSpacing(kItemGap);
    layout->addWidget(
        new TextWidget({.text = items_[i].labelKey, .color = kGrey, .size = 12, .maxLines = 1, .softWrap = false}), 0,
        Qt::AlignVCenter);
    layout->addSpacing(kLabelGap);
    auto* value = new TextWidget({.text = items_[i].value,
                                  .literal = true,
                                  .color = items_[i].color,
                                  .size = 12,
                                  .weight = 600,
                                  .maxLines = 1,
                                  .softWrap = false});
    value->setMinimumWidth(kValueMinWidth);
    values_.push_back(value);
    layout->addWidget(value, 0, Qt::AlignVCenter);
  }
  layout->addStretch(1);
  // Its texts paint themselves: transparent without a style sheet.
  setKitTransparentContent(scroll_, row);
  outer->addWidget(scroll_);
}

TextWidget* FuturesPositionSummaryBar::valueWidget(int index) const {
  return index >= 0 && index < static_cast<int>(values_.size()) ? values_[static_cast<size_t>(index)] : nullptr;
}

// An upright wheel moves the bar sideways: it has no other way to scroll.
bool FuturesPositionSummaryBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
    const auto* wheel = static_cast<QWheelEvent*>(event);
    const QPoint delta = wheel->angleDelta();
    QScrollBar* bar = scroll_->horizontalScrollBar();
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    bar->setValue(bar->value() - step / 2);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

QWidget* HomeDataListPage::buildFuturesPositionSummaryBar(const QString& assetLabel, double balance,
                                                          double unrealizedPnl, double totalMargin,
                                                          double totalPositionSize) const {
  return new FuturesPositionSummaryBar(FuturesPositionSummaryBar::itemsFor(
      controller_->resolveCurrentLoginAccountBalanceInfos(), assetLabel, balance, unrealizedPnl, totalMargin,
      totalPositionSize));
}

std::vector<FuturesPositionSummaryBar::Item> FuturesPositionSummaryBar::itemsFor(
    const std::vector<FuturesPositionBalance>& entries, const QString& assetLabel, double balance,
    double unrealizedPnl, double totalMargin, double totalPositionSize, const QString& sizeUnit) {
  // Without a balance asset the positions' margin and PnL are in the asset
  // their sizes share (USDT for USDT-margined rows).
  const QString money = assetLabel.isEmpty() ? sizeUnit : assetLabel;
  return {{QStringLiteral("account_balance"), balanceText(entries, balance, assetLabel)},
          {QStringLiteral("unrealized_pnl"), NumberFormatUtils::formatAmount(unrealizedPnl, money),
           pnlColor(unrealizedPnl)},
          {QStringLiteral("total_position_size"),
           futures_position_units::withUnit(NumberFormatUtils::formatAmount(totalPositionSize, sizeUnit), sizeUnit)},
          {QStringLiteral("total_margin"), NumberFormatUtils::formatAmount(totalMargin, money)}};
}

bool FuturesPositionSummaryBar::setItems(std::vector<Item> items) {
  if (items.size() != items_.size() || values_.size() != items.size()) return false;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].labelKey != items_[i].labelKey) return false;
  }
  for (size_t i = 0; i < items.size(); ++i) {
    TextWidgetOptions look = values_[i]->options();
    look.text = items[i].value;
    look.color = items[i].color;
    values_[i]->setOptions(std::move(look));
  }
  items_ = std::move(items);
  return true;
}

// ---- The list -------------------------------------------------------------------------

QWidget* HomeDataListPage::buildFuturesPositionList() {
  return new FuturesPositionListView(*this, FuturesPositionListActions::ofPage(*this));
}

FuturesPositionListView::FuturesPositionListView(HomeDataListPage& page, FuturesPositionListActions actions,
                                                 QWidget* parent)
    : QWidget(parent), page_(page), controller_(page.controller()), actions_(std::move(actions)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  emptyState_ = HomeDataListPage::buildEmptyState(QStringLiteral("no_data"));
  table_ = HomeDataListPage::buildGrid(HomeDataListPage::buildGridOptions({}, emptyState_, {}), this);
  layout->addWidget(table_, 1);

  const auto again = [this](auto&&...) { scheduleRebuild(); };
  if (auto* snapshots = tryFind<TradingSnapshotBridgeService>()) {
    snapshots->versionSignalForMarketType(kFutures).changes(again, lifetime_);
  }
  controller_.keyword().changes(again, lifetime_);
  FuturesPositionState& state = controller_.futuresPositions();
  // The display rows show pending prices.
  const auto pendingChanged = [this](auto&&...) {
    ++displayRevision_;
    scheduleRebuild();
  };
  state.pendingFuturesTpByKey().changes(pendingChanged, lifetime_);
  state.pendingFuturesSlByKey().changes(pendingChanged, lifetime_);
  // The balances live in the account list.
  AppConstants::apiAccount().changes(again, lifetime_);
  rebuild();
}

FuturesPositionListView::~FuturesPositionListView() {
  lifetime_.release();
  // The cells go while the store and the identities they report to are here.
  delete table_;
}

void FuturesPositionListView::scheduleRebuild() {
  if (rebuildScheduled_) return;
  rebuildScheduled_ = true;
  scheduler().post([this, guard = lifetime_.guard()] {
    if (!guard || !rebuildScheduled_) return;
    rebuild();
  });
}

Value FuturesPositionListView::buildDisplayRow(const Value& source, FuturesPositionState& state) {
  enum class Kind { text, number, flag };
  struct Field {
    Key key;  // hashed once
    Kind kind;
  };
  // The table's keys in their order; tp and sl follow.
  static const std::vector<Field> fields = [] {
    std::vector<Field> f;
    for (const char* key : {"platform", "account", "accountKey", "symbol", "side", "positionSide"}) {
      f.push_back({Key(key), Kind::text});
    }
    for (const char* key :
         {"qty", "openAvgPrice", "closePrice", "marginRatio", "margin", "currentPrice", "unrealizedPnl", "pnlRatio"}) {
      f.push_back({Key(key), Kind::number});
    }
    f.push_back({Key("isPerpetual"), Kind::flag});
    f.push_back({Key("leverage"), Kind::number});
    f.push_back({Key("notional"), Kind::number});
    for (const char* key :
         {"mode", "productType", "marginType", "tpAlgoId", "tpClientAlgoId", "slAlgoId", "slClientAlgoId", "time"}) {
      f.push_back({Key(key), Kind::text});
    }
    return f;
  }();
  static const QString kTp = QStringLiteral("tp");
  static const QString kSl = QStringLiteral("sl");
  static const QString kTakeProfitPrice = QStringLiteral("takeProfitPrice");
  static const QString kStopLossPrice = QStringLiteral("stopLossPrice");

  ValueMap out;
  out.reserve(fields.size() + 2);
  for (const Field& field : fields) {
    const Value* value = source.find(field.key);
    const bool present = value && !value->isNull();
    switch (field.kind) {
      case Kind::text:
        out.emplace(field.key.text(), present ? *value : Value(QString()));
        break;
      case Kind::number:
        out.emplace(field.key.text(), Value(present ? HomeDataListController::asNum(*value) : 0.0));
        break;
      case Kind::flag:
        out.emplace(field.key.text(), present ? *value : Value(false));
        break;
    }
  }
  Value row(std::move(out));
  // A pending price (just sent, not yet confirmed) shows in place of the live one.
  double tp = num(source, kTakeProfitPrice);
  double sl = num(source, kStopLossPrice);
  if (!state.pendingFuturesTpByKey().current().isEmpty()) tp = state.resolveDisplayTpForFuturesPosition(row, tp);
  if (!state.pendingFuturesSlByKey().current().isEmpty()) sl = state.resolveDisplaySlForFuturesPosition(row, sl);
  row.insert(kTp, Value(tp));
  row.insert(kSl, Value(sl));
  return row;
}

QString FuturesPositionListView::positionKey(const Value& row) {
  // Asked of every row entering the view and every row kept across a push:
  // the keys are hashed once.
  static const Key kAccountKey("accountKey");
  static const Key kSymbol("symbol");
  static const Key kPositionSide("positionSide");
  static const Key kSide("side");
  return row.get(kAccountKey).toString() + u'_' + row.get(kSymbol).toString() + u'_' +
         row.get(kPositionSide).toString() + u'_' + row.get(kSide).toString();
}

QString FuturesPositionListView::cellIdentity(const QString& leg, const Value& row) {
  return leg + u'_' + positionKey(row);
}

std::vector<AppTableColumn> FuturesPositionListView::buildColumns() {
  // The options of a take-profit or stop-loss cell of the row; identity,
  // when given, is the cell's own (see tpSlUpdate).
  const auto tpSlOptions = [this](bool takeProfit, const Value& row, const Value& value,
                                  const QString* identity = nullptr) {
    const double price = HomeDataListController::asNum(value);
    const auto submit = actions_.submitTpSl;
    InlineTpSlCellOptions o;
    o.displayText = price != 0 ? priceText(price, row) : QStringLiteral("--");
    o.labelKey = takeProfit ? QStringLiteral("take_profit_hint") : QStringLiteral("stop_loss_hint");
    if (price > 0) o.initialValue = price;
    o.onSubmit = [submit, row, takeProfit](double p) {
      HomeDataListPage::PositionTpSlChange change;
      (takeProfit ? change.tp : change.sl) = p;
      return submitTpSl(submit, row, change);
    };
    o.onClear = [submit, row, takeProfit] {
      HomeDataListPage::PositionTpSlChange change;
      (takeProfit ? change.clearTp : change.clearSl) = true;
      return submitTpSl(submit, row, change);
    };
    o.onError = [error = actions_.showError](const QString& message) {
      if (error) error(message);
    };
    o.color = takeProfit ? kGreen : kRed;
    o.identity = identity ? *identity : cellIdentity(takeProfit ? QStringLiteral("tp") : QStringLiteral("sl"), row);
    return o;
  };
  const auto tpSl = [this, tpSlOptions](bool takeProfit) {
    return [this, tpSlOptions, takeProfit](QWidget*, const Value& row, const Value& value) -> QWidget* {
      InlineTpSlCellOptions o = tpSlOptions(takeProfit, row, value);
      const QString identity = o.identity;
      auto* cell = new InlineTpSlCell(std::move(o), &store_);
      // A released cell holds its edit until it is deleted (later in the
      // turn); the edit of a position that has left goes with it.
      connect(cell, &QObject::destroyed, this, [this, identity] {
        if (!currentIdentities().contains(identity)) store_.retainOnly(currentIdentities());
      });
      return cell;
    };
  };
  // The same position's cell takes the new price and closures; an edit
  // under way stays open. The table hands a cell on only to a row of its
  // own position key, so the cell keeps its identity (the leg and that key)
  // instead of joining it again.
  const auto tpSlUpdate = [tpSlOptions](bool takeProfit) {
    return [tpSlOptions, takeProfit](QWidget* cell, const Value&, const Value& row, const Value& value) {
      auto* inline_ = qobject_cast<InlineTpSlCell*>(cell);
      if (inline_) inline_->setOptions(tpSlOptions(takeProfit, row, value, &inline_->options().identity));
      return inline_ != nullptr;
    };
  };

  std::vector<AppTableColumn> columns;
  columns.reserve(13);
  columns.push_back(column(
      "account", "account", 130,
      [](QWidget*, const Value& row, const Value&) { return HomeDataListPage::buildAccountCell(row, KitColor(kWhite)); },
      keepWhileSame({QStringLiteral("platform"), QStringLiteral("account")})));
  columns.push_back(column(
      "currency", "symbol", 120, [](QWidget*, const Value& row, const Value&) { return new FuturesPositionSymbolBlock(row); },
      [](QWidget* cell, const Value&, const Value& row, const Value&) {
        auto* block = qobject_cast<FuturesPositionSymbolBlock*>(cell);
        if (block) block->setRow(row);
        return block != nullptr;
      }));
  columns.push_back(lineColumn("direction", "side", 60, [](const Value& row, const Value&) {
    const QString key = futures_position_actions::positionSideLabelKey(row);
    return FuturesPositionTextCell::Line{key, key == u"long_position_label" ? kBlue : kRed, true};
  }));
  futures_position_units::UnitsMemo* units = &units_;
  columns.push_back(lineColumn("position_size", "notional", 100, [units](const Value& row, const Value& value) {
    const double notional = std::abs(HomeDataListController::asNum(value));
    if (!(notional > 0)) return FuturesPositionTextCell::Line{QStringLiteral("--"), kWhite};
    const QString& quote = units->of(row).quote;
    return FuturesPositionTextCell::Line{futures_position_units::withUnit(amountText(notional, quote), quote), kWhite};
  }));
  columns.push_back(priceColumn("average_open_price", "openAvgPrice"));
  columns.push_back(priceColumn("estimated_liquidation_price", "closePrice"));
  columns.push_back(column("take_profit", "tp", 100, tpSl(true), tpSlUpdate(true)));
  columns.push_back(column("stop_loss", "sl", 100, tpSl(false), tpSlUpdate(false)));
  const auto marginLines = [units](const Value& row, const Value& value) {
    return std::vector<FuturesPositionTextCell::Line>{
        {amountText(HomeDataListController::asNum(value), units->of(row).quote), kWhite},
        {percent(num(row, QStringLiteral("marginRatio")) * 100), KitColorRole::secondaryText}};
  };
  columns.push_back(column(
      "margin", "margin", 100,
      [marginLines](QWidget*, const Value& row, const Value& value) {
        return new FuturesPositionTextCell(marginLines(row, value));
      },
      [marginLines](QWidget* cell, const Value&, const Value& row, const Value& value) {
        auto* lines = qobject_cast<FuturesPositionTextCell*>(cell);
        if (lines) lines->setLines(marginLines(row, value));
        return lines != nullptr;
      }));
  columns.push_back(priceColumn("current_price", "currentPrice"));
  columns.push_back(lineColumn("unrealized_pnl", "unrealizedPnl", 100, [units](const Value& row, const Value& value) {
    const double pnl = HomeDataListController::asNum(value);
    return FuturesPositionTextCell::Line{amountText(pnl, units->of(row).quote), pnl >= 0 ? kGreen : kRed};
  }));
  columns.push_back(lineColumn("return_rate", "pnlRatio", 100, [](const Value&, const Value& value) {
    const double ratio = HomeDataListController::asNum(value);
    return FuturesPositionTextCell::Line{percent(ratio), ratio > 0 ? kGreen : ratio < 0 ? kRed : kGrey};
  }));
  columns.push_back(column(
      "action", "operate", 160,
      [this](QWidget* context, const Value& row, const Value&) -> QWidget* {
        const QPointer<QWidget> where = context;
        return new FuturesPositionActionCell(
            controller_.futuresPositions(), row,
            [this, where](const Value& r) {
              if (actions_.partialClose) actions_.partialClose(where, r);
            },
            [this, where](const Value& r) {
              if (actions_.closeAll) actions_.closeAll(where, r);
            });
      },
      [](QWidget* cell, const Value&, const Value& row, const Value&) {
        auto* actions = qobject_cast<FuturesPositionActionCell*>(cell);
        if (actions) actions->setRow(row);
        return actions != nullptr;
      },
      Qt::AlignRight | Qt::AlignVCenter));
  return columns;
}

const QSet<QString>& FuturesPositionListView::currentIdentities() {
  if (!identities_) {
    QSet<QString> made;
    made.reserve(static_cast<qsizetype>(rows_.size() * 2));
    for (const Value& row : rows_) {
      made.insert(cellIdentity(QStringLiteral("tp"), row));
      made.insert(cellIdentity(QStringLiteral("sl"), row));
    }
    identities_ = std::move(made);
  }
  return *identities_;
}

void FuturesPositionListView::rebuild() {
  rebuildScheduled_ = false;
  FuturesPositionState& state = controller_.futuresPositions();
  const ValueList rows = controller_.buildCurrentFuturesPositionRows();
  // Settles pending TP/SL the exchange confirmed, against every position of
  // the account (not only the ones the keyword keeps).
  state.scheduleReconcilePendingFuturesTpSl(rows);
  const ValueList filtered = controller_.applyFuturesPositionFilters(rows);
  const FuturesPositionSummary summary = HomeDataListController::buildFuturesPositionSummary(filtered);

  QString asset;
  if (!filtered.empty()) {
    asset = text(filtered.front(), QStringLiteral("marginCoin"));
    if (asset.isEmpty()) asset = text(filtered.front(), QStringLiteral("settleCoin"));
    asset = asset.trimmed().toUpper();
  }
  const std::optional<FuturesPositionBalance> balance = state.resolveCurrentLoginAccountBalanceInfo(asset);
  const double amount = balance ? balance->amount : 0;
  const QString shownAsset = balance ? balance->asset.trimmed().toUpper() : QString();

  // The total size has a unit only while every position shown shares it
  // (a display row holds its position's platform, symbol and modes as they are).
  QString sizeUnit;
  for (size_t i = 0; i < filtered.size(); ++i) {
    const QString& quote = units_.ofPlaced(i, filtered[i]).quote;
    if (i == 0) {
      sizeUnit = quote;
    } else if (quote != sizeUnit) {
      sizeUnit.clear();
      break;
    }
  }
  rows_ = filtered;
  identities_.reset();
  if (store_.holdsUnshownEdits()) store_.retainOnly(currentIdentities());

  HomeDataListPage::RowSecondaryTap onSecondary = [this](QWidget* context, const Value& row, const AppTableTap& tap) {
    if (actions_.showContextMenu) actions_.showContextMenu(context, tap, row);
  };
  AppTableOptions options =
      HomeDataListPage::buildGridOptions(buildColumns(), emptyState_, filtered, std::move(onSecondary));
  // A position's cells follow it across pushes.
  options.rowKey = &FuturesPositionListView::positionKey;
  // Only the positions in view are made into display rows.
  options.displayRow = [this](const Value& source) { return buildDisplayRow(source, controller_.futuresPositions()); };
  options.displayRevision = displayRevision_;
  // Its widget cells (the account, the actions) repaint their own changes.
  options.cellsReportChanges = true;
  table_->setOptions(std::move(options));

  SummaryInputs inputs{
      shownAsset,
      amount,
      summary.floatingPnl,
      summary.totalMargin,
      summary.totalPositionSize,
      FuturesPositionSummaryBar::balanceText(state.resolveCurrentLoginAccountBalanceInfos(), amount, shownAsset),
      sizeUnit};
  if (summaryInputs_ == inputs && summary_) return;
  summaryInputs_ = inputs;
  const std::vector<FuturesPositionSummaryBar::Item> items = FuturesPositionSummaryBar::itemsFor(
      state.resolveCurrentLoginAccountBalanceInfos(), shownAsset, amount, summary.floatingPnl, summary.totalMargin,
      summary.totalPositionSize, sizeUnit);
  if (summary_ && summary_->setItems(items)) return;
  delete summary_;
  summary_ = static_cast<FuturesPositionSummaryBar*>(page_.buildFuturesPositionSummaryBar(
      shownAsset, amount, summary.floatingPnl, summary.totalMargin, summary.totalPositionSize));
  summary_->setItems(items);
  summary_->setParent(this);
  static_cast<QVBoxLayout*>(layout())->addWidget(summary_);
  summary_->show();
}

}  // namespace kw
