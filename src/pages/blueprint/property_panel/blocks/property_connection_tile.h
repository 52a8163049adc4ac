#pragma once

#include "blueprint_core/models/blueprint_connection.h"
#include "kit/style/kit_palette.h"
#include "kit/style/screen_colors.h"
#include "kit/widgets/kit_action.h"
#include "pages/blueprint/property_panel/property_panel_block.h"

#include <QString>

#include <functional>

namespace kw {

class ButtonWidget;
class TextWidget;

// A node's title for a connection line, by node id.
using ConnectionNodeTitle = std::function<QString(const QString& nodeId)>;

// "source.port -> target.port", each node by its title.
QString connectionEndpointsText(const BlueprintConnection& connection, const ConnectionNodeTitle& titleOf);

namespace detail {

// One connection of the selected node: its direction and flow kind, its
// two ends, and a delete icon. A tap beside the icon selects it.
class ConnectionTile : public PropertyPanelBlock {
  Q_OBJECT
 public:
  static constexpr QRgb kOutputColor = kWireData;
  static constexpr QRgb kDeleteColor = kitDarkRgb(KitColorRole::signalBad);

  struct Actions {
    KitAction<QString> onTap{};     // the connection id
    KitAction<QString> onDelete{};  // the connection id
  };

  explicit ConnectionTile(Actions actions, QWidget* parent = nullptr);
  ~ConnectionTile() override;

  void showConnection(const BlueprintConnection& connection, const QString& currentNodeId, bool selected,
                      const ConnectionNodeTitle& titleOf);

  const QString& connectionId() const { return connectionId_; }
  bool isSelected() const { return selected_; }
  bool isOutput() const { return output_; }
  TextWidget* directionLine() const { return direction_; }
  TextWidget* endpointsLine() const { return endpoints_; }
  ButtonWidget* deleteButton() const { return delete_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Actions actions_;
  QString connectionId_;
  bool selected_ = false;
  bool output_ = false;
  bool pressed_ = false;
  TextWidget* direction_ = nullptr;
  TextWidget* endpoints_ = nullptr;
  ButtonWidget* delete_ = nullptr;
};

}  // namespace detail
}  // namespace kw
