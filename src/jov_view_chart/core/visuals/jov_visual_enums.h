#pragma once

namespace kw {

// The enumerations of a strategy's visual scene. Consumers branch on the
// members in declaration order, so the order is part of the contract.

// The paint pass of a node. All four passes are painted beneath the trade
// lines: no member lets a strategy draw over an account's order lines.
enum class JovVisualRenderLayer { background, underlay, overlay, annotation };

// The area a node targets: the whole content area, the main candle pane,
// the volume pane, or an indicator sub-pane chosen by index.
enum class JovVisualPaneKind { chart, main, volume, indicator };

// How a timestamp anchor that falls between candles picks a candle.
enum class JovVisualAnchorSnap { left, right, nearest, exact };

enum class JovVisualStrokeStyle { solid, dashed, dotted };

enum class JovVisualPlotStyle { line, lineBreak, stepLine, area, histogram, columns, circles, cross };

// How a bar style colours a candle.
enum class JovVisualBarColorMode { single, theme, trend };

enum class JovVisualTextShape {
  icon,
  circle,
  square,
  diamond,
  triangleUp,
  triangleDown,
  arrowUp,
  arrowDown,
  labelUp,
  labelDown,
  flag,
  text,
};

enum class JovVisualTablePlacement { topLeft, topRight, bottomLeft, bottomRight, paneHeaderStart, paneHeaderEnd };

// Horizontal alignment of a table cell's text.
enum class JovVisualTextAlign { start, center, end };

}  // namespace kw
