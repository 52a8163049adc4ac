#pragma once

#include "blueprint_core/models/blueprint_connection.h"
#include "pages/blueprint/property_panel/property_panel_block.h"

#include <QString>

namespace kw {

class ButtonWidget;
class PropertyPanelController;
class TextWidget;

// The selected connection shown alone: its flow kind, its two ends (a node
// without a schema shows as "-") and its delete button.
class PropertyConnectionInfo : public PropertyPanelBlock {
  Q_OBJECT
 public:
  explicit PropertyConnectionInfo(PropertyPanelController& panel, QWidget* parent = nullptr);
  ~PropertyConnectionInfo() override;

  void showConnection(const BlueprintConnection& connection);

  const QString& connectionId() const { return connectionId_; }
  TextWidget* typeLine() const { return type_; }
  TextWidget* endpointsLine() const { return endpoints_; }
  ButtonWidget* deleteButton() const { return delete_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PropertyPanelController* panel_;
  QString connectionId_;
  TextWidget* type_ = nullptr;
  TextWidget* endpoints_ = nullptr;
  ButtonWidget* delete_ = nullptr;
};

}  // namespace kw
