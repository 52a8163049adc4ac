#pragma once

#include "kit/widgets/kit_widget.h"
#include "pages/window/debug/controller/blue_prints_debug_controller.h"

#include <QRectF>
#include <QString>

#include <utility>
#include <vector>

class QVBoxLayout;

namespace kw {

// The strip of the debug window's six panel tabs; a tap makes its tab the
// controller's active one, and the strip follows the active tab.
class BluePrintsDebugTabStrip : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 34;
  static constexpr int kTabHeight = 28;
  static constexpr double kLead = 10;
  static constexpr double kGap = 8;
  static constexpr double kPadding = 12;

  explicit BluePrintsDebugTabStrip(BluePrintsDebugController& controller, QWidget* parent = nullptr);
  ~BluePrintsDebugTabStrip() override;

  // The tabs in their order with their labels: a translation key, or the
  // text itself where `literal` is set.
  struct TabLabel {
    BluePrintsDebugPanelTab tab;
    QString text;
    bool literal = false;
  };
  static const std::vector<TabLabel>& tabs();
  static QString labelOf(const TabLabel& label);
  QRectF tabRect(int index) const;

  QSize sizeHint() const override { return {600, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  int tabAt(QPointF position) const;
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

  // The panel shown now, built anew on every tab switch.
  QWidget* panel() const { return panel_; }
  // What shows instead of the panel while the cursor stands past the
  // newest recorded step.
  QWidget* notRecordedNotice() const { return notRecorded_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void showTab(BluePrintsDebugPanelTab tab);
  void showRecordedOrNotice();

  BluePrintsDebugController& controller_;
  QVBoxLayout* layout_ = nullptr;
  QWidget* panel_ = nullptr;
  QWidget* notRecorded_ = nullptr;
};

namespace detail {

// The base of the six panels: each reads the controller while it builds
// and builds again when what it read changes. A build that throws is
// reported in one line and leaves the panel as it was.
class BluePrintsDebugPanel : public KitWidget {
  Q_OBJECT
 public:
  explicit BluePrintsDebugPanel(BluePrintsDebugController& controller, QWidget* parent = nullptr);

  // Builds again from the controller now.
  void rebuild();

 protected:
  virtual void build() = 0;
  // Builds again whenever the frame under the playback cursor or its
  // views may have changed.
  void rebuildOnFrameChanges();
  template <class Observable>
  void rebuildOn(Observable& observable) {
    observable.changes([this](const auto&) { rebuild(); }, lifetime());
  }
  void kitChanged(KitChange change) override;
  void paintEvent(QPaintEvent* event) override;

  BluePrintsDebugController& controller_;
};

}  // namespace detail

}  // namespace kw
