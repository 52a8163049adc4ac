#pragma once

#include "blueprint_core/models/blueprint_connection.h"
#include "pages/blueprint/property_panel/blocks/property_connection_tile.h"
#include "pages/blueprint/property_panel/property_panel_block.h"

#include <QString>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace kw {

class PropertyPanelController;
class TextWidget;

// The selected node's connections: a count heading, the no-connections
// line or one tile per connection in document order. Tiles are kept and
// reused, so a rebuild in the middle of a tap never deletes the tapped one.
class PropertyConnectionsSection : public PropertyPanelBlock {
  Q_OBJECT
 public:
  explicit PropertyConnectionsSection(PropertyPanelController& panel, QWidget* parent = nullptr);
  ~PropertyConnectionsSection() override;

  void showConnections(const QString& nodeId, const BlueprintConnectionList& connections,
                       const std::optional<QString>& selectedConnectionId);

  TextWidget* heading() const { return heading_; }
  TextWidget* emptyLine() const { return empty_; }
  // The tiles shown, in order.
  std::vector<detail::ConnectionTile*> tiles() const;

 private:
  PropertyPanelController* panel_;
  TextWidget* heading_ = nullptr;
  TextWidget* empty_ = nullptr;
  QVBoxLayout* tileColumn_ = nullptr;
  std::vector<detail::ConnectionTile*> pool_;
  size_t shown_ = 0;
};

}  // namespace kw
