#include "pages/main/home/chart_board_layout.h"

#include <algorithm>
#include <cmath>

namespace kw::ChartBoardLayout {

int resolveColumns(int n) {
  if (n <= 1) return n;
  if (n == 2) return 2;
  return int(std::ceil(std::sqrt(double(n))));
}

std::vector<int> buildColumnCounts(int n, int columns) {
  if (columns <= 0) return {};
  std::vector<int> counts(size_t(columns), n / columns);
  const int rest = n % columns;
  for (int j = columns - rest; j < columns; ++j) ++counts[size_t(j)];
  return counts;
}

namespace {

std::vector<QRectF> gridCells(int n, QSizeF board) {
  std::vector<QRectF> out;
  const int columns = resolveColumns(n);
  const std::vector<int> counts = buildColumnCounts(n, columns);
  const double w = (board.width() - 2 * kMargin - (columns - 1) * kGap) / columns;
  for (int j = 0; j < columns; ++j) {
    const int k = counts[size_t(j)];
    const double h = (board.height() - 2 * kMargin - (k - 1) * kGap) / k;
    for (int i = 0; i < k; ++i) out.emplace_back(kMargin + j * (w + kGap), kMargin + i * (h + kGap), w, h);
  }
  return out;
}

bool cellsUsable(const std::vector<QRectF>& cells) {
  return std::all_of(cells.begin(), cells.end(), [](const QRectF& cell) {
    return cell.width() >= kMinPanelWidth && cell.height() >= kMinPanelHeight;
  });
}

}  // namespace

// A chart squeezed below the minimum loses its header's buttons and its
// axes: the grid keeps only as many cells as stay usable, and the panels
// past them queue in the same cells, under the others (the active panel
// stands on top, the tab strip brings any other forward).
std::vector<QRectF> arrangeGrid(int n, QSizeF board) {
  std::vector<QRectF> out;
  if (n <= 0) return out;
  int shown = n;
  std::vector<QRectF> usable = gridCells(shown, board);
  while (shown > 1 && !cellsUsable(usable)) usable = gridCells(--shown, board);
  for (int i = 0; i < n; ++i) out.push_back(usable[size_t(i % shown)]);
  return out;
}

std::vector<QRectF> arrangeColumnQueue(int n, QSizeF board) {
  std::vector<QRectF> out;
  if (n <= 0) return out;
  const double w = (board.width() - 2 * kMargin - (n - 1) * kGap) / n;
  for (int i = 0; i < n; ++i) out.emplace_back(kMargin + i * (w + kGap), kMargin, w, board.height() - 2 * kMargin);
  return out;
}

bool isTransientBoardSize(QSizeF measured, std::optional<QSizeF> reference) {
  if (measured.width() <= 0 || measured.height() <= 0) return true;
  if (!reference) return false;
  const bool small = measured.width() < kMinPanelWidth || measured.height() < kMinPanelHeight;
  const bool collapsed = measured.width() < 0.45 * reference->width() || measured.height() < 0.45 * reference->height();
  return small && collapsed;
}

bool arrangementDue(QSizeF board, std::optional<QSizeF> lastArranged) {
  if (!lastArranged) return true;
  const double up = 1 + kArrangeTolerance;
  const double down = 1 - kArrangeTolerance;
  return board.width() > up * lastArranged->width() || board.height() > up * lastArranged->height() ||
         board.width() < down * lastArranged->width() || board.height() < down * lastArranged->height();
}

QSizeF fitPanelSizeToBoard(QSizeF size, QSizeF board) {
  const double availableWidth = std::max(board.width() - 2 * kMargin, 0.0);
  const double availableHeight = std::max(board.height() - 2 * kMargin, 0.0);
  const double minWidth = availableWidth >= kMinPanelWidth ? kMinPanelWidth : 0;
  const double minHeight = availableHeight >= kMinPanelHeight ? kMinPanelHeight : 0;
  return {std::clamp(size.width(), minWidth, availableWidth), std::clamp(size.height(), minHeight, availableHeight)};
}

QPointF fitPanelOffsetToBoard(QPointF offset, QSizeF board, QSizeF size) {
  return {std::clamp(offset.x(), 0.0, std::max(board.width() - size.width(), 0.0)),
          std::clamp(offset.y(), 0.0, std::max(board.height() - size.height(), 0.0))};
}

QRectF scalePanel(QRectF panel, QSizeF from, QSizeF to) {
  const double sx = to.width() / from.width();
  const double sy = to.height() / from.height();
  const QSizeF size = fitPanelSizeToBoard(QSizeF(panel.width() * sx, panel.height() * sy), to);
  const QPointF offset = fitPanelOffsetToBoard(QPointF(panel.x() * sx, panel.y() * sy), to, size);
  return {offset, size};
}

QRectF maximizedRect(QSizeF board) { return {1, 0, std::max(board.width() - 2, 0.0), board.height()}; }

QRectF fallbackDockRect(int index, QSizeF board) {
  const double left = std::min(8.0 + 76.0 * std::max(index, 0), std::max(8.0, board.width() - 78));
  const double top = std::max(8.0, board.height() - 28);
  return {left, top, 70, 22};
}

ResizeHandle hitResizeHandle(QPointF p, QSizeF panel) {
  const bool l = p.x() <= kResizeBand;
  const bool r = p.x() >= panel.width() - kResizeBand;
  const bool b = p.y() >= panel.height() - kResizeBand;
  if (l && b) return ResizeHandle::bottomLeft;
  if (r && b) return ResizeHandle::bottomRight;
  if (l) return ResizeHandle::left;
  if (r) return ResizeHandle::right;
  if (b) return ResizeHandle::bottom;
  return ResizeHandle::none;
}

QRectF resizedPanel(QRectF start, ResizeHandle handle, QPointF d) {
  if (handle == ResizeHandle::none) handle = ResizeHandle::bottomRight;
  double w = start.width();
  double x = start.x();
  double h = start.height();
  switch (handle) {
    case ResizeHandle::left:
    case ResizeHandle::bottomLeft:
      w = std::max(start.width() - d.x(), kMinPanelWidth);
      x = start.x() + (start.width() - w);
      break;
    case ResizeHandle::right:
    case ResizeHandle::bottomRight:
      w = std::max(start.width() + d.x(), kMinPanelWidth);
      break;
    default:
      break;
  }
  if (handle == ResizeHandle::bottom || handle == ResizeHandle::bottomLeft || handle == ResizeHandle::bottomRight) {
    h = std::max(start.height() + d.y(), kMinPanelHeight);
  }
  return {x, start.y(), w, h};
}

QString headerIntervalLabel(const QString& interval) {
  const QString text = interval.trimmed();
  if (text.isEmpty()) return {};
  const QChar last = text.back();
  const QString rest = text.chopped(1);
  if (last == u'm') return QStringLiteral("M") + rest;
  if (last == u'h') return QStringLiteral("H") + rest;
  if (last == u'd') return QStringLiteral("D") + rest;
  if (last == u'w') return QStringLiteral("W") + rest;
  if (last == u'M') return QStringLiteral("MN") + rest;
  return text.toUpper();
}

}  // namespace kw::ChartBoardLayout
