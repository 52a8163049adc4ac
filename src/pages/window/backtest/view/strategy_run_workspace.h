#pragma once

#include "foundation/observable.h"
#include "kit/widgets/kit_widget.h"

#include <QPointer>

#include <functional>

namespace kw {

namespace detail {
class VerticalDividerHandle;
}

// The split workspace of a run window: the run settings panel at the
// width its controller keeps (clamped again at every layout), a 1-pixel
// divider line, and the content column with the rest. A 6-pixel handle
// centred on the line drags the panel's width; the content column keeps at
// least 360 pixels while the window allows.
class StrategyRunWorkspace : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kMinPanelWidth = 180;
  static constexpr double kContentReserve = 360;
  static constexpr double kDividerWidth = 1;
  static constexpr double kHandleWidth = 6;

  // The widest panel a workspace `width` wide allows.
  static double panelUpperLimit(double width);
  // The panel's shown width for the wanted one.
  static double shownPanelWidth(double wanted, double width);
  // The handle's left edge for a shown panel width.
  static double handleLeft(double panelWidth, double width);

  // `panelWidth` is the controller's wanted width, `setPanelWidth` its
  // writer; both outlive the workspace.
  StrategyRunWorkspace(QWidget* panel, QWidget* content, ObservableValue<double>& panelWidth,
                       std::function<void(double)> setPanelWidth, QWidget* parent = nullptr);
  ~StrategyRunWorkspace() override;

  // Applies a drag of `movement` pixels: writes the clamped new width,
  // nothing when the clamp leaves it unchanged.
  void resizeParametersPanel(double movement, double workspaceWidth);

  QWidget* panel() const { return panel_; }
  QWidget* content() const { return content_; }
  QWidget* dividerLine() const { return line_; }
  detail::VerticalDividerHandle* handle() const { return handle_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutParts();

  QWidget* panel_;
  QWidget* content_;
  QWidget* line_;
  detail::VerticalDividerHandle* handle_;
  ObservableValue<double>& panelWidth_;
  std::function<void(double)> setPanelWidth_;
};

}  // namespace kw
