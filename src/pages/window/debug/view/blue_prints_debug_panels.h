#pragma once

#include "kit/widgets/kit_widget.h"

namespace kw {

class BluePrintsDebugController;

// The strip of the debug window's six panel tabs; a tap makes its tab the
// controller's active one, and the strip follows the active tab.
class BluePrintsDebugTabStrip : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 34;

  explicit BluePrintsDebugTabStrip(BluePrintsDebugController& controller, QWidget* parent = nullptr);
  ~BluePrintsDebugTabStrip() override;

 private:
  BluePrintsDebugController& controller_;
};

// The panel of the active tab (node flow, condition, order, variable, log
// or UI) for the frame under the playback cursor; it keeps nothing of its
// own and rebuilds from the controller.
class BluePrintsDebugTabContent : public KitWidget {
  Q_OBJECT
 public:
  explicit BluePrintsDebugTabContent(BluePrintsDebugController& controller, QWidget* parent = nullptr);
  ~BluePrintsDebugTabContent() override;

 private:
  BluePrintsDebugController& controller_;
};

}  // namespace kw
