#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "common/values/app_constants.h"
#include "foundation/async.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/loaders/loading_spinner.h"
#include "kit/widgets/text_widget.h"
#include "pages/main/home/data_list/controller/data_list_figures.h"
#include "pages/main/home/data_list/controller/futures_open_order_labels.h"
#include "pages/main/home/data_list/controller/home_data_list_controller.h"
#include "pages/main/home/data_list/view/data_list_text_settings.h"
#include "pages/main/home/data_list/view/home_data_list_page.h"
#include "pages/main/home/data_list/widgets/coalesced_rebuild.h"
#include "pages/main/home/data_list/widgets/futures_open_order_type_tabs.h"
#include "pages/main/home/data_list/widgets/inline_tp_sl_cell.h"
#include "pages/main/home/data_list/widgets/inline_tp_sl_cell_store.h"
#include "trading/presentation/order_display_support.h"
#include "trading/trade_lines/trading_snapshot_bridge_service.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace kw {

namespace {

using Labels = FuturesOpenOrderLabels;

const QColor kGreen = KitColor(KitColorRole::rise).resolve();
const QColor kRed = KitColor(KitColorRole::fall).resolve();
const QColor kBlue = KitColor(KitColorRole::buySide).resolve();
const QColor kGrey = KitColor(KitColorRole::secondaryText).resolve();
const QColor kWhite = KitColor(KitColorRole::strongText).resolve();
const QColor kTagFill = KitColor(KitColorRole::raised).resolve();
const QColor kCancelFill = KitColor(KitColorRole::panelBackground).resolve();

const QStringList kEditorPrefixes = {QStringLiteral("open_price_"), QStringLiteral("open_tp_"),
                                     QStringLiteral("open_sl_"), QStringLiteral("open_cond_tp_"),
                                     QStringLiteral("open_cond_sl_")};

constexpr double kActionWidth = 104;
constexpr double kActionMinWidth = 92;
constexpr double kActionPadding = 6;

QString text(const Value& row, const QString& key) {
  const Value& v = row.get(key);
  if (v.isString()) return v.stringRef();
  if (v.isInt()) return QString::number(v.toInt());
  if (v.isNumber()) return QString::number(v.toDouble(), 'g', 17);
  return {};
}

double num(const Value& row, const QString& key) { return HomeDataListController::asNum(row.get(key)); }

QString formatPrice(double value, const Value& row) { return data_list_figures::price(value, row, true); }

// A price as the editors and price cells show it: "--" unless above 0.
QString formatSetPrice(double value, const Value& row) {
  return value > 0 ? formatPrice(value, row) : QStringLiteral("--");
}

std::optional<double> positiveOrNone(double value) { return value > 0 ? std::optional<double>(value) : std::nullopt; }

// The identity of an editor: its prefix, then the order's account, symbol
// and ids, so that an edit in progress stays with its order when rows move.
QString orderIdentity(const Value& row) {
  static const QStringList keys = {QStringLiteral("accountKey"),    QStringLiteral("symbol"),
                                   QStringLiteral("orderId"),       QStringLiteral("clientOrderId"),
                                   QStringLiteral("clientAlgoId"), QStringLiteral("algoId")};
  QString out;
  for (qsizetype i = 0; i < keys.size(); ++i) {
    if (i > 0) out += u'_';
    out += text(row, keys[i]);
  }
  return out;
}

QString editorIdentity(const QString& prefix, const Value& row) { return prefix + orderIdentity(row); }

QWidget* plainText(const QString& shown, std::optional<QColor> color = {}, bool literal = true) {
  return new TextWidget({.text = shown,
                         .literal = literal,
                         .color = color ? std::optional<KitColor>(KitColor::fixed(*color)) : std::nullopt,
                         .size = 12,
                         .maxLines = 1,
                         .softWrap = false,
                         .overflow = TextOverflow::ellipsis});
}

// The small tag under a symbol: its text (a key, shown translated) on a
// dark rounded ground.
class SymbolTag : public QWidget {
 public:
  explicit SymbolTag(QString key) : key_(std::move(key)) {
    setFont(tagFont());
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override {
    const QFontMetrics m(font());
    return {m.horizontalAdvance(kw::tr(key_)) + 2 * kInset, m.height()};
  }
  QString shownText() const { return kw::tr(key_); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kTagFill);
    p.drawRoundedRect(QRectF(rect()), 2, 2);
    p.setPen(kGrey);
    const QRect box = rect().adjusted(kInset, 0, -kInset, 0);
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, fontMetrics().elidedText(kw::tr(key_), Qt::ElideRight, box.width()));
  }

