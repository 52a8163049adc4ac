#pragma once

#include "foundation/observable.h"
#include "foundation/value.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/elided_text_line.h"
#include "kit/widgets/kit_widget.h"
#include "kit/widgets/tables/app_table_painted_cell.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace kw {

class ButtonWidget;
class HomeDataListController;

// A plain cell of the spot tables: one line of ready text made of pieces,
// each in its own colour ("68,000 / --" with the slash in grey), cut with an
// ellipsis at the cell's width. Painted, not laid out, and by the table
// itself: the tables make many of them on every push, and draw the pixels
// kept for one again while its pieces stay.
class SpotTextCell : public KitWidget, public AppTablePaintedCell {
  Q_OBJECT
 public:
  struct Piece {
    QString text;
    KitColor color = KitColorRole::strongText;
    bool operator==(const Piece&) const = default;
  };
  using Pieces = std::vector<Piece>;
  static constexpr double kTextSize = 12;

  explicit SpotTextCell(Pieces pieces, QWidget* parent = nullptr);

  const Pieces& pieces() const { return pieces_; }
  void setPieces(Pieces pieces);
  // All pieces' texts joined, as given.
  QString text() const;
  QSize sizeHint() const override;
  void paintCell(QPainter& painter) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void shapePieces();

  Pieces pieces_;
  std::vector<ElidedTextLine> shaped_;  // one per piece
};

// The cancel button of a spot open order. It follows the controller's
// canceling set by itself: while the order (or its group) is being
// cancelled the button spins, says "Cancelling" and does nothing.
class SpotOpenOrderCancelCell : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kButtonHeight = 22;
  static constexpr double kTextSize = 11;

  SpotOpenOrderCancelCell(HomeDataListController& controller, Value row, std::function<void(const Value&)> onCancel,
                          QWidget* parent = nullptr);
  ~SpotOpenOrderCancelCell() override;

  // The row the button acts on, when a push brings a newer one.
  void setRow(Value row);
  const Value& row() const { return row_; }
  ButtonWidget* button() const { return button_; }
  bool isCanceling() const;

 private:
  void sync();

  HomeDataListController& controller_;
  Value row_;
  std::function<void(const Value&)> onCancel_;
  ButtonWidget* button_ = nullptr;
  bool shownCanceling_ = false;
  Lifetime lifetime_;
};

}  // namespace kw
