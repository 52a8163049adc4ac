#pragma once

#include "blueprint_core/models/blueprint_node_schema.h"
#include "kit/widgets/kit_widget.h"

#include <QPixmap>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QBoxLayout;
class QMimeData;

namespace kw {

class ButtonWidget;
class TextWidget;

using NodeAddCallback = std::function<void(const BlueprintNodeSchema&)>;

// What a node type dragged from the panel carries: its schema id, read by
// the canvas's drop handling.
std::unique_ptr<QMimeData> buildNodeSchemaMimeData(const BlueprintNodeSchema& schema);

// The picture that follows the pointer while a type is dragged: a box
// 200 wide naming it; the box's top-left corner is the picture's.
QPixmap renderNodeDragImage(const QString& title, qreal pixelRatio);

// One node type of the list: title, two lines of description, the add
// button; dragged, it carries the type to the canvas.
class NodeTile : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kDraggingOpacity = 0.35;

  NodeTile(BlueprintNodeSchemaPtr schema, NodeAddCallback onAdd, QWidget* parent = nullptr);

  const BlueprintNodeSchema& schema() const { return *schema_; }
  const BlueprintNodeSchemaPtr& schemaPtr() const { return schema_; }
  ButtonWidget* addButton() const { return add_; }
  TextWidget* titleWidget() const { return title_; }
  TextWidget* descriptionWidget() const { return description_; }
  // Whether a drag of this tile runs now (the tile is dimmed meanwhile).
  bool isDragging() const { return dragging_; }

  int resizeGetHeight(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void placeParts();
  void startDrag();
  double textWidth(int width) const;

  BlueprintNodeSchemaPtr schema_;
  NodeAddCallback onAdd_;
  TextWidget* title_ = nullptr;
  TextWidget* description_ = nullptr;
  ButtonWidget* add_ = nullptr;
  std::optional<QPoint> pressedAt_;
  bool dragging_ = false;
};

// The tiles of one category, one below the other, with room after them.
// Tiles are kept by schema and reused, so narrowing the list by typing
// shows and hides tiles instead of building them again.
class NodeCategorySection : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSpaceAfter = 8;

  NodeCategorySection(BlueprintNodeCategory category, NodeAddCallback onAdd, QWidget* parent = nullptr);

  BlueprintNodeCategory category() const { return category_; }
  // Shows these schemas in this order and hides the other tiles; a schema
  // object it has not seen (the catalog in another language) gets a new tile.
  void showSchemas(const BlueprintNodeSchemaList& schemas);
  // The shown tiles, in order.
  const std::vector<NodeTile*>& tiles() const { return shown_; }

 private:
  BlueprintNodeCategory category_;
  NodeAddCallback onAdd_;
  QBoxLayout* column_ = nullptr;
  std::unordered_map<QString, NodeTile*> tilesById_;
  std::vector<NodeTile*> shown_;
};

// Moves the widget to the index in the layout, when it is elsewhere.
void placeInLayoutAt(QBoxLayout& layout, int index, QWidget* widget);

}  // namespace kw
