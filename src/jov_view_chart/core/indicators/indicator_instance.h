#pragma once

#include "jov_view_chart/core/indicators/indicator_renderer.h"

#include <QString>

#include <memory>
#include <optional>

namespace kw {

// One indicator on one chart: its renderer and the chart's display state.
// Identity counts: the controller and the chart view hold instances as
// shared objects and compare them by address, and by id across controllers.
// visible, maximized and paneHeight change through IndicatorController's
// operations, and the chart view carries pane heights over.
class IndicatorInstance {
 public:
  // isMain and paneHeight come from the renderer, which must not be null.
  IndicatorInstance(QString id, QString name, std::optional<QString> badge, IndicatorRendererPtr renderer);

  // name: the given one, else the renderer's shortName, else its kind name
  // with "Renderer" taken out; id: name + "_" + microseconds since the
  // epoch, past the last id made so that two are never equal. Null for a
  // null renderer.
  static std::shared_ptr<IndicatorInstance> fromRenderer(const IndicatorRendererPtr& renderer,
                                                         std::optional<QString> name = std::nullopt,
                                                         std::optional<QString> badge = std::nullopt);

  const QString& id() const { return id_; }
  // The legend key.
  const QString& name() const { return name_; }
  // Shown for a main-pane instance whose renderer gives no badge values.
  const std::optional<QString>& badge() const { return badge_; }
  const IndicatorRendererPtr& renderer() const { return renderer_; }
  // As the renderer said at creation; never refreshed.
  bool isMain() const { return isMain_; }
  bool visible() const { return visible_; }
  // A maximised sub pane fills the chart.
  bool maximized() const { return maximized_; }
  // Body height of the sub pane below its header, in pixels.
  double paneHeight() const { return paneHeight_; }

  void setVisible(bool visible) { visible_ = visible; }
  void setMaximized(bool maximized) { maximized_ = maximized; }
  void setPaneHeight(double height) { paneHeight_ = height; }

 private:
  QString id_;
  QString name_;
  std::optional<QString> badge_;
  IndicatorRendererPtr renderer_;
  bool isMain_;
  bool visible_ = true;
  bool maximized_ = false;
  double paneHeight_;
};

using IndicatorInstancePtr = std::shared_ptr<IndicatorInstance>;

}  // namespace kw
