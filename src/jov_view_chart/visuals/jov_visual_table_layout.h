#pragma once

#include "jov_view_chart/core/visuals/jov_visual_enums.h"
#include "jov_view_chart/core/visuals/jov_visual_node.h"
#include "jov_view_chart/core/visuals/jov_visual_style.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace kw {

class ChartCoordinateMapper;
class JovVisualTextPainter;

// What the strategy tables read of the chart view and its layout, in the
// chart view's coordinates.
struct JovVisualTableFrame {
  double contentWidth = 0.0;   // the layout's chart content width
  double contentHeight = 0.0;  // the layout's chart content height
  // In view coordinates, as the mapper gives them (past a left axis).
  std::vector<QRectF> paneHeaderRects{};
  double leftInset = 0.0;   // a price axis on the left, else 0
  double rightInset = 0.0;  // a price axis on the right, else 0
  double height = 0.0;      // the chart view's full height
  double topInset = 0.0;    // the chart's top bar

  // The mapper's layout with the price axis strip as the left or right
  // inset and the view's height.
  static JovVisualTableFrame of(const ChartCoordinateMapper& mapper, double topInset);

  bool operator==(const JovVisualTableFrame&) const = default;
};

// Distances of a panel from the overlay's edges; one of left and right and
// one of top and bottom are set.
struct JovVisualTableEdges {
  std::optional<double> left{};
  std::optional<double> top{};
  std::optional<double> right{};
  std::optional<double> bottom{};

  bool operator==(const JovVisualTableEdges&) const = default;
};

// Laid-out lines of one text in a box.
struct JovVisualTableText {
  QRectF box{};  // the area the lines are placed in
  std::vector<QString> lines{};
  QColor color{};
  int weight = 400;
  JovVisualTextAlign align = JovVisualTextAlign::start;
};

struct JovVisualTableCellBox {
  QRectF rect{};  // the whole cell: its share of the row
  std::optional<QColor> background{};
  JovVisualTableText text{};
};

// One placed table, in overlay coordinates.
struct JovVisualTablePanel {
  QString id{};
  QRectF rect{};
  QColor background{};
  QColor border{};
  std::optional<QRectF> titleBox{};
  JovVisualTableText title{};
  int columns = 1;
  // Row by row, `columns` cells each; rows shorter than the widest get empty cells.
  std::vector<JovVisualTableCellBox> cells{};
};

// The strategy tables of a scene, laid out as panels over the chart: a
// rounded panel with an optional title strip and equal-width columns,
// anchored to a corner of the chart or the header of an indicator pane.
class JovVisualTableLayout {
 public:
  static constexpr double kColumnWidth = 108.0;
  static constexpr double kMinWidth = 180.0;
  static constexpr double kContentShare = 0.82;
  static constexpr double kMinCap = 220.0;
  static constexpr double kEdgeGap = 10.0;
  static constexpr double kTitleRadius = 8.0;
  static constexpr double kTitleGap = 6.0;
  static constexpr double kCellRadius = 6.0;
  static constexpr double kBorderWidth = 1.0;
  static constexpr int kTitleWeight = 700;
  static constexpr int kEmphasizedWeight = 700;
  // Texts wrap at word boundaries; what does not fit in these many lines
  // ends in an ellipsis.
  static constexpr int kMaxTitleLines = 2;
  static constexpr int kMaxCellLines = 3;

  // The widest row's cells × 108, at least 180; at most 82 % of the content
  // width, but that cap is at least 220.
  static double maxWidth(const JovVisualTableNode& table, double contentWidth);
  // The panel's distances from the overlay's edges by its placement. A
  // pane-header placement whose indicator pane does not exist is `topLeft`.
  static JovVisualTableEdges edgesFor(const JovVisualNode& node, const JovVisualTableFrame& frame);

  // Panels for the table nodes (in paint order) on an overlay of the size.
  // One too tall for the room under its anchor moves up to stay on the
  // chart content (the edge gap above its bottom, at most up to the gap).
  static std::vector<JovVisualTablePanel> build(const std::vector<JovVisualNodePtr>& tables,
                                                const JovVisualTableFrame& frame, const JovVisualStyle& style,
                                                QSizeF overlaySize, JovVisualTextPainter& text);
  static JovVisualTablePanel buildPanel(const JovVisualNode& node, const JovVisualTableNode& table,
                                        const JovVisualTableFrame& frame, const JovVisualStyle& style,
                                        QSizeF overlaySize, JovVisualTextPainter& text);

  // Each panel with its own failure guard, later ones over earlier ones.
  static void paint(QPainter& canvas, const std::vector<JovVisualTablePanel>& panels, const JovVisualStyle& style,
                    JovVisualTextPainter& text);
  static void paintPanel(QPainter& canvas, const JovVisualTablePanel& panel, const JovVisualStyle& style,
                         JovVisualTextPainter& text);
};

}  // namespace kw
