#include "pages/window/shortcuts/market_price_shortcut_target.h"

namespace kw {

namespace {

QCoro::Task<void> runCommand(LifetimeGuard guard, std::function<void()> before, MarketPriceShortcutTarget::Action body) {
  if (!guard) co_return;
  if (before) before();
  if (!guard) co_return;
  auto run = body();
  co_await run;
}

}  // namespace

MarketPriceShortcutTarget::~MarketPriceShortcutTarget() {
  clear();
  lifetime_.release();
}

void MarketPriceShortcutTarget::install(std::vector<std::pair<QString, Action>> commands,
                                        std::function<void()> before) {
  MarketPriceShortcutBridge::Handlers handlers;
  for (auto& [id, body] : commands) {
    handlers.insert(id, [guard = lifetime_.guard(), before, body = std::move(body)]() {
      return runCommand(guard, before, body);
    });
  }
  MarketPriceShortcutBridge::setHandlers(std::move(handlers));
  installed_ = MarketPriceShortcutBridge::handlers();
}

void MarketPriceShortcutTarget::clear() {
  if (!isInstalled()) return;
  installed_.reset();
  MarketPriceShortcutBridge::setHandlers({});
}

bool MarketPriceShortcutTarget::isInstalled() const {
  return installed_ != nullptr && MarketPriceShortcutBridge::handlers() == installed_;
}

}  // namespace kw
