#pragma once

#include "foundation/service_registry.h"
#include "services/settings/config_service.h"
#include "trading/loading_view_builder.h"

#include <QObject>
#include <QPointer>

namespace kw {

// The full-window mask with the order card while a trading use case talks
// to the exchange; taken down on every way out (at the latest when it goes
// out of scope). Without a ConfigService nothing is shown.
class OrderProgressMask {
 public:
  OrderProgressMask() = default;
  OrderProgressMask(const OrderProgressMask&) = delete;
  OrderProgressMask& operator=(const OrderProgressMask&) = delete;
  ~OrderProgressMask() { hide(); }

  void show() {
    if (!isRegistered<ConfigService>()) return;
    view_ = LoadingViewBuilder::build(QStringLiteral("sending_order_to_exchange"));
    ConfigService::showFullMask(view_.data());
    shown_ = true;
  }
  void hide() {
    if (!shown_) return;
    shown_ = false;
    if (isRegistered<ConfigService>()) ConfigService::hideFullMask();
    if (view_) view_->deleteLater();
    view_ = nullptr;
  }

 private:
  QPointer<QObject> view_;
  bool shown_ = false;
};

}  // namespace kw
