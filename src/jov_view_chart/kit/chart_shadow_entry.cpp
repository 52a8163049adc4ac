#include "jov_view_chart/kit/chart_shadow_entry.h"

#include "jov_view_chart/widget/top_overlay_host.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kw {

ChartShadowEntry* ChartShadowEntry::attach(QWidget* entry, std::vector<ChartBoxShadow> shadows, double radius) {
  TopOverlayHost* host = TopOverlayHost::of(entry);
  if (!host) return nullptr;
  auto* shadow = new ChartShadowEntry(entry, std::move(shadows), radius);
  host->add(shadow);
  // Added again, so the entry is the one above.
  host->add(entry);
  shadow->follow();
  return shadow;
}

ChartShadowEntry::ChartShadowEntry(QWidget* entry, std::vector<ChartBoxShadow> shadows, double radius)
    : entry_(entry), shadows_(std::move(shadows)), radius_(radius) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  for (const ChartBoxShadow& s : shadows_) {
    const double reach = s.blur + std::max(s.spread, 0.0) + std::max(std::abs(s.offset.x()), std::abs(s.offset.y()));
    margin_ = std::max(margin_, int(std::ceil(reach)) + 1);
  }
  entry->installEventFilter(this);
  // No press ever goes to the shadow, so it can go at once.
  connect(entry, &QObject::destroyed, this, [this] { delete this; });
}

void ChartShadowEntry::follow() {
  if (!entry_) return;
  setGeometry(entry_->geometry().adjusted(-margin_, -margin_, margin_, margin_));
  setVisible(entry_->isVisible());
}

bool ChartShadowEntry::eventFilter(QObject* watched, QEvent* event) {
  if (watched == entry_) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
        follow();
        break;
      default:
        break;
    }
  }
  return false;
}

// A blur is drawn as stacked rounded rectangles growing through its width,
// which fades the edge evenly without a blur filter.
void ChartShadowEntry::paintEvent(QPaintEvent*) {
  if (!entry_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QRectF box(margin_, margin_, entry_->width(), entry_->height());
  for (const ChartBoxShadow& s : shadows_) {
    const QRectF base = box.translated(s.offset).adjusted(-s.spread, -s.spread, s.spread, s.spread);
    const int layers = std::clamp(int(std::ceil(s.blur)), 1, 12);
    QColor layer = s.color;
    layer.setAlphaF(s.color.alphaF() / float(layers));
    for (int i = 0; i < layers; ++i) {
      const double grow = s.blur > 0 ? s.blur * (i + 0.5) / layers - s.blur / 2 : 0;
      const QRectF r = base.adjusted(-grow, -grow, grow, grow);
      const double corner = std::max(0.0, radius_ + grow);
      QPainterPath path;
      path.addRoundedRect(r, corner, corner);
      painter.fillPath(path, layer);
    }
  }
}

}  // namespace kw
