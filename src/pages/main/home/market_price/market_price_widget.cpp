#include "pages/main/home/market_price/market_price_widget.h"

#include "common/i18n/translation.h"
#include "foundation/async.h"
#include "foundation/scheduler.h"
#include "kit/style/kit_color.h"
#include "kit/style/screen_colors.h"
#include "kit/widgets/kit_scroll_bar.h"
#include "kit/widgets/menus/context_menu_host.h"
#include "kit/widgets/text_widget.h"
#include "kit/widgets/menus/context_menu_item.h"
#include "pages/main/home/market_price/market_price_controller.h"
#include "pages/main/home/market_price/market_price_tab_strip.h"
#include "pages/window/shortcuts/market_price_shortcut_bridge.h"
#include "pages/window/shortcuts/window_shortcut_scopes.h"
#include "shell/shortcuts/app_shortcut_host.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace kw {

namespace {

const QColor kRise = KitColor(KitColorRole::rise).resolve();
const QColor kFall = KitColor(KitColorRole::fall).resolve();
const QColor kGrey = KitColor(KitColorRole::secondaryText).resolve();
const QColor kAccent = KitColor(KitColorRole::accent).resolve();
const QColor kDivider = KitColor(KitColorRole::raised).resolve();
const QColor kStarOn(kMarketListStarOn);
const QColor kWhite = KitColor(KitColorRole::strongText).resolve();

// Widths of the pair, price and change columns: 3 : 2 : 2.
std::array<QRect, 3> columnRects(const QRect& box) {
  const int pair = box.width() * 3 / 7;
  const int price = box.width() * 2 / 7;
  return {QRect(box.left(), box.top(), pair, box.height()),
          QRect(box.left() + pair, box.top(), price, box.height()),
          QRect(box.left() + pair + price, box.top(), box.width() - pair - price, box.height())};
}

void paintStar(QPainter& p, QPointF centre, double size, bool active) {
  QPainterPath path;
  const double outer = size / 2;
  const double inner = outer * 0.45;
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 == 0 ? outer : inner;
    const double a = -M_PI / 2 + i * M_PI / 5;
    const QPointF pt(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
    if (i == 0) {
      path.moveTo(pt);
    } else {
      path.lineTo(pt);
    }
  }
  path.closeSubpath();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (active) {
    p.fillPath(path, kStarOn);
  } else {
    p.setPen(QPen(kGrey, 1));
    p.drawPath(path);
  }
  p.restore();
}

// The header's arrows: down for ascending, up for descending, both for
// every other column and for an unsorted list.
void paintSortArrow(QPainter& p, QPointF at, MarketPriceSortOrder order) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const auto triangle = [&](bool up, const QColor& colour) {
    const double y = up ? at.y() - 1 : at.y() + 1;
    const double tip = up ? y - 4 : y + 4;
    const QPointF pts[3] = {{at.x() - 3, y}, {at.x() + 3, y}, {at.x(), tip}};
    p.setBrush(colour);
    p.drawPolygon(pts, 3);
  };
  triangle(true, order == MarketPriceSortOrder::desc ? kWhite : kGrey);
  triangle(false, order == MarketPriceSortOrder::asc ? kWhite : kGrey);
  p.restore();
}

}  // namespace

// The column titles; a tap on one sorts by it.
class MarketPriceWidget::Header : public QWidget {
 public:
  Header(MarketPriceListModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setFixedHeight(28);
    setCursor(Qt::PointingHandCursor);
  }

