#include "windowing/widgets/app_window_collection_host.h"

#include "common/i18n/translation.h"
#include "engine/ui_engine.h"
#include "windowing/models/app_window_entry.h"
#include "windowing/widgets/app_window_placeholder_page.h"

namespace kw {

AppWindowCollectionHost::AppWindowCollectionHost(UiEngine& engine, MainBuilder mainApplication, QObject* parent)
    : QObject(parent), engine_(&engine), mainApplication_(std::move(mainApplication)) {
  connect(engine_, &UiEngine::viewsChanged, this, &AppWindowCollectionHost::syncViews);
  syncViews();
}

AppWindowCollectionHost::~AppWindowCollectionHost() = default;

QWidget* AppWindowCollectionHost::contentOf(qint64 viewId) const { return contents_.value(viewId).data(); }

void AppWindowCollectionHost::syncViews() {
  // Views that went away took their content with them.
  for (auto it = contents_.begin(); it != contents_.end();) {
    it = it.value() ? std::next(it) : contents_.erase(it);
  }
  // viewsChanged also fires on resizes: build only for views without content.
  for (qint64 id : engine_->viewIds()) {
    if (contents_.contains(id)) continue;
    EngineView* view = engine_->view(id);
    if (!view) continue;
    QWidget* content = id == kMainViewId && mainApplication_ ? mainApplication_(view) : buildPlaceholder(id);
    contents_.insert(id, content);
    view->setContent(content);
  }
}

QWidget* AppWindowCollectionHost::buildPlaceholder(qint64 viewId) const {
  // A view without a window record shows the idle placeholder entry.
  const AppWindowEntry entry(QStringLiteral("placeholder_%1").arg(viewId), AppWindowSceneType::placeholder,
                             kw::tr(QStringLiteral("idle_window")), Value::map(),
                             AppWindowLifecycleState::attached, viewId);
  return new AppWindowPlaceholderPage(entry);
}

}  // namespace kw
