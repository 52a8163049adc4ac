#pragma once

#include "foundation/observable.h"

#include <QAbstractScrollArea>
#include <QRectF>

namespace kw {

class MarketQuotesView;
struct SymbolModel;

// The grid form of the market quotes: cards 120 high, coloured by the day's
// change, as many columns as the width allows, 1 between cards. Only the
// cards in sight are painted; a batch repaints the visible cards whose rows
// changed. Presses act as on a list row.
class MarketQuotesGridBody : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit MarketQuotesGridBody(MarketQuotesView& view, QWidget* parent = nullptr);
  ~MarketQuotesGridBody() override;

  int columnCount() const;
  // The card of row position `row`, in viewport coordinates.
  QRectF cardRect(int row) const;
  // The row whose card holds the viewport point; -1 between or past cards.
  int rowAt(QPointF at) const;
  // The star's box in a card.
  static QRectF starRect(const QRectF& card);
  // Paints one card (the bench and the view share it).
  static void paintCard(QPainter& p, const QRectF& card, const SymbolModel& item, bool favorite);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* event) override;

 private:
  double cardWidth() const;
  void updateScrollRange();
  void repaintRows(const std::vector<int>& rows);

  MarketQuotesView& view_;
  Lifetime lifetime_;
};

}  // namespace kw
