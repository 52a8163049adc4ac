#include "kit/widgets/kit_widget.h"

#include "common/i18n/translation.h"

#include <QChildEvent>
#include <QtMath>

#include <cmath>
#include <unordered_set>
#include <vector>

namespace kw {

// Every live control, told of palette and language switches through one
// subscription each instead of one per control.
class KitWidgetRegistry {
 public:
  static KitWidgetRegistry& instance() {
    static KitWidgetRegistry registry;
    return registry;
  }

  void add(KitWidget* w) { live_.insert(w); }
  void remove(KitWidget* w) { live_.erase(w); }

 private:
  KitWidgetRegistry() {
    kitPalette().changes([this](const KitPalette&) { notify(KitWidget::KitChange::palette); }, subscriptions_);
    Translations::instance().changes().subscribe([this] { notify(KitWidget::KitChange::locale); }, subscriptions_);
  }

  void notify(KitWidget::KitChange change) {
    // A control may create or destroy others while it re-translates.
    const std::vector<KitWidget*> snapshot(live_.begin(), live_.end());
    for (KitWidget* w : snapshot) {
      if (live_.contains(w)) w->notifyKitChanged(change);
    }
  }

  std::unordered_set<KitWidget*> live_;
  Lifetime subscriptions_;
};

double kitExtent(double length) {
  if (std::isnan(length) || length <= 0) return 0;
  return std::min(length, kMaxKitExtent);
}

int kitPixels(double length) { return qCeil(kitExtent(length) - 1e-9); }

void kitWatchTree(QWidget* widget, QObject* filter) {
  widget->installEventFilter(filter);
  for (QWidget* inner : widget->findChildren<QWidget*>()) inner->installEventFilter(filter);
}

void kitWatchAddedChild(QEvent* event, QObject* filter) {
  if (event->type() != QEvent::ChildAdded) return;
  QObject* added = static_cast<QChildEvent*>(event)->child();
  if (added->isWidgetType()) kitWatchTree(static_cast<QWidget*>(added), filter);
}

KitWidget::KitWidget(QWidget* parent) : QWidget(parent) { KitWidgetRegistry::instance().add(this); }

KitWidget::~KitWidget() {
  KitWidgetRegistry::instance().remove(this);
  lifetime_.release();
}

int KitWidget::resizeGetHeight(int) const { return sizeHint().height(); }

void KitWidget::resizeToWidth(int width) { resize(width, resizeGetHeight(width)); }

void KitWidget::kitChanged(KitChange) {}

void KitWidget::relayout() {
  updateGeometry();
  update();
}

void KitWidget::setHeightForWidth(bool on) {
  if (heightForWidth_ == on) return;
  heightForWidth_ = on;
  QSizePolicy policy = sizePolicy();
  policy.setHeightForWidth(on);
  setSizePolicy(policy);
  updateGeometry();
}

void KitWidget::notifyKitChanged(KitChange change) {
  kitChanged(change);
  if (change == KitChange::locale) {
    relayout();
  } else {
    update();
  }
}

}  // namespace kw
