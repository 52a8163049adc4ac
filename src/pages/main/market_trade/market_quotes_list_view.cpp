#include "pages/main/market_trade/market_quotes_list_view.h"

#include "kit/style/kit_color.h"
#include "kit/widgets/kit_scroll_bar.h"
#include "pages/main/market_trade/market_quotes_look.h"
#include "pages/main/market_trade/market_quotes_table_model.h"
#include "pages/main/market_trade/market_quotes_view.h"
#include "pages/main/market_trade/market_quotes_views.h"
#include "common/i18n/translation.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace kw {

namespace {

using Look = MarketQuotesLook;

constexpr int kTextGap = 4;
constexpr int kArrowSize = 10;

QFont sizedFont(QFont font, int pixels) {
  font.setPixelSize(pixels);
  return font;
}

// The thin line before a number column, in the header and in every row.
void paintSeparator(QPainter& p, const QRect& cell) {
  p.fillRect(QRect(cell.left(), cell.top() + cell.height() / 4, 1, cell.height() / 2), Look::kSeparator);
}

}  // namespace

// The column titles with their sort icons; a click on a title sorts by it.
class MarketQuotesListBody::Header : public QWidget {
 public:
  Header(MarketQuotesListBody& body, QWidget* parent) : QWidget(parent), body_(body) {
    setFixedHeight(Look::kHeaderHeight);
  }

  void setContentWidth(int width) {
    if (width == contentWidth_) return;
    contentWidth_ = width;
    update();
  }

  std::array<QRect, Look::kColumnCount> columns() const {
    return Look::columnRects(QRect(0, 0, contentWidth_ > 0 ? contentWidth_ : width(), height()));
  }

  // The title's text box and the icon beside it.
  QRect titleRect(int column) const {
    const QRect cell = columns()[size_t(column)];
    const QFontMetrics metrics(sizedFont(font(), 11));
    const int inset = column == 0 ? Look::kPairInset : Look::kNumberInset;
    int room = cell.width() - inset - kTextGap - Look::kSortIconSize - 4;
    if (column == 0) room = std::min(room, Look::kPairTitleMaxWidth);
    // A pixel of slack: the painter's metrics may round a title wider.
    const int text =
        std::clamp(metrics.horizontalAdvance(kw::tr(titleKeys()[size_t(column)])) + 2, 0, std::max(room, 0));
    return QRect(cell.left() + inset, cell.top(), text + kTextGap + Look::kSortIconSize, cell.height());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(sizedFont(font(), 11));
    const auto cells = columns();
    for (int i = 0; i < Look::kColumnCount; ++i) {
      const QRect cell = cells[size_t(i)];
      if (i > 0) paintSeparator(p, cell);
      const QRect title = titleRect(i);
      const QRect text(title.left(), title.top(), title.width() - kTextGap - Look::kSortIconSize, title.height());
      p.setPen(Look::kGrey);
      p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                 p.fontMetrics().elidedText(kw::tr(titleKeys()[size_t(i)]), Qt::ElideRight, text.width()));
      const QRect icon(text.right() + 1 + kTextGap, title.top(), Look::kSortIconSize, title.height());
      Look::paintIcon(p, icon, body_.sortIconAsset(kFields[size_t(i)]), Look::kSortIconSize);
    }
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    const int column = columnAt(event->position().toPoint());
    if (column >= 0) body_.view_.controller().toggleSort(kFields[size_t(column)]);
  }

 private:
  int columnAt(QPoint at) const {
    for (int i = 0; i < Look::kColumnCount; ++i) {
      if (titleRect(i).contains(at)) return i;
    }
    return -1;
  }

  MarketQuotesListBody& body_;
  int contentWidth_ = 0;
};

// Paints a row cell by cell from the model: the row's band in the top 32
// pixels of its 36, its rule, the separators and the coloured texts.
class MarketQuotesListBody::RowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {40, Look::kRowHeight + Look::kRowGap};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect band(option.rect.left(), option.rect.top(), option.rect.width(), Look::kRowHeight);
    p->fillRect(band, Look::rowBackground(index.row()));
    p->fillRect(QRect(band.left(), band.bottom(), band.width(), 1), Look::kRule);
    p->setFont(sizedFont(option.font, 12));
    const QString text = index.data(Qt::DisplayRole).toString();
    const QVariant change = index.data(MarketQuotesTableModel::changePercentRole);
    const std::optional<double> percent = change.isValid() ? std::optional(change.toDouble()) : std::nullopt;
    const int column = index.column();
    if (column == 0) {
      const QRect star = starRect(band);
      Look::paintIcon(*p, star, Look::starAsset(index.data(MarketQuotesTableModel::favoriteRole).toBool()),
                      Look::kStarSize);
      const QRect box = band.adjusted(star.right() + 1 - band.left() + 8, 0, -4, 0);
      p->setPen(Look::kWhite);
      p->drawText(box, Qt::AlignVCenter | Qt::AlignLeft, p->fontMetrics().elidedText(text, Qt::ElideRight, box.width()));
      return;
    }
    paintSeparator(*p, band);
    QRect box = band.adjusted(Look::kNumberInset, 0, -4, 0);
    if (column == 1) {
      const QColor arrow = percent.value_or(0) >= 0 ? Look::kRise : Look::kFall;
      Look::paintIcon(*p, QRect(box.left(), box.top(), kArrowSize, box.height()), Look::changeArrowAsset(percent),
                      kArrowSize, arrow);
      box.setLeft(box.left() + kArrowSize + kTextGap);
    }
    p->setPen(column <= 2 ? Look::changeTextColor(percent) : Look::kLightGrey);
    p->drawText(box, Qt::AlignVCenter | Qt::AlignLeft, p->fontMetrics().elidedText(text, Qt::ElideRight, box.width()));
  }
};