  static constexpr std::array<MarketPriceSortField, 3> kFields{MarketPriceSortField::pair, MarketPriceSortField::price,
                                                              MarketPriceSortField::change};

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QFont f = font();
    f.setPixelSize(11);
    p.setFont(f);
    const std::array<QString, 3> titles{kw::tr(QStringLiteral("trading_pair")), kw::tr(QStringLiteral("latest_price")),
                                        kw::tr(QStringLiteral("price_change_24h"))};
    const auto cols = columnRects(rect().adjusted(12, 0, -12, 0));
    for (size_t i = 0; i < cols.size(); ++i) {
      const MarketPriceSortOrder order =
          model_.sortField() == kFields[i] ? model_.sortOrder() : MarketPriceSortOrder::none;
      const int textWidth = p.fontMetrics().horizontalAdvance(titles[i]);
      const QRect c = cols[i];
      const int left = i == 0 ? c.left() : c.right() - textWidth - 12;
      p.setPen(kGrey);
      p.drawText(QRect(left, c.top(), textWidth, c.height()), Qt::AlignVCenter, titles[i]);
      paintSortArrow(p, QPointF(left + textWidth + 7, c.center().y() + 0.5), order);
    }
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    const auto cols = columnRects(rect().adjusted(12, 0, -12, 0));
    for (size_t i = 0; i < cols.size(); ++i) {
      if (cols[i].contains(event->position().toPoint())) {
        model_.toggleSort(kFields[i]);
        return;
      }
    }
  }

 private:
  MarketPriceListModel& model_;
};

// Paints one row from the model's roles: star and pair (with the contract
// tag in futures), price and change coloured by the change's sign.
class MarketPriceWidget::RowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {100, MarketPriceWidget::kRowHeight};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect r = option.rect;
    if (index.data(MarketPriceListModel::selectedRole).toBool()) {
      QColor fill = kAccent;
      fill.setAlphaF(0.2);
      p->fillRect(r, fill);
      p->fillRect(QRect(r.left(), r.top(), r.width(), 1), kAccent);
      p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), kAccent);
    }
    const auto cols = columnRects(r.adjusted(12, 0, -12, 0));
    paintStar(*p, QPointF(cols[0].left() + 5, r.center().y() + 0.5), 10,
              index.data(MarketPriceListModel::favoriteRole).toBool());
    QFont f = option.font;
    f.setPixelSize(12);
    p->setFont(f);
    const QRect pairBox = cols[0].adjusted(16, 0, 0, 0);
    const QString tag = index.data(MarketPriceListModel::contractTagRole).toString();
    p->setPen(kWhite);
    if (tag.isEmpty()) {
      p->drawText(pairBox, Qt::AlignVCenter | Qt::AlignLeft, index.data(Qt::DisplayRole).toString());
    } else {
      p->drawText(pairBox.adjusted(0, 3, 0, -r.height() / 2), Qt::AlignBottom | Qt::AlignLeft,
                  index.data(Qt::DisplayRole).toString());
      QFont small = f;
      small.setPixelSize(10);
      p->setFont(small);
      p->setPen(kGrey);
      p->drawText(pairBox.adjusted(0, r.height() / 2, 0, -2), Qt::AlignTop | Qt::AlignLeft, tag);
      p->setFont(f);
    }
    const bool hasData = index.data(MarketPriceListModel::hasDataRole).toBool();
    p->setPen(!hasData ? kWhite : index.data(MarketPriceListModel::risingRole).toBool() ? kRise : kFall);
    p->drawText(cols[1], Qt::AlignVCenter | Qt::AlignRight, index.data(MarketPriceListModel::priceTextRole).toString());
    p->drawText(cols[2], Qt::AlignVCenter | Qt::AlignRight,
                index.data(MarketPriceListModel::changeTextRole).toString());
  }
};