 private:
  static constexpr int kInset = 3;
  static QFont tagFont() {
    QFont f;
    f.setPixelSize(10);
    return f;
  }
  QString key_;
};

// A submit outlives the cell that started it; the page may go meanwhile.
QCoro::Task<bool> submitInlineModify(QPointer<HomeDataListPage> page, Value row,
                                     HomeDataListPage::OpenOrderInlineModify change) {
  if (!page) co_return false;
  auto submit = page->submitFuturesOpenOrderInlineModify(std::move(row), change);
  co_return co_await submit;
}

AppTableColumn column(const QString& title, const QString& key, double width, AppTableCellBuilder builder) {
  return {.title = title,
          .key = key,
          .width = width,
          .minWidth = 48,
          .alignment = Qt::AlignLeft | Qt::AlignVCenter,
          .headerAlignment = Qt::AlignLeft | Qt::AlignVCenter,
          .padding = QMarginsF(12, 0, 12, 0),
          .cellBuilder = std::move(builder),
          .sortable = false};
}

// The cancel button of one order. It follows the order's cancel state by
// itself: while the cancel runs it spins and does nothing.
class OpenOrderOperateCell : public QWidget {
 public:
  OpenOrderOperateCell(HomeDataListPage& page, Value row) : page_(&page), row_(std::move(row)) {
    setObjectName(QStringLiteral("futures_open_order_cancel"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    button_ = new ButtonWidget(options());
    layout->addWidget(button_, 0, Qt::AlignRight | Qt::AlignVCenter);
    page.controller().futuresOpenOrders().cancelingChanges([this] { button_->setOptions(options()); }, lifetime_);
  }
  ButtonWidget* button() const { return button_; }

 private:
  ButtonWidgetOptions options() {
    const bool canceling = page_ && page_->controller().isFuturesOrderCanceling(row_);
    KitAction<> onTap;
    if (!canceling) {
      onTap = [this] {
        if (!page_ || page_->controller().isFuturesOrderCanceling(row_)) return;
        // The page, not this cell: a rebuild may release the cell meanwhile.
        spawn(page_->cancelFuturesOrder(page_.data(), row_));
      };
    }
    return ButtonWidget::secondary(QStringLiteral("cancel_order"), std::move(onTap),
                                   {.tooltip = canceling ? QStringLiteral("canceling_label")
                                                         : QStringLiteral("cancel_order"),
                                    .height = 22,
                                    .backgroundColor = KitColor::fixed(kCancelFill),
                                    .padding = QMarginsF(8, 0, 8, 0),
                                    .loading = canceling,
                                    .loadingColor = KitColor::fixed(kGrey),
                                    .loadingSize = 10,
                                    .textSize = 11});
  }

  QPointer<HomeDataListPage> page_;
  Value row_;
  ButtonWidget* button_ = nullptr;
  Lifetime lifetime_;
};

// The open-order list: the sub-tab strip on the left, the selected
// sub-tab's table on the right. It renders again, at most once per turn of
// the event loop, when the snapshot, the keyword, the sub-tab, the pending
// edits or the language change. The edits in progress of its price cells
// live in its store, so a new snapshot keeps them.
class FuturesOpenOrderList : public QWidget {
 public:
  explicit FuturesOpenOrderList(HomeDataListPage& page) : page_(page), controller_(page.controller()) {
    setObjectName(QStringLiteral("futures_open_order_list"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QStringList& keys = controller_.openOrderTypeTabs();
    strip_ = static_cast<FuturesOpenOrderTypeTabs*>(HomeDataListPage::buildFuturesOpenOrderTypeTabs(
        0, [this](int index) { controller_.openOrderTypeTabIndex().set(index); }, keys));
    layout->addWidget(strip_);
    table_ = HomeDataListPage::buildGrid({});
    layout->addWidget(table_, 1);

    const auto again = [this](auto&&...) { scheduleRender(); };
    if (auto* snapshots = tryFind<TradingSnapshotBridgeService>()) {
      snapshots->versionSignalForMarketType(HomeDataListController::kFutures).changes(again, lifetime_);
    }
    controller_.keyword().changes(again, lifetime_);
    controller_.openOrderTypeTabIndex().changes(again, lifetime_);
    // Another logged-in account shows its own orders.
    AppConstants::apiAccount().changes(again, lifetime_);
    controller_.futuresOpenOrders().pending().changes([this] { scheduleRender(); }, lifetime_);
    whenCellTextSettingsChange(
        [this] {
          // Labels and times made from the rows are texts of the old setting.
          languageChanged_ = true;
          displayRowCache_.clear();
          scheduleRender();
        },
        lifetime_);
    render();
  }
  ~FuturesOpenOrderList() override { lifetime_.release(); }

 private:
  void scheduleRender() { scheduledRender_.request(); }

  // The rows the list and the tab count share: one pipeline run per
  // snapshot version, account and keyword.
  ValueList currentRows() {
    std::optional<ValueList> live;
    const auto liveRows = [&]() -> ValueList {
      if (!live) live = FuturesOpenOrderPipeline::buildFuturesOpenOrderRows(controller_.buildCurrentTradingSnapshot());
      return *live;
    };
    FuturesOpenOrderPipeline& pipeline = controller_.futuresOpenOrders();
    // Settles the pending edits a live order shows applied, after the frame.
    if (!pipeline.pending().empty()) pipeline.pending().scheduleReconcilePendingFuturesOpenOrders(liveRows());
    auto* snapshots = tryFind<TradingSnapshotBridgeService>();
    if (!snapshots) return controller_.applyFuturesOpenOrderFilters(liveRows());
    const FuturesOpenOrderPipeline::RunInputs inputs{
        .snapshotVersion = snapshots->versionSignalForMarketType(HomeDataListController::kFutures).current(),
        .accountKey = controller_.resolveCurrentLoginAccountKey().value_or(QString()),
        .keyword = controller_.keyword().current().trimmed().toLower(),
        .useListFilters = true};
    return pipeline.displayRows(inputs, liveRows);
  }

  void render() {
    const ValueList filtered = currentRows();
    const QStringList& keys = controller_.openOrderTypeTabs();
    const int last = static_cast<int>(keys.size()) - 1;
    const int selected = std::clamp(controller_.openOrderTypeTabIndex().current(), 0, std::max(last, 0));
    QStringList labels;
    ValueList shown;
    for (int i = 0; i <= last; ++i) {
      ValueList rows = HomeDataListController::filterFuturesOpenOrdersByType(filtered, i);
      const QString label = kw::tr(keys[i]);
      labels << (rows.empty() ? label : label + u'(' + QString::number(rows.size()) + u')');
      if (i == selected) shown = std::move(rows);
    }
    strip_->setState(selected, labels);

    ValueList display;
    display.reserve(shown.size());
    QSet<QString> identities;
    // An order unchanged since the last render keeps its display row (never
    // written to), so the table sees equal rows at once.
    QHash<QString, std::pair<Value, Value>> built;
    built.reserve(static_cast<qsizetype>(shown.size()));
    for (const Value& row : shown) {
      const QString id = orderIdentity(row);
      const auto previous = displayRowCache_.constFind(id);
      Value d = previous != displayRowCache_.cend() && previous->first == row
                    ? previous->second
                    : HomeDataListPage::buildFuturesOpenOrderRow(row);
      for (const QString& prefix : kEditorPrefixes) identities.insert(prefix + id);
      built.insert(id, {row, d});
      display.push_back(std::move(d));
    }
    displayRowCache_ = std::move(built);

    if (!emptyState_) emptyState_ = HomeDataListPage::buildEmptyState(QStringLiteral("no_data"));
    if (languageChanged_ && selected == shownTab_) {
      // Equal rows keep their cells; texts of the old language must go.
      table_->setOptions(HomeDataListPage::buildGridOptions(columnsFor(selected), emptyState_, {}));
    }
    languageChanged_ = false;
    shownTab_ = selected;
    table_->setOptions(HomeDataListPage::buildGridOptions(columnsFor(selected), emptyState_, std::move(display)));
    // Edits of orders that are gone end as their released cells go; a
    // submit still running stays.
    identities_ = std::move(identities);
  }

  std::vector<AppTableColumn> columnsFor(int tab) {
    if (tab == 1) return tpSlColumns();
    if (tab == 2) return conditionalColumns();
    return marketLimitColumns();
  }

  // ---- Shared columns ---------------------------------------------------------

  AppTableColumn accountColumn() {
    return column(QStringLiteral("account"), QStringLiteral("account"), 130,
                  [](QWidget*, const Value& row, const Value&) { return HomeDataListPage::buildAccountCell(row); });
  }

  AppTableColumn symbolColumn() {
    return column(QStringLiteral("currency"), QStringLiteral("symbol"), 120, [](QWidget*, const Value& row, const Value&) {
      auto* cell = new QWidget();
      auto* lines = new QVBoxLayout(cell);
      lines->setContentsMargins(0, 0, 0, 0);
      lines->setSpacing(2);
      lines->addStretch(1);
      lines->addWidget(plainText(GeneralUtils::normalizeSymbolPair(row.get(QStringLiteral("symbol"))), kWhite));
      const bool perpetual = HomeDataListController::asBool(row.get(QStringLiteral("isPerpetual")));
      auto* tag = new SymbolTag(perpetual ? QStringLiteral("perpetual") : QStringLiteral("delivery_label"));
      lines->addWidget(tag, 0, Qt::AlignLeft);
      lines->addStretch(1);
      return cell;
    });
  }

  AppTableColumn typeColumn(bool useUnifiedConditionalLabel = false) {
    return column(QStringLiteral("order_type"), QStringLiteral("type"), 100,
                  [useUnifiedConditionalLabel](QWidget*, const Value& row, const Value&) {
                    return plainText(useUnifiedConditionalLabel ? Labels::resolveUnifiedConditionalOrderTypeLabel(row)
                                                                : text(row, QStringLiteral("typeLabel")),
                                     {}, false);
                  });
  }

  AppTableColumn sideColumn() {
    return column(QStringLiteral("direction"), QStringLiteral("side"), 60, [](QWidget*, const Value& row, const Value&) {
      const QString side = text(row, QStringLiteral("side"));
      return plainText(side, side == QLatin1String("BUY") ? kBlue : kRed);
    });
  }

  AppTableColumn operateColumn() {
    AppTableColumn c = column(QStringLiteral("action"), QStringLiteral("operate"), kActionWidth,
                              [this](QWidget*, const Value& row, const Value&) { return operateCell(row); });
    c.minWidth = kActionMinWidth;
    c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    c.headerAlignment = Qt::AlignRight | Qt::AlignVCenter;
    c.padding = QMarginsF(kActionPadding, 0, kActionPadding, 0);
    return c;
  }

  QWidget* operateCell(const Value& row) { return new OpenOrderOperateCell(page_, row); }

  AppTableColumn triggerColumn() {
    return column(QStringLiteral("trigger_condition"), QStringLiteral("stopPrice"), 100,
                  [](QWidget*, const Value& row, const Value&) {
                    const double trigger = Labels::resolveOpenOrderTriggerPrice(row);
                    return plainText(trigger > 0 ? formatPrice(trigger, row) : QStringLiteral("--"));
                  });
  }

  AppTableColumn volumeColumn() {
    return column(QStringLiteral("order_volume"), QStringLiteral("qty"), 100, [](QWidget*, const Value& row, const Value&) {
      return plainText(Labels::buildOpenOrderQuoteQtyText(row));
    });
  }

  AppTableColumn timeColumn() {
    return column(QStringLiteral("time"), QStringLiteral("time"), 150, [](QWidget*, const Value& row, const Value&) {
      return plainText(GeneralUtils::formatTimestamp(row.get(QStringLiteral("time"))));
    });
  }

  // ---- Editors ------------------------------------------------------------------

  enum class Leg { price, takeProfit, stopLoss };
  struct EditorSpec {
    QString prefix;
    QString labelKey;
    std::optional<QColor> accent;
    Leg leg;  // the order price is shown also at 0 and never cleared
  };

  QWidget* editor(const Value& row, double value, const EditorSpec& spec) {
    const QPointer<HomeDataListPage> page(&page_);
    InlineTpSlCellOptions o;
    o.displayText = spec.leg == Leg::price ? formatPrice(value, row) : formatSetPrice(value, row);
    o.labelKey = spec.labelKey;
    o.initialValue = positiveOrNone(value);
    o.identity = editorIdentity(spec.prefix, row);
    if (spec.accent) o.color = KitColor::fixed(*spec.accent);
    o.onError = [page](const QString& message) {
      if (page) page->showTpSlModifyErrorDialog(message);
    };
    const Leg leg = spec.leg;
    o.onSubmit = [page, row, leg](double p) {
      HomeDataListPage::OpenOrderInlineModify change;
      (leg == Leg::price ? change.price : leg == Leg::takeProfit ? change.tp : change.sl) = p;
      return submitInlineModify(page, row, change);
    };
    if (leg != Leg::price) {
      o.onClear = [page, row, leg] {
        HomeDataListPage::OpenOrderInlineModify change;
        change.clearTp = leg == Leg::takeProfit;
        change.clearSl = leg == Leg::stopLoss;
        return submitInlineModify(page, row, change);
      };
    }
    auto* cell = new InlineTpSlCell(std::move(o), &store_);
    connect(cell, &QObject::destroyed, this, [this, guard = lifetime_.guard()] {
      if (guard) store_.retainOnly(identities_);
    });
    return cell;
  }

  // The take-profit or stop-loss of a conditional order: plain coloured
  // text where the exchange takes no change of it in place (HTX).
  QWidget* conditionalTpSlCell(bool isTakeProfit, const Value& row, const Value& value) {
    const double price = HomeDataListController::asNum(value);
    if (FuturesOrderDisplaySupport::shouldDisableConditionalInlineTpSlEdit(row)) {
      return plainText(formatSetPrice(price, row), isTakeProfit ? kGreen : kRed);
    }
    return editor(row, price,
                  {.prefix = isTakeProfit ? QStringLiteral("open_cond_tp_") : QStringLiteral("open_cond_sl_"),
                   .labelKey = isTakeProfit ? QStringLiteral("take_profit") : QStringLiteral("stop_loss"),
                   .accent = isTakeProfit ? kGreen : kRed,
                   .leg = isTakeProfit ? Leg::takeProfit : Leg::stopLoss});
  }

  // ---- Column sets ----------------------------------------------------------------

  std::vector<AppTableColumn> marketLimitColumns() {
    std::vector<AppTableColumn> c{accountColumn(), symbolColumn(), typeColumn(), sideColumn()};
    c.push_back(column(QStringLiteral("order_price"), QStringLiteral("price"), 100,
                       [this](QWidget*, const Value& row, const Value& value) {
                         return editor(row, HomeDataListController::asNum(value),
                                       {.prefix = QStringLiteral("open_price_"),
                                        .labelKey = QStringLiteral("order_hint"),
                                        .accent = std::nullopt,
                                        .leg = Leg::price});
                       }));
    c.push_back(column(QStringLiteral("order_quantity"), QStringLiteral("qty"), 100,
                       [](QWidget*, const Value& row, const Value&) {
                         return plainText(Labels::buildOpenOrderQuoteQtyText(row));
                       }));
    c.push_back(column(QStringLiteral("executed_quantity"), QStringLiteral("executedQty"), 100,
                       [](QWidget*, const Value& row, const Value&) {
                         return plainText(Labels::buildOpenOrderQuoteQtyText(row, true));
                       }));
    c.push_back(column(QStringLiteral("take_profit"), QStringLiteral("takeProfitPrice"), 100,
                       [this](QWidget*, const Value& row, const Value& value) {
                         return editor(row, HomeDataListController::asNum(value),
                                       {.prefix = QStringLiteral("open_tp_"),
                                        .labelKey = QStringLiteral("take_profit_hint"),
                                        .accent = kGreen,
                                        .leg = Leg::takeProfit});
                       }));
    c.push_back(column(QStringLiteral("stop_loss"), QStringLiteral("stopLossPrice"), 100,
                       [this](QWidget*, const Value& row, const Value& value) {
                         return editor(row, HomeDataListController::asNum(value),
                                       {.prefix = QStringLiteral("open_sl_"),
                                        .labelKey = QStringLiteral("stop_loss_hint"),
                                        .accent = kRed,
                                        .leg = Leg::stopLoss});
                       }));
    c.push_back(operateColumn());
    return c;
  }

  std::vector<AppTableColumn> tpSlColumns() {
    std::vector<AppTableColumn> c{accountColumn(), symbolColumn(), typeColumn(), sideColumn(), triggerColumn(),
                                  volumeColumn()};
    c.push_back(column(QStringLiteral("entrust_price"), QStringLiteral("price"), 100,
                       [](QWidget*, const Value& row, const Value&) {
                         const double price = num(row, QStringLiteral("price"));
                         return price > 0 ? plainText(formatPrice(price, row))
                                          : plainText(QStringLiteral("market_price"), {}, false);
                       }));
    c.push_back(timeColumn());
    c.push_back(column(QStringLiteral("status"), QStringLiteral("status"), 80,
                       [](QWidget*, const Value& row, const Value&) {
                         return plainText(Labels::resolveUnifiedTpSlStatusLabel(row), {}, false);
                       }));
    c.push_back(operateColumn());
    return c;
  }

  std::vector<AppTableColumn> conditionalColumns() {
    std::vector<AppTableColumn> c{accountColumn(), symbolColumn(), typeColumn(true), sideColumn(), triggerColumn(),
                                  volumeColumn()};
    c.push_back(column(QStringLiteral("entrust_price"), QStringLiteral("price"), 100,
                       [](QWidget*, const Value& row, const Value&) {
                         if (FuturesOrderDisplaySupport::isMarketTpSlConditionalOrder(row)) {
                           return plainText(QStringLiteral("market_price"), {}, false);
                         }
                         return plainText(formatSetPrice(num(row, QStringLiteral("price")), row));
                       }));
    c.push_back(column(QStringLiteral("take_profit"), QStringLiteral("takeProfitPrice"), 100,
                       [this](QWidget*, const Value& row, const Value& value) {
                         return conditionalTpSlCell(true, row, value);
                       }));
    c.push_back(column(QStringLiteral("stop_loss"), QStringLiteral("stopLossPrice"), 100,
                       [this](QWidget*, const Value& row, const Value& value) {
                         return conditionalTpSlCell(false, row, value);
                       }));
    c.push_back(timeColumn());
    c.push_back(operateColumn());
    return c;
  }

  HomeDataListPage& page_;
  HomeDataListController& controller_;
  FuturesOpenOrderTypeTabs* strip_ = nullptr;
  AppTable* table_ = nullptr;
  QPointer<QWidget> emptyState_;
  InlineTpSlCellStore store_;
  QSet<QString> identities_;
  // Order identity to the order as last shown and its display row.
  QHash<QString, std::pair<Value, Value>> displayRowCache_;
  int shownTab_ = -1;
  CoalescedRebuild scheduledRender_{[this] { render(); }};
  bool languageChanged_ = false;
  Lifetime lifetime_;
};

// How each key of an open order's display row is made from the order.
enum class Fill { text, number, flag, count, list, takeProfit, stopLoss, clone, raw };
struct DisplayKey {
  QString key;
  Fill fill;
};

const std::vector<DisplayKey>& displayKeys() {
  static const std::vector<DisplayKey> keys = [] {
    std::vector<DisplayKey> out;
    const auto add = [&](Fill fill, std::initializer_list<const char*> names) {
      for (const char* name : names) out.push_back({QString::fromLatin1(name), fill});
    };
    add(Fill::text, {"platform", "account", "accountKey", "symbol", "marginCoin", "productType", "side", "type",
                     "typeLabel"});
    add(Fill::number,
        {"price", "qty", "quoteQty", "quoteExecutedQty", "baseQty", "executedQty", "stopPrice", "triggerDirection"});
    add(Fill::takeProfit, {"takeProfitPrice"});
    add(Fill::stopLoss, {"stopLossPrice"});
    add(Fill::text, {"timeInForce", "status", "statusLabel"});
    add(Fill::flag, {"isPerpetual"});
    add(Fill::text, {"marginType"});
    add(Fill::number, {"leverage"});
    add(Fill::text, {"time", "orderId", "clientOrderId", "clientAlgoId", "algoId"});
    add(Fill::flag, {"reduceOnly"});
    add(Fill::text, {"positionSide"});
    add(Fill::flag, {"isAlgo", "isPlan"});
    add(Fill::text, {"planType", "groupKey"});
    add(Fill::flag, {"isGrouped"});
    add(Fill::count, {"groupedOrderCount"});
    add(Fill::list, {"groupedOrders"});
    add(Fill::text, {"okxTpSlSplitLeg", "okxTpSlSplitKey", "ordId", "clOrdId", "algoClOrdId"});
    add(Fill::clone, {"attachAlgoOrds"});
    add(Fill::raw, {"tpOrdPx", "tpTriggerPx", "tpOrdKind", "tpTriggerPxType", "slTriggerPx", "slOrdPx",
                    "slTriggerPxType", "amendPxOnTriggerType", "okxTickSz", "tickSz", "instId", "rawSymbol"});
    return out;
  }();
  return keys;
}

Value displayValue(const Value& row, const DisplayKey& k) {
  const Value& v = row.get(k.key);
  switch (k.fill) {
    case Fill::text: return v.isNull() ? Value(QString()) : v;
    case Fill::number: return HomeDataListController::asNum(v);
    case Fill::flag: return v.isNull() ? Value(false) : v;
    case Fill::count: return v.isNull() ? Value(1) : v;
    case Fill::list: return v.isNull() ? Value::list() : v;
    case Fill::takeProfit: return FuturesOpenOrderLabels::resolveOpenOrderTakeProfitPrice(row);
    case Fill::stopLoss: return FuturesOpenOrderLabels::resolveOpenOrderStopLossPrice(row);
    case Fill::clone: return HomeDataListPage::cloneOpenOrderRawValue(v);
    case Fill::raw: return v;
  }
  return v;
}

}  // namespace

QWidget* HomeDataListPage::buildFuturesLimitList() { return new FuturesOpenOrderList(*this); }

QWidget* HomeDataListPage::buildFuturesOpenOrderTypeTabs(int selected, std::function<void(int)> onSelect,
                                                         const QStringList& labels) {
  return new FuturesOpenOrderTypeTabs(selected, std::move(onSelect), labels);
}

Value HomeDataListPage::buildFuturesOpenOrderRow(const Value& row) {
  const std::vector<DisplayKey>& keys = displayKeys();
  ValueMap out;
  out.reserve(keys.size());
  for (const DisplayKey& k : keys) out.emplace(k.key, displayValue(row, k));
  return Value(std::move(out));
}

}  // namespace kw
