#include "kit/components/chart/tools_bar/chart_toolbar_slot.h"

#include <QHBoxLayout>

namespace kw {

ChartToolbarSlot::ChartToolbarSlot(const QString& name, Resolver resolver, Builder builder, Signal<>* contextChanged,
                                   QWidget* parent)
    : QWidget(parent), resolver_(std::move(resolver)), builder_(std::move(builder)) {
  setObjectName(name);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (contextChanged) contextChanged->subscribe([this] { rebuild(); }, lifetime_);
  rebuild();
}

void ChartToolbarSlot::rebuild() {
  watches_.release();
  if (content_) {
    content_->hide();
    layout()->removeWidget(content_);
    // Out of the tree at once, so the slot's children are only what it shows.
    content_->setParent(nullptr);
    content_->deleteLater();
  }
  ++buildCount_;
  const std::optional<ChartToolsBarContext> context = resolver_ ? resolver_() : std::nullopt;
  content_ = builder_ ? builder_(context, *this) : nullptr;
  if (content_) {
    layout()->addWidget(content_);
    content_->show();
  }
  setVisible(content_ != nullptr);
}

}  // namespace kw