MarketPriceWidget::MarketPriceWidget(QWidget* parent)
    : KitWidget(parent), controller_(new MarketPriceController(this)) {
  auto* body = new QWidget();
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(6);

  auto* title = new TextWidget(
      TextWidgetOptions{.text = QStringLiteral("market_quotes"), .color = KitColorRole::bodyText, .size = 13, .weight = 600},
      body);
  auto* titleRow = new QHBoxLayout();
  titleRow->setContentsMargins(15, 0, 15, 0);
  titleRow->addWidget(title);
  column->addLayout(titleRow);

  search_ = new QLineEdit(body);
  search_->setPlaceholderText(kw::tr(QStringLiteral("symbol_hint")));
  search_->setClearButtonEnabled(true);
  // Typing starts with a click: the list's commands keep the keyboard.
  search_->setFocusPolicy(Qt::ClickFocus);
  search_->setStyleSheet(QStringLiteral(
      "QLineEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 4px;"
      " padding: 3px 6px; margin: 0 15px; font-size: 12px; }")
                             .arg(kWhite.name(), KitColor(KitColorRole::pageBackground).resolve().name(), kDivider.name()));
  column->addWidget(search_);
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { model().setKeyword(text); });

  loading_ = new QProgressBar(body);
  loading_->setRange(0, 0);
  loading_->setTextVisible(false);
  loading_->setFixedHeight(2);
  loading_->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: transparent; margin: 0 15px; }"
                                         " QProgressBar::chunk { background: %1; }")
                                .arg(kAccent.name()));
  column->addWidget(loading_);
  controller_->loadingSymbols().value([this](bool on) { loading_->setVisible(on); }, lifetime_);

  auto* strip = new QWidget(body);
  auto* stripRow = new QHBoxLayout(strip);
  stripRow->setContentsMargins(15, 0, 15, 0);
  tabs_ = new MarketPriceTabStrip(strip);
  tabs_->setOnTap([this](int index) { model().setSelectedPairIndex(index); });
  stripRow->addWidget(tabs_, 1);
  column->addWidget(strip);
  auto* divider = new QFrame(body);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background: %1; margin: 0 15px;").arg(kDivider.name()));
  column->addWidget(divider);

  header_ = new Header(model(), body);
  column->addWidget(header_);

  list_ = new QListView(body);
  list_->setModel(&model());
  list_->setItemDelegate(new RowDelegate(list_));
  list_->setUniformItemSizes(true);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setFocusPolicy(Qt::ClickFocus);
  list_->setMouseTracking(false);
  list_->setStyleSheet(QStringLiteral("QListView { background: transparent; outline: none; }"));
  // The kit's thin bar over the dark ground, not the platform's light one.
  styleKitScrollBar(list_->verticalScrollBar(), KitColor(KitColorRole::raised).resolve(), {});
  list_->viewport()->installEventFilter(this);
  column->addWidget(list_, 1);

  menuHost_ = new ContextMenuHost(body, {.menuWidth = kMenuWidth, .showIcons = true});
  shortcutHost_ = new AppShortcutHost(menuHost_, WindowShortcutScopes::withGlobal(WindowShortcutScopes::marketPrice()),
                                      Value::map(), this);
  shortcutHost_->setAutofocus(false);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(shortcutHost_);

  controller_->setBeforeCommand([this] { menuHost_->close(); });
  connect(&model(), &MarketPriceListModel::stateChanged, this, [this] {
    syncTabs();
    header_->update();
  });
  syncTabs();
  controller_->start();
}

MarketPriceWidget::~MarketPriceWidget() { lifetime_.release(); }

MarketPriceListModel& MarketPriceWidget::model() { return controller_->model(); }

QWidget* MarketPriceWidget::header() const { return header_; }

void MarketPriceWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (readied_) return;
  readied_ = true;
  // The symbols load after the first frame, so it never waits for them.
  scheduler().post([this, guard = lifetime_.guard()] {
    if (guard) spawn(controller_->getSymbols());
  });
}

void MarketPriceWidget::kitChanged(KitChange change) {
  if (change != KitChange::locale) return;
  search_->setPlaceholderText(kw::tr(QStringLiteral("symbol_hint")));
  syncTabs();
  if (QWidget* head = header()) head->update();
  list_->viewport()->update();
}

void MarketPriceWidget::syncTabs() {
  QStringList captions;
  for (const QString& name : model().currentNavList()) captions << kw::tr(name);
  tabs_->setCaptions(captions);
  tabs_->setCurrentIndex(model().resolveActivePairIndex());
}

void MarketPriceWidget::selectRow(int row) {
  if (row < 0 || row >= model().rowCount()) return;
  list_->setFocus(Qt::MouseFocusReason);
  controller_->selectShortcutTarget(model().rowAt(row), this);
}

