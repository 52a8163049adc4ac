#include "trading/chart_window/loading_view_builder.h"

#include "foundation/installed_hook.h"

namespace kw {
namespace {

using Hook = InstalledHook<LoadingViewBuilder, LoadingViewBuilder::Builder>;

}  // namespace

void LoadingViewBuilder::install(Builder builder) { Hook::install(std::move(builder)); }

bool LoadingViewBuilder::installed() { return static_cast<bool>(Hook::current()); }

QObject* LoadingViewBuilder::build(const QString& text) {
  const Builder builder = Hook::current();
  return builder ? builder(text) : nullptr;
}

}  // namespace kw
