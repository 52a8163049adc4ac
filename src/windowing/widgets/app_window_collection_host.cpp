/*
 * Keeps one widget subtree per engine view and rebuilds a subtree only when the view has to show
 * something else. Engine view changes and registry notifications both end in build(), which
 * compares the engine's views with the stored signature, forgets content that is gone and calls
 * buildView() for each view. A view set that build() finds out of step is drawn at once, while its
 * registry sync waits for a post-frame callback.
 */
#include "windowing/widgets/app_window_collection_host.h"

#include "foundation/service_registry.h"
#include "windowing/services/app_window_manager_service.h"
#include "windowing/services/app_window_scene_factory.h"
#include "windowing/widgets/app_window_scene_scope.h"
#include "windowing/widgets/app_window_secondary_scene_shell.h"
#include "windowing/widgets/linux_window_resize_frame.h"

#include <QStringList>

#include <algorithm>

namespace kw {

AppWindowCollectionHost::AppWindowCollectionHost(UiEngine& engine, MainBuilder mainApplication, QObject* parent)
    : QObject(parent),
      engine_(&engine),
      mainApplication_(std::move(mainApplication)),
      windowManager_(&find<AppWindowManagerService>()) {
  connect(engine_, &UiEngine::viewsChanged, this, &AppWindowCollectionHost::onMetricsChanged);
  store(engine_->viewMetrics());
  // The views are stored before this subscription, so a build caused by the sync below finds
  // matching signatures and schedules nothing. The explicit build() afterwards covers a sync that
  // changes nothing and so notifies nobody.
  windowManager_->registry().listen([this] { build(); }, lifetime_);
  windowManager_->syncPlatformViews(views_);
  build();
}

AppWindowCollectionHost::~AppWindowCollectionHost() = default;

// Only ids count, in list order: views 1 and 3 give "1,3" whatever their sizes, so a plain resize
// leads to no sync or rebuild.
QString AppWindowCollectionHost::signatureOf(const QList<UiEngine::ViewMetrics>& views) {
  QStringList ids;
  for (const auto& v : views) ids << QString::number(v.viewId);
  return ids.join(QLatin1Char(','));
}

QWidget* AppWindowCollectionHost::contentOf(qint64 viewId) const {
  auto it = contents_.constFind(viewId);
  return it == contents_.constEnd() ? nullptr : it->frame.data();
}

QWidget* AppWindowCollectionHost::sceneOf(qint64 viewId) const {
  auto it = contents_.constFind(viewId);
  return it == contents_.constEnd() || !it->frame ? nullptr : static_cast<LinuxWindowResizeFrame*>(it->frame)->child();
}

AppWindowSecondarySceneShell* AppWindowCollectionHost::shellOf(qint64 viewId) const {
  auto it = contents_.constFind(viewId);
  return it == contents_.constEnd() ? nullptr : it->shell.data();
}

void AppWindowCollectionHost::store(QList<UiEngine::ViewMetrics> views) {
  views_ = std::move(views);
  viewSignature_ = signatureOf(views_);
  viewReadinessSignature_ = viewSignature_;
}

void AppWindowCollectionHost::onMetricsChanged() {
  QList<UiEngine::ViewMetrics> views = engine_->viewMetrics();
  const QString signature = signatureOf(views);
  if (signature == viewSignature_ && signature == viewReadinessSignature_) return;
  // Stored first, so that the builds the registry's notifications cause
  // already see these views.
  store(views);
  windowManager_->syncPlatformViews(views_);
  build();
}

void AppWindowCollectionHost::build() {
  QList<UiEngine::ViewMetrics> current = engine_->viewMetrics();
  const QString signature = signatureOf(current);
  const bool changed = signature != viewSignature_ || signature != viewReadinessSignature_;
  if (changed) scheduleViewSync(current);
  const QList<UiEngine::ViewMetrics>& views = changed ? current : views_;

  // Content of views that went away went with them.
  for (auto it = contents_.begin(); it != contents_.end();) {
    const qint64 id = it.key();
    const bool listed = std::any_of(views.begin(), views.end(), [id](const auto& v) { return v.viewId == id; });
    // A record also goes when its frame was destroyed elsewhere, which the QPointer shows as null.
    // Erasing drops the record only; it deletes no widget.
    it = (listed && it->frame) ? std::next(it) : contents_.erase(it);
  }
  for (const auto& v : views) buildView(v.viewId);
}

std::optional<AppWindowEntry> AppWindowCollectionHost::entryForView(qint64 viewId) const {
  std::optional<AppWindowEntry> entry = windowManager_->resolveWindowEntryForViewId(viewId);
  if (!entry || entry->canReuseAsPlaceholder()) {
    // A just-opened window shows its page before the registry attaches it.
    const std::vector<AppWindowEntry> pending = windowManager_->pendingWindows();
    // With two or more windows pending there is no telling which one this view is for, so the
    // placeholder, or no entry at all, stands.
    if (pending.size() == 1) entry = pending.front();
  }
  return entry;
}

void AppWindowCollectionHost::buildView(qint64 viewId) {
  EngineView* view = engine_->view(viewId);
  if (!view) return;
  const std::optional<AppWindowEntry> entry = entryForView(viewId);
  const bool showsMain = !entry || entry->scene() == AppWindowSceneType::main;

  auto it = contents_.find(viewId);
  // Existing content is reused only while the view still holds the frame recorded here.
  if (it != contents_.end() && it->frame && view->content() == it->frame) {
    if (showsMain && it->showsMain) return;
    // Same window and scene: the shell takes the new entry and the page keeps its state. A page
    // shown while its window was pending thus survives the attachment, since the window id stays
    // the same.
    if (!showsMain && !it->showsMain && it->windowId == entry->windowId() && it->scene == entry->scene() &&
        it->shell) {
      it->shell->setEntry(*entry);
      return;
    }
  }

  ViewContent content;
  content.showsMain = showsMain;
  QWidget* scene = nullptr;
  if (showsMain) {
    scene = mainApplication_ ? mainApplication_(view) : new QWidget(view);
  } else {
    content.windowId = entry->windowId();
    content.scene = entry->scene();
    AppWindowSceneFactory* factory = &windowManager_->sceneFactory();
    // The scope keeps this function and may call it again to rebuild its page, so it captures the
    // factory and not the host; the factory must outlive the scope.
    auto* scope = new AppWindowSceneScope(*entry, [factory](QWidget* parent, const AppWindowEntry& e) {
      return factory->buildScene(parent, e);
    });
    content.shell = new AppWindowSecondarySceneShell(*entry, scope);
    scene = content.shell;
  }
  content.frame = new LinuxWindowResizeFrame(scene);
  contents_.insert(viewId, content);
  view->setContent(content.frame);
}

void AppWindowCollectionHost::scheduleViewSync(QList<UiEngine::ViewMetrics> views) {
  // One callback at a time. Views that change while it waits are not lost: its closing build()
  // compares with the engine again and schedules another sync if, say, "1,2" has become "1,2,3".
  if (syncScheduled_) return;
  syncScheduled_ = true;
  engine_->addPostFrameCallback([this, guard = lifetime_.guard(), views] {
    // The host may be destroyed before the frame ends; the guard is tested before any member is
    // touched.
    if (!guard) return;
    // Cleared first, so that builds caused by the sync below can schedule the next one.
    syncScheduled_ = false;
    store(views);
    windowManager_->syncPlatformViews(views);
    build();
  });
}

}  // namespace kw
