#pragma once

#include "foundation/observable.h"
#include "foundation/value.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/elided_text_line.h"
#include "kit/widgets/kit_widget.h"
#include "kit/widgets/tables/app_table_painted_cell.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kw {

class ButtonWidget;
class FuturesPositionState;

// A plain cell of the positions table: one or two lines of ready text (a
// formatted number) or of a translation key (a side, shown in the current
// language), each in its own colour, cut with an ellipsis. Painted, not laid
// out, and by the table itself: it makes many of them on every refresh, and
// draws the pixels it kept for one again while its lines stay.
class FuturesPositionTextCell : public KitWidget, public AppTablePaintedCell {
  Q_OBJECT
 public:
  struct Line {
    QString text;
    KitColor color = KitColorRole::strongText;
    // The text is a translation key.
    bool translated = false;
    bool operator==(const Line&) const = default;
  };
  static constexpr double kTextSize = 12;
  static constexpr double kSecondLineSize = 11;

  explicit FuturesPositionTextCell(std::vector<Line> lines, QWidget* parent = nullptr);

  const std::vector<Line>& lines() const { return lines_; }
  void setLines(std::vector<Line> lines);
  // The line's text as drawn at the current width.
  QString shownText(int line) const;
  QSize sizeHint() const override;
  void paintCell(QPainter& painter) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  void shapeLines();

  std::vector<Line> lines_;
  std::vector<ElidedTextLine> shaped_;  // one per line
  std::vector<double> lineHeights_;     // the height of each line's font
  mutable std::optional<QSize> hint_;
};

// The symbol column: the trading pair on the first line; under it two small
// tags on a dark ground, the contract kind ("Perpetual" / "Delivery") and the
// margin mode with the leverage ("Cross margin mode: 10x"), shrunk to fit;
// painted by the table, which keeps its pixels while the row's symbol,
// kinds and leverage stay.
class FuturesPositionSymbolBlock : public KitWidget, public AppTablePaintedCell {
  Q_OBJECT
 public:
  static constexpr double kSymbolSize = 12;
  static constexpr double kTagSize = 10;
  static constexpr double kTagHeight = 14;
  static constexpr double kTagRadius = 2;
  static constexpr double kTagInset = 3;
  static constexpr double kTagGap = 4;
  static constexpr double kLineGap = 2;

  // The row's symbol, contract kind, margin type and leverage as the
  // display row holds them.
  explicit FuturesPositionSymbolBlock(const Value& row, QWidget* parent = nullptr);
  void setRow(const Value& row);

  QString symbolText() const { return symbol_; }
  // The two tags as shown in the current language.
  QStringList tagTexts() const;
  QSize sizeHint() const override;
  void paintCell(QPainter& painter) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString symbol_;
  QString kindKey_;
  QString marginKey_;
  QString leverage_;
  ElidedTextLine symbolLine_;
  mutable ElidedTextLine tagLines_[2];  // follow the language when drawn
};

// One button of the position action cell: a small dark secondary button
// with the label and tooltip (translation keys), a grey spinner while
// loading, and the disabled veil when it has no action.
struct ButtonWidgetOptions;
ButtonWidgetOptions futuresPositionOperateButtonOptions(bool loading, std::function<void()> action,
                                                        const QString& labelKey, const QString& tooltipKey);
ButtonWidget* buildFuturesPositionOperateButton(bool loading, std::function<void()> action, const QString& labelKey,
                                                const QString& tooltipKey);

// The action column of a position: "Partial close" and "Close all" side by
// side. It follows the position's close state by itself: a pending partial
// close spins the left button, a pending full close the right one, and
// either leaves both without action until the state clears.
class FuturesPositionActionCell : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kButtonGap = 6;

  FuturesPositionActionCell(FuturesPositionState& state, Value row, std::function<void(const Value&)> onPartialClose,
                            std::function<void(const Value&)> onCloseAll, QWidget* parent = nullptr);
  ~FuturesPositionActionCell() override;

  // The row the buttons act on, when a push brings a newer one.
  void setRow(Value row);
  ButtonWidget* partialCloseButton() const { return partial_; }
  ButtonWidget* closeAllButton() const { return all_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void sync();
  void place();  // both buttons as wide as half the cell

  // The close state the buttons show.
  struct ShownState {
    bool partialClosing = false;
    bool allClosing = false;
    bool closing = false;
    bool operator==(const ShownState&) const = default;
  };

  FuturesPositionState& state_;
  Value row_;
  std::optional<ShownState> shown_;
  std::function<void(const Value&)> onPartialClose_;
  std::function<void(const Value&)> onCloseAll_;
  ButtonWidget* partial_ = nullptr;
  ButtonWidget* all_ = nullptr;
  Lifetime lifetime_;
};

}  // namespace kw
