#pragma once

#include "foundation/value.h"
#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"
#include "kit/widgets/tables/app_table_column.h"

#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QRectF>

#include <optional>
#include <utility>
#include <vector>

class QScrollBar;

namespace kw {

class AppTablePaintedCell;
class LoadingBar;

// Where a secondary press on a row happened.
struct AppTableTap {
  QPointF localPosition;  // within the table
  QPointF globalPosition;
  Qt::MouseButton button = Qt::RightButton;
};

struct AppTableOptions {
  std::vector<AppTableColumn> columns{};  // left to right
  ValueList rows{};                       // string-keyed maps, in their given order
  double headerHeight = 28;
  double rowHeight = 36;
  std::optional<KitColor> backgroundColor{};  // the body's ground; none: clear
  // Shown centred over the body while there are no rows. The table takes
  // the widget over; handing another one deletes the previous.
  QPointer<QWidget> emptyChild{};
  bool showHeaderLoadingBar = false;  // the loading bar along the body's top
  // A secondary-button press on a row: (the table, the row, where).
  KitAction<QWidget*, const Value&, const AppTableTap&> onRowSecondaryTapDown{};
  // A row's identity across setOptions. With it, the builder cells of a row
  // in view whose key stays are handed to the columns' updaters for the new
  // row instead of being built anew, so a push costs no widgets and a cell
  // being edited keeps its focus.
  KitFunction<QString(const Value& row)> rowKey{};
  // The row as the cells, the row key, a secondary tap and a sort see it,
  // made from a row of `rows` when it enters the view (every row while the
  // table is sorted), so an owner whose shown rows are derived from its own
  // makes only those in view. None: the rows as they are.
  KitFunction<Value(const Value& row)> displayRow{};
  // Changed by the owner whenever displayRow would make other rows of the
  // same rows (a state it reads besides the row changed).
  quint64 displayRevision = 0;
  // The builder cells shown as widgets repaint what they change themselves
  // (as the kit's widgets do). With it, new rows whose keys stand where
  // they stood leave the body's pixels under the columns of such cells, as
  // they already are, to the cells.
  bool cellsReportChanges = false;

  bool operator==(const AppTableOptions&) const = default;
};

// The kit's data grid: a fixed header row over a scrolling body. Columns
// fill the width in proportion until the user drags a header edge; a tap on
// a sortable column's title sorts by it (ascending, then flipping). A press
// selects a row by its position. Plain cells are painted; builder cells are
// widgets, made as their row enters the view and released as it leaves (a
// builder's AppTablePaintedCell stays hidden and the body paints it).
class AppTable : public KitWidget {
  Q_OBJECT
 public:
  explicit AppTable(AppTableOptions options = {}, QWidget* parent = nullptr);
  ~AppTable() override;

  void setOptions(AppTableOptions options);
  const AppTableOptions& options() const { return options_; }

  // The widths of columns in a table available wide: user widths of the
  // same count as they are, else each column's largest of width, minWidth
  // and the room its title needs (titleWidths, by column, when given),
  // scaled up to fill available when they sum to less.
  static std::vector<double> resolveColumnWidths(const std::vector<AppTableColumn>& columns, double available,
                                                 const std::optional<std::vector<double>>& userWidths,
                                                 const std::vector<double>& titleWidths = {});
  // The width a column's header needs to show its title whole in the
  // current language: the title, the sort mark when sortable, the padding.
  static double titleWidth(const AppTableColumn& column);

  // The widths shown now, and the header and body wide as their sum (never
  // narrower than the table).
  const std::vector<double>& columnWidths() const { return widths_; }
  double contentWidth() const;
  const std::optional<std::vector<double>>& userWidths() const { return userWidths_; }

  // The rows in display order, as indices into options().rows.
  const std::vector<int>& displayOrder() const { return order_; }
  // The rows as shown (made by displayRow where given), in display order /
  // in their given order.
  ValueList resolvedRows() const;
  ValueList shownRows() const;

  std::optional<int> selectedRow() const { return selected_; }
  const std::optional<QString>& sortKey() const { return sortKey_; }
  bool ascending() const { return ascending_; }
  std::optional<int> hoveredHandle() const { return hoveredHandle_; }
  std::optional<int> resizingColumn() const { return resizing_; }

  // Scroll offsets of the body; the header follows the horizontal one.
  int verticalOffset() const;
  int horizontalOffset() const;
  void setVerticalOffset(int offset);
  void setHorizontalOffset(int offset);
  QScrollBar* verticalScrollBar() const;
  QScrollBar* horizontalScrollBar() const;

  // Geometry within the table.
  QRectF headerCellRect(int column) const;
  QRectF rowRect(int displayRow) const;
  QRect bodyRect() const;
  // The display rows in view: [first, end).
  std::pair<int, int> rowsInView() const;

