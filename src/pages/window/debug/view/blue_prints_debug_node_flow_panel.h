#pragma once

#include "pages/window/debug/view/blue_prints_debug_panel_parts.h"
#include "pages/window/debug/view/blue_prints_debug_panels.h"

#include <QPointer>

#include <optional>

class QScrollArea;

namespace kw {

class InputTextController;
class InputWidget;
class TextWidget;

namespace detail {

// The condition badge of a trace: "true" green, "false" red, "--" grey
// without a condition.
Badge::Options debugConditionBadge(const std::optional<bool>& conditionMatched);

// The node flow: a search field and the node count over the list of the
// shown frame's traces (cards painted only as they scroll into view) and
// the inputs and outputs of the selected one.
class NodeFlowPanel : public BluePrintsDebugPanel {
  Q_OBJECT
 public:
  static constexpr int kSearchHeight = 30;
  static constexpr int kListWidth = 440;
  static constexpr int kCardHeight = 54;
  static constexpr int kCardGap = 6;
  static constexpr int kCardPadding = 10;
  static constexpr int kListRightGap = 8;  // room for the list's scroll bar

  explicit NodeFlowPanel(BluePrintsDebugController& controller, QWidget* parent = nullptr);
  ~NodeFlowPanel() override;

  InputWidget* searchField() const { return search_; }
  TextWidget* countLabel() const { return count_; }
  LazyRowList* traceList() const { return list_; }
  QWidget* listEmptyView() const { return listEmpty_; }
  QWidget* detailsEmptyView() const { return detailsEmpty_; }
  QScrollArea* detailsView() const { return details_; }
  TextWidget* detailsTitle() const { return title_; }
  TextWidget* detailsMeta() const { return meta_; }
  BadgeWrap* detailsBadges() const { return badges_; }
  JsonBlock* inputsBlock() const { return inputs_; }
  JsonBlock* outputsBlock() const { return outputs_; }

  // The badges of a card, right to left as painted: phase, condition.
  static std::vector<Badge::Options> cardBadges(const BluePrintsDebugController::Trace& trace);
  // The row of badges of the details.
  static std::vector<Badge::Options> detailBadges(const BluePrintsDebugController::Trace& trace);

 protected:
  void build() override;

 private:
  QWidget* buildHeader();
  QWidget* buildDetails();
  void paintCard(QPainter& p, const QRect& box, int row) const;
  void tapCard(int row);

  QPointer<InputTextController> keyword_;
  InputWidget* search_ = nullptr;
  TextWidget* count_ = nullptr;
  LazyRowList* list_ = nullptr;
  QWidget* listEmpty_ = nullptr;
  QWidget* detailsEmpty_ = nullptr;
  QScrollArea* details_ = nullptr;
  TextWidget* title_ = nullptr;
  TextWidget* meta_ = nullptr;
  BadgeWrap* badges_ = nullptr;
  JsonBlock* inputs_ = nullptr;
  JsonBlock* outputs_ = nullptr;
};

}  // namespace detail

}  // namespace kw