std::vector<ContextMenuItem> MarketPriceWidget::menuItems(int row) {
  const SymbolModel symbol = model().rowAt(row);
  const bool favorite = model().data(model().index(row), MarketPriceListModel::favoriteRole).toBool();
  const auto label = [](const QString& commandId) { return marketPriceShortcutLabel(commandId).value_or(QString()); };
  const auto icon = [](const QString& path) { return IconWidgetOptions{.type = IconWidgetType::svg, .assetPath = path, .size = 13}; };
  const auto sortLabel = [this](MarketPriceSortField field, const QString& commandId) {
    std::optional<QString> arrow;
    if (model().sortField() == field && model().sortOrder() != MarketPriceSortOrder::none) {
      arrow = model().sortOrder() == MarketPriceSortOrder::asc ? QStringLiteral("↑") : QStringLiteral("↓");
    }
    return marketPriceSortShortcutText(commandId, arrow);
  };
  const auto sortItem = [&](const QString& key, const QString& id, MarketPriceSortField field,
                            const QString& commandId) {
    return ContextMenuItem{
        .label = key,
        .id = id,
        .onTap = [this, field] { model().toggleSortFromContextMenu(field); },
        .icon = icon(QStringLiteral("assets/svg/check.svg")),
        .checkedIcon = icon(QStringLiteral("assets/svg/checked.svg")),
        .isChecked = model().sortField() == field && model().sortOrder() != MarketPriceSortOrder::none,
        .shortcut = sortLabel(field, commandId),
    };
  };
  std::vector<ContextMenuItem> items;
  items.push_back({.label = QStringLiteral("chart_window"),
                   .id = QStringLiteral("chartWindow"),
                   .onTap = [this, symbol] { controller_->openChartWindow(symbol); },
                   .icon = icon(QStringLiteral("assets/svg/chart_window.svg")),
                   .shortcut = label(MarketPriceController::kChartOpen)});
  items.push_back({.label = QStringLiteral("trading_depth"),
                   .id = QStringLiteral("depth"),
                   .onTap = [this, symbol] { spawn(controller_->openDepthWindow(this, symbol)); },
                   .icon = icon(QStringLiteral("assets/svg/depth.svg")),
                   .shortcut = label(MarketPriceController::kDepthOpen)});
  items.push_back(
      {.label = favorite ? QStringLiteral("remove_from_favorites") : QStringLiteral("add_to_favorites"),
       .id = QStringLiteral("favorite"),
       .onTap = [this, symbol] { spawn(controller_->toggleFavorite(symbol)); },
       .icon = icon(favorite ? QStringLiteral("assets/svg/star_active.svg") : QStringLiteral("assets/svg/star.svg")),
       .shortcut = label(MarketPriceController::kFavoriteToggle)});
  items.push_back(ContextMenuItem::divider());
  items.push_back(sortItem(QStringLiteral("latest_price"), QStringLiteral("sort_price"), MarketPriceSortField::price,
                           MarketPriceController::kSortPrice));
  items.push_back(sortItem(QStringLiteral("price_change"), QStringLiteral("sort_change"), MarketPriceSortField::change,
                           MarketPriceController::kSortChange));
  items.push_back(sortItem(QStringLiteral("turnover"), QStringLiteral("sort_volume"), MarketPriceSortField::volume,
                           MarketPriceController::kSortVolume));
  return items;
}

void MarketPriceWidget::openMenu(int row, QPoint globalPosition) {
  spawn(menuHost_->showAt(globalPosition, menuItems(row)));
}

bool MarketPriceWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched != list_->viewport()) return QWidget::eventFilter(watched, event);
  if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) {
    return QWidget::eventFilter(watched, event);
  }
  auto* mouse = static_cast<QMouseEvent*>(event);
  const QPoint at = mouse->position().toPoint();
  const int row = list_->indexAt(at).row();
  if (row < 0) return false;
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (mouse->button() == Qt::LeftButton) controller_->openChartWindow(model().rowAt(row));
    return true;
  }
  if (mouse->button() == Qt::LeftButton) {
    const SymbolModel symbol = model().rowAt(row);
    selectRow(row);
    if (at.x() < 12 + kStarBox - 6) spawn(controller_->toggleFavorite(symbol));
    return true;
  }
  if (mouse->button() == Qt::RightButton) {
    selectRow(row);
    openMenu(row, mouse->globalPosition().toPoint());
    return true;
  }
  return false;
}

}  // namespace kw
