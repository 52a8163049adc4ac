#include "jov_view_chart/visuals/jov_visual_table_layout.h"

#include "jov_view_chart/core/chart_coordinate_mapper.h"
#include "jov_view_chart/visuals/jov_visual_paint_guard.h"
#include "jov_view_chart/visuals/jov_visual_text_painter.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

using Placement = JovVisualTablePlacement;

JovVisualTableText layoutText(const QString& content, const QRectF& box, const QColor& color, int weight,
                              JovVisualTextAlign align, int maxLines, double fontSize, JovVisualTextPainter& text) {
  return JovVisualTableText{box, text.wrap(content, fontSize, weight, box.width(), maxLines), color, weight, align};
}

double blockHeight(const JovVisualTableText& block, double fontSize, JovVisualTextPainter& text) {
  return double(block.lines.size()) * text.lineHeight(fontSize, block.weight);
}

void paintText(QPainter& canvas, const JovVisualTableText& block, double fontSize, JovVisualTextPainter& text) {
  const double lineHeight = text.lineHeight(fontSize, block.weight);
  // Vertically centred in its box.
  double top = block.box.top() + (block.box.height() - double(block.lines.size()) * lineHeight) / 2.0;
  for (const QString& line : block.lines) {
    const double width = text.advance(line, fontSize, block.weight);
    double left = block.box.left();
    if (block.align == JovVisualTextAlign::center) left += (block.box.width() - width) / 2.0;
    if (block.align == JovVisualTextAlign::end) left += block.box.width() - width;
    text.paint(canvas, QPointF(left, top), line, block.color, fontSize, block.weight);
    top += lineHeight;
  }
}

}  // namespace

JovVisualTableFrame JovVisualTableFrame::of(const ChartCoordinateMapper& mapper, double topInset) {
  JovVisualTableFrame frame;
  frame.contentWidth = mapper.chartContentWidth();
  frame.contentHeight = mapper.chartContentHeight();
  frame.paneHeaderRects = mapper.paneHeaderRects();
  const QRectF axis = mapper.priceAxisRect();
  if (!axis.isEmpty()) {
    if (mapper.plotLeft() > 0.0) {
      frame.leftInset = axis.width();
    } else {
      frame.rightInset = axis.width();
    }
  }
  frame.height = mapper.viewSize().height();
  frame.topInset = topInset;
  return frame;
}

double JovVisualTableLayout::maxWidth(const JovVisualTableNode& table, double contentWidth) {
  size_t columns = 1;
  for (const JovVisualTableRow& row : table.rows) columns = std::max(columns, row.cells.size());
  const double wanted = std::max(double(columns) * kColumnWidth, kMinWidth);
  const double cap = std::max(std::isfinite(contentWidth) ? contentWidth * kContentShare : 0.0, kMinCap);
  return std::min(wanted, cap);
}

JovVisualTableEdges JovVisualTableLayout::edgesFor(const JovVisualNode& node, const JovVisualTableFrame& frame) {
  const auto* table = node.as<JovVisualTableNode>();
  const Placement placement = table ? table->placement : Placement::topRight;
  const double bottomGap = std::max(frame.height - frame.contentHeight, 0.0);
  const double left = frame.leftInset + kEdgeGap;
  const double top = frame.topInset + kEdgeGap;
  const double right = frame.rightInset + kEdgeGap;
  const double bottom = bottomGap + kEdgeGap;
  std::optional<QRectF> header;
  if (placement == Placement::paneHeaderStart || placement == Placement::paneHeaderEnd) {
    const JovVisualPaneTarget& pane = node.pane();
    if (pane.kind == JovVisualPaneKind::indicator && pane.index && *pane.index >= 0 &&
        size_t(*pane.index) < frame.paneHeaderRects.size()) {
      header = frame.paneHeaderRects[size_t(*pane.index)];
    }
  }
  switch (placement) {
    case Placement::topLeft:
      return {.left = left, .top = top};
    case Placement::topRight:
      return {.top = top, .right = right};
    case Placement::bottomLeft:
      return {.left = left, .bottom = bottom};
    case Placement::bottomRight:
      return {.right = right, .bottom = bottom};
    case Placement::paneHeaderStart:
      if (!header) return {.left = left, .top = top};
      // The header already starts past a left axis.
      return {.left = header->left() + kEdgeGap, .top = header->top() + kEdgeGap};
    case Placement::paneHeaderEnd:
      if (!header) return {.left = left, .top = top};
      return {.top = header->top() + kEdgeGap, .right = right};
  }
  return {.left = left, .top = top};
}

