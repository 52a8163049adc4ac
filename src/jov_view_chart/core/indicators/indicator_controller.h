#pragma once

#include "foundation/observable.h"
#include "jov_view_chart/core/indicators/indicator_instance.h"
#include "jov_view_chart/core/indicators/indicator_renderer.h"

#include <functional>
#include <memory>
#include <vector>

namespace kw {

// The indicators of one chart in display order: main-pane and sub-pane
// instances interleaved, sub panes stacked top to bottom in list order.
// Listeners are told after every change (remove, reorder, visibility,
// maximising, pane height), synchronously; both painters repaint then.
// Operations that do not apply (a main-pane instance given to a pane
// operation, an instance not in the list, the first pane moved up) change
// nothing and tell no one, except remove and toggleVisible, which always tell.
class IndicatorController {
 public:
  // Heights adjustPaneHeight writes stay within these.
  static constexpr double kMinPaneHeight = 30;
  static constexpr double kMaxPaneHeight = 600;

  IndicatorController() = default;
  // One instance per renderer, in order; null renderers are left out.
  explicit IndicatorController(const std::vector<IndicatorRendererPtr>& renderers);
  IndicatorController(const IndicatorController&) = delete;
  IndicatorController& operator=(const IndicatorController&) = delete;

  static std::unique_ptr<IndicatorController> fromRenderers(const std::vector<IndicatorRendererPtr>& renderers);

  // Copies of the list; the instances are the controller's own.
  std::vector<IndicatorInstancePtr> items() const { return items_; }
  std::vector<IndicatorInstancePtr> mainIndicators() const;
  std::vector<IndicatorInstancePtr> paneIndicators() const;

  // Whether this controller was built from these renderers in this order,
  // by serial: the chart view builds a new controller when it was not.
  bool builtFrom(const std::vector<IndicatorRendererPtr>& renderers) const;

  // A sub pane's body height plus delta, clamped to [30, 600].
  void adjustPaneHeight(const IndicatorInstancePtr& instance, double delta);
  // Maximises a sub pane and restores every other; on the maximised one, restores it.
  void toggleMaximized(const IndicatorInstancePtr& instance);
  // Any instance, in the list or not.
  void toggleVisible(const IndicatorInstancePtr& instance);
  // The first element that is this very instance.
  void remove(const IndicatorInstancePtr& instance);
  // A sub pane takes the list position of the nearest sub pane above it.
  void moveUp(const IndicatorInstancePtr& instance);
  // Each sub-pane instance takes the pane height of the first sub-pane
  // instance of `previous` with the same renderer kind, so a new renderer
  // list keeps the sizes the user dragged.
  void adoptPaneHeights(const IndicatorController& previous);
  // An instance's renderer was changed in place (the settings dialog): the
  // listeners repaint with the new settings.
  void notifyChanged() { notify(); }
  void listen(std::function<void()> listener, Lifetime& lifetime) { changed_.subscribe(std::move(listener), lifetime); }
  // Afterwards no one is told; the list stays readable.
  void dispose() { disposed_ = true; }
  bool disposed() const { return disposed_; }

 private:
  void notify();
  qsizetype indexOf(const IndicatorInstancePtr& instance) const;

  std::vector<IndicatorInstancePtr> items_;
  std::vector<quint64> rendererSerials_;
  Signal<> changed_;
  bool disposed_ = false;
};

}  // namespace kw
