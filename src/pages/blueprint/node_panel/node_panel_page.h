#pragma once

#include "blueprint_core/models/blueprint_enums.h"
#include "kit/widgets/kit_widget.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

class QBoxLayout;
class QScrollArea;

namespace kw {

class InputWidget;
class NodeCategoryColumn;
class NodeCategorySection;
class NodePanelController;
class NodeTile;
class TextWidget;

// The node panel: the catalog's node types by category and search text,
// each added with its button or dragged onto the canvas.
class NodePanelPage : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kListInset = 8;

  explicit NodePanelPage(NodePanelController& controller, QWidget* parent = nullptr);
  ~NodePanelPage() override;

  // The category's label key, or "all_label" for none.
  static QString categoryLabel(std::optional<BlueprintNodeCategory> category);

  InputWidget* searchField() const { return search_; }
  NodeCategoryColumn* categoryColumn() const { return column_; }
  const std::vector<NodeCategorySection*>& sections() const { return sections_; }
  // Every tile of the list, section by section.
  std::vector<NodeTile*> tiles() const;
  // Shown in place of the list when nothing passes the filter.
  TextWidget* emptyNotice() const { return empty_; }
  bool isShowingEmptyNotice() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  void build();
  QWidget* buildHeader();
  QWidget* buildCategoryAndContent();
  QWidget* buildCategoryTabs();
  void buildNodeList();

  NodePanelController* controller_;
  InputWidget* search_ = nullptr;
  NodeCategoryColumn* column_ = nullptr;
  QScrollArea* categoryScroll_ = nullptr;
  QScrollArea* list_ = nullptr;
  QBoxLayout* listColumn_ = nullptr;
  // Made on first use and kept: a narrower filter hides them.
  std::map<BlueprintNodeCategory, NodeCategorySection*> sectionsByCategory_;
  TextWidget* empty_ = nullptr;
  std::vector<NodeCategorySection*> sections_;
};

}  // namespace kw
