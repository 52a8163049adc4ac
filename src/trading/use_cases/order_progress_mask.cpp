#include "trading/use_cases/order_progress_mask.h"

#include "foundation/installed_hook.h"
#include "foundation/service_registry.h"
#include "services/settings/config_service.h"

namespace kw {
namespace {

using Hook = InstalledHook<OrderProgressMask, OrderProgressMask::Builder>;

}  // namespace

void OrderProgressMask::install(Builder builder) { Hook::install(std::move(builder)); }

bool OrderProgressMask::installed() { return static_cast<bool>(Hook::current()); }

void OrderProgressMask::show() {
  if (shown_ || !isRegistered<ConfigService>()) return;
  view_ = callInstalled(Hook::current());
  ConfigService::showFullMask(view_.data());
  shown_ = true;
}

void OrderProgressMask::hide() {
  if (!shown_) return;
  shown_ = false;
  if (isRegistered<ConfigService>()) ConfigService::hideFullMask();
  if (view_) view_->deleteLater();
  view_ = nullptr;
}

}  // namespace kw
