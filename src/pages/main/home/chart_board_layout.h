#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace kw {

// The geometry rules of the home chart board and its panels, pure and in
// logical pixels (board coordinates, origin at the board's top-left).
namespace ChartBoardLayout {

inline constexpr double kMargin = 8;
inline constexpr double kGap = 8;
inline constexpr double kMinPanelWidth = 280;
inline constexpr double kMinPanelHeight = 220;
// A resize grabs within this many pixels of the left, right or bottom edge.
inline constexpr double kResizeBand = 8;
// Board size changes within this share leave the panels where they are.
inline constexpr double kArrangeTolerance = 0.1;

// Columns of a grid of n panels: n up to 2, else the ceiling of its root.
int resolveColumns(int n);
// Panels per column: n div c each, the remainder one each to the last ones.
std::vector<int> buildColumnCounts(int n, int columns);
// The grid: columns filled top to bottom in list order. It keeps each cell
// at least the minimum panel size: where n panels do not fit so, the grid is
// that of the most panels that leave no cell below it (one at least), and
// panel i takes cell i modulo that count.
std::vector<QRectF> arrangeGrid(int n, QSizeF board);
// One row, side by side, full height.
std::vector<QRectF> arrangeColumnQueue(int n, QSizeF board);

// Whether a measured board size is a passing state of the layout (a
// collapsed or half-built frame) rather than a real size.
bool isTransientBoardSize(QSizeF measured, std::optional<QSizeF> reference);
// Whether a size change is large enough to re-arrange the panels.
bool arrangementDue(QSizeF board, std::optional<QSizeF> lastArranged);
// A panel's size scaled from one board to another, kept within the board.
QSizeF fitPanelSizeToBoard(QSizeF size, QSizeF board);
QPointF fitPanelOffsetToBoard(QPointF offset, QSizeF board, QSizeF size);
QRectF scalePanel(QRectF panel, QSizeF from, QSizeF to);
// Where a maximised panel sits: one pixel in, full height.
QRectF maximizedRect(QSizeF board);
// The fallback place a panel shrinks into when its tab is not laid out.
QRectF fallbackDockRect(int index, QSizeF board);

enum class ResizeHandle { none, left, right, top, bottom, topLeft, topRight, bottomLeft, bottomRight };
// The top edge and corners never resize (the header moves the panel there).
ResizeHandle hitResizeHandle(QPointF point, QSizeF panel);
// The panel after a resize move of `delta` from its start geometry: never
// below the minimum, the right edge kept for the left handles, the top kept.
QRectF resizedPanel(QRectF start, ResizeHandle handle, QPointF delta);

// The header's interval label: "15m" → "M15", "4h" → "H4", "1M" → "MN1";
// any other interval upper-cased.
QString headerIntervalLabel(const QString& interval);

}  // namespace ChartBoardLayout

}  // namespace kw