  QWidget* header() const;
  QWidget* body() const;
  // The drag handle on column's right edge (none on the last column).
  QWidget* resizeHandle(int column) const;
  // The widget a builder made for a cell in view, or null.
  QWidget* cellWidget(int displayRow, int column) const;
  // The loading bar while shown.
  LoadingBar* loadingBar() const { return loadingBar_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  class Header;
  class Body;
  class Handle;
  class ScrollBar;
  struct CellText;
  struct RowTexts;
  struct BuilderCell;
  struct RowCells;
  struct KeptCells;
  friend class Header;
  friend class Body;
  friend class Handle;

  // Operations of the header and the body.
  void toggleSort(int column);
  void setHandleHover(int column);
  void clearHandleHover(int column);
  void beginResize(int column);
  void resizeColumn(int column, double dx);
  void finishResize(int column);
  void pressRow(QPointF bodyPosition, QPointF globalPosition, Qt::MouseButton button, quint64 timestamp);
  // The painted cell in view taking the pointer, drawn by the body, at a
  // position in the body; null where there is none.
  QWidget* pointerCellAt(QPointF bodyPosition) const;

  static bool sameColumnIdentity(const std::vector<AppTableColumn>& a, const std::vector<AppTableColumn>& b);
  static double titleWidthFor(const AppTableColumn& column, double titleAdvance);
  std::vector<double> titleWidths() const;
  double rowHeight() const;
  double headerHeight() const;
  int rowAt(double bodyY) const;
  const Value& displayedRow(int displayRow) const;
  // The row of options().rows at index as shown, made on first asking.
  const Value& shownRow(size_t index) const;
  void resolveOrder();
  // Lays out header, body, handles, bars and the empty view after a change
  // of size, widths or rows.
  void layoutParts();
  void rebuildHandles();
  void placeHandles();
  void updateScrollRanges();
  void scrolled();
  // Makes the builder cells of the rows that entered the view, releases
  // those of the rows that left it, and places them.
  void syncCells();
  void releaseCells();
  // Holds the cells of the rows in view by their keys under the options
  // they were built for, for syncCells to update; releaseKept lets go of
  // those it did not take.
  void keepCells(const AppTableOptions& previous, const std::vector<int>& previousOrder,
                 std::vector<std::optional<Value>>& previousShown);
  void releaseKept();
  // After setOptions placed the cells: repaints the body but under the
  // columns whose cells stayed, or whole.
  void updateBodyAroundStayingCells(const std::vector<double>& previousWidths, std::optional<int> previousSelected);
  void releaseCellWidget(const BuilderCell& cell);
  // Draws the painted cells of the rows in view that meet dirty (body
  // coordinates), each from the state its own painter would begin with.
  void paintCells(QPainter& painter, const QRect& dirty, QPainter::RenderHints freshHints) const;
  // Draws the pixels kept for a painted cell whose look, size, starting
  // state and the pixels beneath it are those it was last drawn with, else
  // draws it afresh into a kept image and that image; false where pixels
  // cannot be kept (another engine, a scaled or fractional placement, a cell
  // painted each time), for the caller to paint it directly.
  static bool paintKept(QPainter& painter, const QWidget& widget, const AppTablePaintedCell& cell);
  void dropKeptPixels();
  void dropTexts();
  // Keeps the laid-out texts of the display rows [first, end).
  void keepTexts(int first, int end);
  RowTexts layoutTexts(int displayRow) const;
  void placeLoadingBar();
  void adoptEmptyChild(QWidget* previous);

  AppTableOptions options_;
  // The rows made by options_.displayRow, by index into options_.rows.
  mutable std::vector<std::optional<Value>> shown_;
  std::vector<int> order_;
  std::vector<double> widths_;
  std::optional<std::vector<double>> userWidths_;
  std::optional<int> hoveredHandle_;
  std::optional<int> resizing_;
  std::optional<int> selected_;
  std::optional<QString> sortKey_;
  bool ascending_ = true;

  Header* header_ = nullptr;
  Body* body_ = nullptr;
  ScrollBar* vertical_ = nullptr;
  ScrollBar* horizontal_ = nullptr;
  std::vector<Handle*> handles_;
  LoadingBar* loadingBar_ = nullptr;
  bool hovered_ = false;
  QFont bodyFont_;

  struct PressStamp {
    quint64 timestamp = 0;
    QPointF global;
    Qt::MouseButton button = Qt::NoButton;
    bool operator==(const PressStamp&) const = default;
  };
  std::optional<PressStamp> lastPress_;

  // Texts of plain cells of the rows in view, laid out once per row
  // (firstText_ is the display row of texts_.front()).
  std::vector<RowTexts> texts_;
  // Each column's title as last measured (translated) and its advance.
  mutable std::vector<std::pair<QString, double>> titleAdvances_;
  int firstText_ = 0;
  std::vector<RowCells> cells_;  // builder cells of the rows in view
  QHash<QString, KeptCells> kept_;
  // Since setOptions began: every row syncCells took from kept_ got its own
  // cells back where they stood, each handed on (none built anew); and the
  // columns some cell of which was placed anew.
  bool keptInPlace_ = true;
  std::vector<bool> placedAnew_;
};

}  // namespace kw
