#pragma once

#include "pages/blueprint/index/page/blueprint_page_layout.h"

#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>

namespace kw {

class BlueprintCanvasController;
class BlueprintCanvasPage;
class NodePanelController;
class NodePanelPage;
class MyBlueprintController;
class MyBlueprintPage;
class PropertyPanelController;
class PropertyPanelPage;

namespace detail {

// A drag handle over a divider line. It takes the pointer over its whole
// band, shows the resize cursor and hands on the movement along its axis of
// every pointer move while pressed.
class DividerHandle : public QWidget {
  Q_OBJECT
 public:
  DividerHandle(Qt::Orientation movement, std::function<void(double)> onMove, QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Qt::Orientation movement_;
  std::function<void(double)> onMove_;
  std::optional<QPointF> last_;
};

// Over a vertical line: horizontal movement, the column-resize cursor.
class VerticalDividerHandle : public DividerHandle {
  Q_OBJECT
 public:
  explicit VerticalDividerHandle(std::function<void(double)> onMove, QWidget* parent = nullptr)
      : DividerHandle(Qt::Horizontal, std::move(onMove), parent) {}
};

// Over a horizontal line: vertical movement, the row-resize cursor.
class HorizontalDividerHandle : public DividerHandle {
  Q_OBJECT
 public:
  explicit HorizontalDividerHandle(std::function<void(double)> onMove, QWidget* parent = nullptr)
      : DividerHandle(Qt::Vertical, std::move(onMove), parent) {}
};

}  // namespace detail

// The blueprint editor: the node panel above the blueprint list on the
// left, the canvas page in the centre, the property panel on the right,
// split by one-pixel lines whose handles resize the side columns and the
// list. The sizes live with the page only.
class BlueprintPage : public QWidget {
  Q_OBJECT
 public:
  BlueprintPage(BlueprintCanvasController& canvas, NodePanelController& nodePanel, MyBlueprintController& myBlueprint,
                PropertyPanelController& propertyPanel, QWidget* parent = nullptr);
  // Over the registered controllers, found now; the panels are built by
  // ensureBuilt, before the page is first shown. The main window makes
  // every tab at start and most sessions never open the editor, whose
  // panels hold some 2 MB (the node panel alone a tile per node).
  explicit BlueprintPage(QWidget* parent = nullptr);
  ~BlueprintPage() override;

  // Builds the panels if they are not yet built, laid out at the page's
  // size. The page reads its state from the controllers, so a page built
  // late shows what one built at start would show by then.
  void ensureBuilt();
  bool isBuilt() const { return !controllers_; }

  const BlueprintPageSizes& sizes() const { return sizes_; }
  const BlueprintColumnLayout& columns() const { return columns_; }
  const BlueprintLeftColumnLayout& leftColumn() const { return leftColumn_; }

  // The panels and handles; null until the page is built.
  NodePanelPage* nodePanel() const { return nodePanel_; }
  MyBlueprintPage* blueprintList() const { return blueprintList_; }
  BlueprintCanvasPage* canvasPage() const { return canvasPage_; }
  PropertyPanelPage* rightPanel() const { return rightPanel_; }
  detail::VerticalDividerHandle* leftHandle() const { return leftHandle_; }
  detail::VerticalDividerHandle* rightHandle() const { return rightHandle_; }
  detail::HorizontalDividerHandle* listHandle() const { return listHandle_; }

  // A handle's move, against the bounds of the last layout pass.
  void resizeLeft(double dx, double availableWidth, double shownRight);
  void resizeRight(double dx, double availableWidth, double shownLeft);
  void resizeBlueprintList(double dy);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildLeftPanel(NodePanelController& nodePanel, MyBlueprintController& myBlueprint);
  void buildCenterPanel(BlueprintCanvasController& canvas);
  void buildRightPanel(PropertyPanelController& propertyPanel);
  QWidget* buildVerticalDividerLine();
  QWidget* buildHorizontalDividerLine();
  void layoutColumns();

  // Until the page is built, what it is built over.
  struct Controllers {
    BlueprintCanvasController* canvas;
    NodePanelController* nodePanel;
    MyBlueprintController* myBlueprint;
    PropertyPanelController* propertyPanel;
  };
  std::optional<Controllers> controllers_;
  BlueprintPageSizes sizes_;
  BlueprintColumnLayout columns_;
  BlueprintLeftColumnLayout leftColumn_;
  NodePanelPage* nodePanel_ = nullptr;
  MyBlueprintPage* blueprintList_ = nullptr;
  QWidget* listLine_ = nullptr;
  BlueprintCanvasPage* canvasPage_ = nullptr;
  PropertyPanelPage* rightPanel_ = nullptr;
  QWidget* leftLine_ = nullptr;
  QWidget* rightLine_ = nullptr;
  detail::VerticalDividerHandle* leftHandle_ = nullptr;
  detail::VerticalDividerHandle* rightHandle_ = nullptr;
  detail::HorizontalDividerHandle* listHandle_ = nullptr;
};

}  // namespace kw