JovVisualTablePanel JovVisualTableLayout::buildPanel(const JovVisualNode& node, const JovVisualTableNode& table,
                                                     const JovVisualTableFrame& frame, const JovVisualStyle& style,
                                                     QSizeF overlaySize, JovVisualTextPainter& text) {
  const JovVisualTextStyle& look = style.tableTextStyle;
  const QMarginsF& pad = style.panelPadding;
  const QMarginsF& cellPad = style.cellPadding;
  JovVisualTablePanel panel;
  panel.id = node.id();
  panel.background = QColor::fromRgba(table.backgroundColor.value_or(style.panelColor));
  panel.border = QColor::fromRgba(table.borderColor.value_or(style.panelBorderColor));

  // Laid out at the origin, then moved to its place.
  const double width = maxWidth(table, frame.contentWidth);
  const double innerWidth = std::max(width - pad.left() - pad.right(), 0.0);
  double y = pad.top();
  if (table.title && !table.title->isEmpty()) {
    const QRectF textBox(pad.left() + cellPad.left(), y + cellPad.top(),
                         std::max(innerWidth - cellPad.left() - cellPad.right(), 0.0), 0.0);
    panel.title = layoutText(*table.title, textBox, QColor::fromRgba(look.color), kTitleWeight,
                             JovVisualTextAlign::start, kMaxTitleLines, look.fontSize, text);
    panel.title.box.setHeight(blockHeight(panel.title, look.fontSize, text));
    const double boxHeight = panel.title.box.height() + cellPad.top() + cellPad.bottom();
    panel.titleBox = QRectF(pad.left(), y, innerWidth, boxHeight);
    y += boxHeight + kTitleGap;
  }

  size_t columns = 1;
  for (const JovVisualTableRow& row : table.rows) columns = std::max(columns, row.cells.size());
  panel.columns = int(columns);
  const double columnWidth = innerWidth / double(columns);
  const double textWidth = std::max(columnWidth - cellPad.left() - cellPad.right(), 0.0);
  static const JovVisualTableCell kEmptyCell{};
  for (const JovVisualTableRow& row : table.rows) {
    const size_t first = panel.cells.size();
    double rowHeight = 0.0;
    for (size_t c = 0; c < columns; ++c) {
      const JovVisualTableCell& cell = c < row.cells.size() ? row.cells[c] : kEmptyCell;
      const int weight = cell.emphasize ? kEmphasizedWeight : look.fontWeight;
      JovVisualTableCellBox box;
      if (cell.backgroundColor) box.background = QColor::fromRgba(*cell.backgroundColor);
      box.text = layoutText(cell.text, QRectF(0, 0, textWidth, 0), QColor::fromRgba(cell.textColor.value_or(look.color)),
                            weight, cell.align, kMaxCellLines, look.fontSize, text);
      rowHeight = std::max(rowHeight, blockHeight(box.text, look.fontSize, text) + cellPad.top() + cellPad.bottom());
      panel.cells.push_back(std::move(box));
    }
    for (size_t c = 0; c < columns; ++c) {
      JovVisualTableCellBox& box = panel.cells[first + c];
      box.rect = QRectF(pad.left() + double(c) * columnWidth, y, columnWidth, rowHeight);
      box.text.box = box.rect.marginsRemoved(cellPad);
    }
    y += rowHeight;
  }
  const double height = y + pad.bottom();

  const JovVisualTableEdges edges = edgesFor(node, frame);
  const double left = edges.left ? *edges.left : overlaySize.width() - edges.right.value_or(0.0) - width;
  double top = edges.top ? *edges.top : overlaySize.height() - edges.bottom.value_or(0.0) - height;
  // A panel taller than the room under its anchor (a small board panel
  // below an open quick-trade panel) would run off the chart: it moves up
  // to end the edge gap above the time axis, but no higher than the gap.
  const double lowest = frame.contentHeight - kEdgeGap - height;
  if (frame.contentHeight > 0.0 && top > lowest) top = std::max(lowest, kEdgeGap);
  const QPointF offset(left, top);
  panel.rect = QRectF(offset, QSizeF(width, height));
  if (panel.titleBox) {
    panel.titleBox->translate(offset);
    panel.title.box.translate(offset);
  }
  for (JovVisualTableCellBox& box : panel.cells) {
    box.rect.translate(offset);
    box.text.box.translate(offset);
  }
  return panel;
}

std::vector<JovVisualTablePanel> JovVisualTableLayout::build(const std::vector<JovVisualNodePtr>& tables,
                                                             const JovVisualTableFrame& frame,
                                                             const JovVisualStyle& style, QSizeF overlaySize,
                                                             JovVisualTextPainter& text) {
  std::vector<JovVisualTablePanel> panels;
  panels.reserve(tables.size());
  for (const JovVisualNodePtr& node : tables) {
    if (const auto* table = node ? node->as<JovVisualTableNode>() : nullptr) {
      panels.push_back(buildPanel(*node, *table, frame, style, overlaySize, text));
    }
  }
  return panels;
}

void JovVisualTableLayout::paintPanel(QPainter& canvas, const JovVisualTablePanel& panel, const JovVisualStyle& style,
                                      JovVisualTextPainter& text) {
  const double fontSize = style.tableTextStyle.fontSize;
  canvas.setRenderHint(QPainter::Antialiasing, true);
  // The border lies inside the panel's edge, as the panel's own outline.
  const double half = kBorderWidth / 2.0;
  canvas.setPen(QPen(panel.border, kBorderWidth));
  canvas.setBrush(panel.background);
  canvas.drawRoundedRect(panel.rect.adjusted(half, half, -half, -half), style.panelRadius - half,
                         style.panelRadius - half);
  if (panel.titleBox) {
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(QColor::fromRgba(style.titleColor));
    canvas.drawRoundedRect(*panel.titleBox, kTitleRadius, kTitleRadius);
    paintText(canvas, panel.title, fontSize, text);
  }
  for (const JovVisualTableCellBox& cell : panel.cells) {
    if (cell.background) {
      canvas.setPen(Qt::NoPen);
      canvas.setBrush(*cell.background);
      canvas.drawRoundedRect(cell.rect, kCellRadius, kCellRadius);
    }
    paintText(canvas, cell.text, fontSize, text);
  }
}

void JovVisualTableLayout::paint(QPainter& canvas, const std::vector<JovVisualTablePanel>& panels,
                                 const JovVisualStyle& style, JovVisualTextPainter& text) {
  for (const JovVisualTablePanel& panel : panels) {
    JovVisualPaintGuard::run(canvas, QStringLiteral("JovVisualTableLayout.paint"), QStringLiteral("table"), panel.id,
                             [&] { paintPanel(canvas, panel, style, text); });
  }
}

}  // namespace kw