const std::array<QString, 7>& MarketQuotesListBody::titleKeys() {
  static const std::array<QString, 7> keys{QStringLiteral("trading_pair"), QStringLiteral("latest_price"),
                                           QStringLiteral("price_change_24h"), QStringLiteral("high_price"),
                                           QStringLiteral("low_price"),      QStringLiteral("volume"),
                                           QStringLiteral("turnover")};
  return keys;
}

MarketQuotesListBody::MarketQuotesListBody(MarketQuotesView& view, QWidget* parent)
    : QWidget(parent), view_(view), model_(new MarketQuotesTableModel(view.controller(), this)) {
  header_ = new Header(*this, this);
  table_ = new QTableView(this);
  table_->setModel(model_);
  table_->setItemDelegate(new RowDelegate(table_));
  table_->horizontalHeader()->hide();
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setMinimumSectionSize(1);
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(Look::kRowHeight + Look::kRowGap);
  table_->horizontalHeader()->setMinimumSectionSize(1);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->setShowGrid(false);
  table_->setWordWrap(false);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  table_->setFrameShape(QFrame::NoFrame);
  // The keys belong to the view's shortcut host, which a press focuses.
  table_->setFocusPolicy(Qt::NoFocus);
  table_->setStyleSheet(QStringLiteral("QTableView { background: transparent; outline: none; }"));
  styleKitScrollBar(table_->verticalScrollBar(), KitColor(KitColorRole::raised).resolve(), {});
  table_->viewport()->setMouseTracking(true);
  table_->viewport()->installEventFilter(this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(header_);
  column->addWidget(table_, 1);

  auto& controller = view.controller();
  const auto repaintHeader = [this](const auto&) { header_->update(); };
  controller.sortField().changes(repaintHeader, lifetime_);
  controller.sortOrder().changes(repaintHeader, lifetime_);
}

MarketQuotesListBody::~MarketQuotesListBody() { lifetime_.release(); }

QWidget* MarketQuotesListBody::header() const { return header_; }

QString MarketQuotesListBody::sortIconAsset(MarketTradeSortField field) const {
  MarketTradeController& controller = view_.controller();
  if (controller.sortField().current() == field) {
    if (controller.sortOrder().current() == MarketTradeSortOrder::asc) return QStringLiteral("assets/svg/arrow_down.svg");
    if (controller.sortOrder().current() == MarketTradeSortOrder::desc) return QStringLiteral("assets/svg/arrow_up.svg");
  }
  return QStringLiteral("assets/svg/arrow_all.svg");
}

QRect MarketQuotesListBody::titleRect(int column) const { return header_->titleRect(column); }

QRect MarketQuotesListBody::starRect(const QRect& pairCell) {
  return QRect(pairCell.left() + Look::kPairInset, pairCell.top() + (Look::kRowHeight - Look::kStarSize) / 2,
               Look::kStarSize, Look::kStarSize);
}

void MarketQuotesListBody::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutColumns();
}

void MarketQuotesListBody::layoutColumns() {
  const int width = table_->viewport()->width();
  const auto cells = Look::columnRects(QRect(0, 0, width, Look::kRowHeight));
  for (int i = 0; i < Look::kColumnCount; ++i) table_->setColumnWidth(i, cells[size_t(i)].width());
  header_->setContentWidth(width);
}

bool MarketQuotesListBody::eventFilter(QObject* watched, QEvent* event) {
  if (watched != table_->viewport()) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Resize:
      layoutColumns();
      return false;
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QModelIndex at = table_->indexAt(mouse->position().toPoint());
      const bool onStar = at.isValid() && at.column() == 0 &&
                          starRect(table_->visualRect(at)).adjusted(-3, -3, 3, 3).contains(mouse->position().toPoint());
      table_->viewport()->setCursor(onStar ? Qt::PointingHandCursor : Qt::ArrowCursor);
      return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint at = mouse->position().toPoint();
      const QModelIndex index = table_->indexAt(at);
      // The gap under a row's band belongs to no row.
      if (!index.isValid() || at.y() - table_->visualRect(index).top() >= Look::kRowHeight) return true;
      if (event->type() == QEvent::MouseButtonDblClick) {
        if (mouse->button() == Qt::LeftButton) view_.activateItem(index.row());
        return true;
      }
      if (mouse->button() == Qt::LeftButton) {
        const bool onStar = index.column() == 0 &&
                            starRect(table_->visualRect(index)).adjusted(-3, -3, 3, 3).contains(at);
        view_.pressItem(index.row(), onStar);
      } else if (mouse->button() == Qt::RightButton) {
        view_.showItemContextMenu(index.row(), mouse->globalPosition().toPoint());
      }
      return true;
    }
    default: return QWidget::eventFilter(watched, event);
  }
}

std::unique_ptr<QWidget> makeMarketQuotesListView(MarketTradeController& controller, QWidget* parent) {
  return makeMarketQuotesViewWith<MarketQuotesListBody>(controller, parent, QStringLiteral("marketQuotesListView"));
}

}  // namespace kw
