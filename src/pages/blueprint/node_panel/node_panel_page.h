#pragma once

#include <QWidget>

namespace kw {

class NodePanelController;

// The node panel: the catalog's node types by category and search text,
// each added with its button or dragged onto the canvas.
class NodePanelPage : public QWidget {
  Q_OBJECT
 public:
  explicit NodePanelPage(NodePanelController& controller, QWidget* parent = nullptr);
  ~NodePanelPage() override;

 private:
  NodePanelController* controller_;
};

}  // namespace kw
