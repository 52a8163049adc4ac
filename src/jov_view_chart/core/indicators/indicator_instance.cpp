#include "jov_view_chart/core/indicators/indicator_instance.h"

#include "foundation/scheduler.h"

#include <algorithm>
#include <atomic>

namespace kw {
namespace {

// Charts made in one burst (a restored board) create several instances in
// the same microsecond; ids key hover, collapse and removal tracking.
std::atomic<qint64> lastIdMicros{0};

qint64 nextIdMicros() {
  const qint64 now = clock().nowUs();
  qint64 last = lastIdMicros.load();
  qint64 next = 0;
  do {
    next = std::max(now, last + 1);
  } while (!lastIdMicros.compare_exchange_weak(last, next));
  return next;
}

}  // namespace

IndicatorInstance::IndicatorInstance(QString id, QString name, std::optional<QString> badge,
                                     IndicatorRendererPtr renderer)
    : id_(std::move(id)),
      name_(std::move(name)),
      badge_(std::move(badge)),
      renderer_(std::move(renderer)),
      isMain_(renderer_->isMain()),
      paneHeight_(renderer_->defaultPaneHeight()) {}

std::shared_ptr<IndicatorInstance> IndicatorInstance::fromRenderer(const IndicatorRendererPtr& renderer,
                                                                   std::optional<QString> name,
                                                                   std::optional<QString> badge) {
  if (!renderer) return nullptr;
  QString shown = name ? *name : renderer->shortName().value_or(QString(renderer->rendererType()).remove(QStringLiteral("Renderer")));
  QString id = shown + u'_' + QString::number(nextIdMicros());
  return std::make_shared<IndicatorInstance>(std::move(id), std::move(shown), std::move(badge), renderer);
}

}  // namespace kw
