#include "jov_view_chart/core/indicators/indicator_controller.h"

#include <algorithm>
#include <cmath>

namespace kw {

IndicatorController::IndicatorController(const std::vector<IndicatorRendererPtr>& renderers)
    : rendererSerials_(IndicatorRenderer::serialsOf(renderers)) {
  for (const IndicatorRendererPtr& renderer : renderers) {
    if (IndicatorInstancePtr instance = IndicatorInstance::fromRenderer(renderer)) items_.push_back(std::move(instance));
  }
}

std::unique_ptr<IndicatorController> IndicatorController::fromRenderers(
    const std::vector<IndicatorRendererPtr>& renderers) {
  return std::make_unique<IndicatorController>(renderers);
}

std::vector<IndicatorInstancePtr> IndicatorController::mainIndicators() const {
  std::vector<IndicatorInstancePtr> out;
  std::copy_if(items_.begin(), items_.end(), std::back_inserter(out), [](const auto& i) { return i->isMain(); });
  return out;
}

std::vector<IndicatorInstancePtr> IndicatorController::paneIndicators() const {
  std::vector<IndicatorInstancePtr> out;
  std::copy_if(items_.begin(), items_.end(), std::back_inserter(out), [](const auto& i) { return !i->isMain(); });
  return out;
}

bool IndicatorController::builtFrom(const std::vector<IndicatorRendererPtr>& renderers) const {
  return IndicatorRenderer::serialsOf(renderers) == rendererSerials_;
}

void IndicatorController::notify() {
  if (!disposed_) changed_.emit();
}

qsizetype IndicatorController::indexOf(const IndicatorInstancePtr& instance) const {
  const auto at = std::find(items_.begin(), items_.end(), instance);
  return at == items_.end() || !instance ? -1 : qsizetype(at - items_.begin());
}

void IndicatorController::adjustPaneHeight(const IndicatorInstancePtr& instance, double delta) {
  if (!instance || instance->isMain() || indexOf(instance) < 0) return;
  const double wanted = instance->paneHeight() + delta;
  if (std::isnan(wanted)) return;
  const double next = std::clamp(wanted, kMinPaneHeight, kMaxPaneHeight);
  if (next == instance->paneHeight()) return;
  instance->setPaneHeight(next);
  notify();
}

void IndicatorController::toggleMaximized(const IndicatorInstancePtr& instance) {
  if (!instance || instance->isMain() || indexOf(instance) < 0) return;
  const bool was = instance->maximized();
  for (const IndicatorInstancePtr& item : items_) {
    if (!item->isMain()) item->setMaximized(false);
  }
  instance->setMaximized(!was);
  notify();
}

void IndicatorController::toggleVisible(const IndicatorInstancePtr& instance) {
  if (instance) instance->setVisible(!instance->visible());
  notify();
}

void IndicatorController::remove(const IndicatorInstancePtr& instance) {
  const qsizetype at = indexOf(instance);
  if (at >= 0) items_.erase(items_.begin() + at);
  notify();
}

void IndicatorController::moveUp(const IndicatorInstancePtr& instance) {
  if (!instance || instance->isMain()) return;
  const qsizetype at = indexOf(instance);
  if (at <= 0) return;
  qsizetype above = at - 1;
  while (above >= 0 && items_[size_t(above)]->isMain()) --above;
  if (above < 0) return;
  items_.erase(items_.begin() + at);
  items_.insert(items_.begin() + above, instance);
  notify();
}

void IndicatorController::adoptPaneHeights(const IndicatorController& previous) {
  bool changed = false;
  for (const IndicatorInstancePtr& item : items_) {
    if (item->isMain()) continue;
    const auto same = std::find_if(previous.items_.begin(), previous.items_.end(), [&item](const auto& old) {
      return !old->isMain() && old->renderer()->rendererType() == item->renderer()->rendererType();
    });
    if (same == previous.items_.end() || (*same)->paneHeight() == item->paneHeight()) continue;
    item->setPaneHeight((*same)->paneHeight());
    changed = true;
  }
  if (changed) notify();
}

}  // namespace kw
