#pragma once

#include "blueprint_core/models/blueprint_enums.h"
#include "kit/widgets/elided_text_line.h"
#include "kit/widgets/kit_animation.h"
#include "kit/widgets/kit_widget.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace kw {

// One row of the node panel's category column: the filter it sets (none
// for all categories) and its label key.
struct NodeCategoryEntry {
  std::optional<BlueprintNodeCategory> filter;
  QString labelKey;
};

inline constexpr int kNodeCategoryRowCount = 12;
inline constexpr double kNodeCategoryColumnWidth = 90;
inline constexpr double kNodeCategoryRowHeight = 34;
inline constexpr double kNodeCategoryTop = 16;
inline constexpr qint64 kNodeCategorySlideMs = 180;

// The fixed rows, "all" first and then the categories in their enum order.
const std::array<NodeCategoryEntry, kNodeCategoryRowCount>& nodeCategoryEntries();
// The label key of a filter: the category's, or "all_label" for none.
QString nodeCategoryLabelKey(std::optional<BlueprintNodeCategory> filter);
// The row showing a filter; a filter not in the table counts as row 0.
int nodeCategoryRow(std::optional<BlueprintNodeCategory> filter);
// The row under a point's height in the column, if any.
std::optional<int> nodeCategoryRowAt(double y);
inline double nodeCategoryRowTop(double row) { return kNodeCategoryTop + kNodeCategoryRowHeight * row; }

// The category column: painted rows and, behind the selected one, the
// accent highlight that slides to a newly selected row. A tap on a row
// hands its filter to onSelect; the owner then selects the row.
class NodeCategoryColumn : public KitWidget {
  Q_OBJECT
 public:
  explicit NodeCategoryColumn(std::function<void(std::optional<BlueprintNodeCategory>)> onSelect,
                              QWidget* parent = nullptr);

  // Selects the row; a changed row slides the highlight there, or puts it
  // there at once without animate.
  void setSelectedRow(int row, bool animate = true);
  int selectedRow() const { return selected_; }
  // Where the highlight's top sits now, in the column.
  double highlightTop() const { return nodeCategoryRowTop(slide_.value()); }
  // 0 … 1: how far a row shows the selected style now.
  double selectedShare(int row) const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  void paintHighlight(QPainter& painter, double top) const;

  std::function<void(std::optional<BlueprintNodeCategory>)> onSelect_;
  int selected_ = 0;
  KitAnimation slide_{this};
  // Per row, at both weights, so a repaint lays nothing out again.
  std::array<ElidedTextLine, kNodeCategoryRowCount> plainLabels_;
  std::array<ElidedTextLine, kNodeCategoryRowCount> selectedLabels_;
  bool labelsReady_ = false;
};

}  // namespace kw
