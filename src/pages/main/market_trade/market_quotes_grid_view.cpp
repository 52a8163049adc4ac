#include "pages/main/market_trade/market_quotes_grid_view.h"

#include "kit/style/kit_color.h"
#include "kit/widgets/kit_scroll_bar.h"
#include "pages/main/controllers/market_trade_controller.h"
#include "pages/main/market_trade/market_quotes_look.h"
#include "pages/main/market_trade/market_quotes_view.h"
#include "pages/main/market_trade/market_quotes_views.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace kw {

namespace {

using Look = MarketQuotesLook;

constexpr double kRowPitch = Look::kCardHeight + Look::kCardGap;
constexpr int kStarBox = 12;
constexpr int kArrowSize = 10;

QFont sizedFont(QFont font, int pixels, int weight = QFont::Normal) {
  font.setPixelSize(pixels);
  font.setWeight(QFont::Weight(weight));
  return font;
}

}  // namespace

MarketQuotesGridBody::MarketQuotesGridBody(MarketQuotesView& view, QWidget* parent)
    : QAbstractScrollArea(parent), view_(view) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFocusPolicy(Qt::NoFocus);
  viewport()->setAutoFillBackground(false);
  viewport()->setMouseTracking(true);
  setStyleSheet(QStringLiteral("QAbstractScrollArea { background: transparent; }"));
  styleKitScrollBar(verticalScrollBar(), KitColor(KitColorRole::raised).resolve(), {});
  verticalScrollBar()->setSingleStep(40);

  MarketTradeController& controller = view.controller();
  controller.rowsChanged().subscribe(
      [this](MarketTradeRowsChange) {
        updateScrollRange();
        viewport()->update();
      },
      lifetime_);
  controller.rowValuesChanged().subscribe([this](const std::vector<int>& rows) { repaintRows(rows); }, lifetime_);
  controller.favoriteSymbols().changes([this](const QSet<QString>&) { viewport()->update(); }, lifetime_);
  updateScrollRange();
}

MarketQuotesGridBody::~MarketQuotesGridBody() { lifetime_.release(); }

int MarketQuotesGridBody::columnCount() const { return Look::gridColumnCount(viewport()->width()); }

double MarketQuotesGridBody::cardWidth() const {
  const int columns = columnCount();
  return std::max(0.0, (viewport()->width() - double(columns - 1) * Look::kCardGap) / columns);
}

QRectF MarketQuotesGridBody::cardRect(int row) const {
  const int columns = columnCount();
  const double width = cardWidth();
  const int line = row / columns;
  const int column = row % columns;
  return QRectF(column * (width + Look::kCardGap), line * kRowPitch - verticalScrollBar()->value(), width,
                Look::kCardHeight);
}

int MarketQuotesGridBody::rowAt(QPointF at) const {
  const int count = int(view_.controller().rows().size());
  const double y = at.y() + verticalScrollBar()->value();
  if (at.x() < 0 || y < 0) return -1;
  const int line = int(y / kRowPitch);
  const int column = int(at.x() / (cardWidth() + Look::kCardGap));
  if (column >= columnCount()) return -1;
  const int row = line * columnCount() + column;
  if (row >= count || !cardRect(row).contains(at)) return -1;
  return row;
}

QRectF MarketQuotesGridBody::starRect(const QRectF& card) {
  return QRectF(card.right() - Look::kCardInsetX - kStarBox, card.top() + Look::kCardInsetY, kStarBox, kStarBox + 4);
}

void MarketQuotesGridBody::updateScrollRange() {
  const int count = int(view_.controller().rows().size());
  const int lines = (count + columnCount() - 1) / columnCount();
  const int content = lines > 0 ? int(std::ceil(lines * kRowPitch - Look::kCardGap)) : 0;
  verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
}

void MarketQuotesGridBody::repaintRows(const std::vector<int>& rows) {
  const QRectF shown(viewport()->rect());
  QRectF dirty;
  for (int row : rows) {
    const QRectF card = cardRect(row);
    if (card.intersects(shown)) dirty = dirty.united(card);
  }
  if (!dirty.isEmpty()) viewport()->update(dirty.toAlignedRect());
}

void MarketQuotesGridBody::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollRange();
}

void MarketQuotesGridBody::scrollContentsBy(int, int) { viewport()->update(); }

void MarketQuotesGridBody::paintCard(QPainter& p, const QRectF& card, const SymbolModel& item, bool favorite) {
  p.fillRect(card, Look::cardBackground(item.priceChangePercent));
  const QRectF inner = card.adjusted(Look::kCardInsetX, Look::kCardInsetY, -Look::kCardInsetX, -Look::kCardInsetY);
  const QRectF star = starRect(card);
  Look::paintIcon(p, star, Look::starAsset(favorite), kStarBox, favorite ? Look::kAccent : Look::kWhite);

  p.setPen(Look::kWhite);
  p.setFont(sizedFont(p.font(), 12));
  const QRectF pair(inner.left(), inner.top(), star.left() - 6 - inner.left(), 16);
  p.drawText(pair, Qt::AlignVCenter | Qt::AlignLeft,
             p.fontMetrics().elidedText(MarketTradeController::buildSymbolPair(item), Qt::ElideRight, int(pair.width())));

  // From the bottom up: the two change lines, 15 above them the price.
  const QRectF changes(inner.left() + kArrowSize + 6, inner.bottom() - 30, inner.width() - kArrowSize - 6, 30);
  Look::paintIcon(p, QRectF(inner.left(), changes.top(), kArrowSize, changes.height()),
                  Look::changeArrowAsset(item.priceChangePercent), kArrowSize, Look::kWhite);
  p.setFont(sizedFont(p.font(), 11));
  const QRectF amount(changes.left(), changes.top(), changes.width(), 15);
  const QRectF percent(changes.left(), changes.top() + 15, changes.width(), 15);
  p.drawText(amount, Qt::AlignVCenter | Qt::AlignLeft,
             p.fontMetrics().elidedText(MarketTradeController::buildChangeAmountText(item), Qt::ElideRight,
                                        int(amount.width())));
  p.drawText(percent, Qt::AlignVCenter | Qt::AlignLeft,
             p.fontMetrics().elidedText(MarketTradeController::buildChangeText(item), Qt::ElideRight,
                                        int(percent.width())));
  p.setFont(sizedFont(p.font(), 14, QFont::Medium));
  const QRectF price(inner.left(), changes.top() - 15 - 18, inner.width(), 18);
  p.drawText(price, Qt::AlignVCenter | Qt::AlignLeft,
             p.fontMetrics().elidedText(MarketTradeController::buildPriceText(item), Qt::ElideRight,
                                        int(price.width())));
}

void MarketQuotesGridBody::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  p.setFont(font());
  const auto& rows = view_.controller().rows();
  if (rows.empty()) return;
  const int columns = columnCount();
  const QRect dirty = event->rect();
  const double top = dirty.top() + verticalScrollBar()->value();
  const double bottom = dirty.bottom() + verticalScrollBar()->value();
  const int firstLine = std::max(0, int(top / kRowPitch));
  const int lastLine = int(bottom / kRowPitch);
  for (int line = firstLine; line <= lastLine; ++line) {
    for (int column = 0; column < columns; ++column) {
      const int row = line * columns + column;
      if (size_t(row) >= rows.size()) return;
      const QRectF card = cardRect(row);
      if (!card.intersects(dirty)) continue;
      const SymbolModel& item = rows[size_t(row)];
      paintCard(p, card, item, view_.controller().isFavorite(item));
    }
  }
}

bool MarketQuotesGridBody::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const int row = rowAt(mouse->position());
      const bool onStar = row >= 0 && starRect(cardRect(row)).adjusted(-3, -3, 3, 3).contains(mouse->position());
      viewport()->setCursor(onStar ? Qt::PointingHandCursor : Qt::ArrowCursor);
      break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const int row = rowAt(mouse->position());
      if (row < 0) return true;
      if (event->type() == QEvent::MouseButtonDblClick) {
        if (mouse->button() == Qt::LeftButton) view_.activateItem(row);
      } else if (mouse->button() == Qt::LeftButton) {
        view_.pressItem(row, starRect(cardRect(row)).adjusted(-3, -3, 3, 3).contains(mouse->position()));
      } else if (mouse->button() == Qt::RightButton) {
        view_.showItemContextMenu(row, mouse->globalPosition().toPoint());
      }
      return true;
    }
    default: break;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

std::unique_ptr<QWidget> makeMarketQuotesGridView(MarketTradeController& controller, QWidget* parent) {
  return makeMarketQuotesViewWith<MarketQuotesGridBody>(controller, parent, QStringLiteral("marketQuotesGridView"));
}

}  // namespace kw
