/*
 * Holds a window's entry above its page and lets widgets below find it by walking up their
 * parents. A new entry is stored first, then a placeholder page is rebuilt, and last the change is
 * signalled.
 */
#include "windowing/widgets/app_window_scene_scope.h"

#include "foundation/errors.h"
#include "windowing/widgets/app_window_placeholder_page.h"

#include <QVBoxLayout>

namespace kw {

AppWindowSceneScope::AppWindowSceneScope(AppWindowEntry entry, PageBuilder builder, QWidget* parent)
    : QWidget(parent), entry_(std::move(entry)), builder_(std::move(builder)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  buildPage();
}

void AppWindowSceneScope::buildPage() {
  if (page_) {
    page_->hide();
    // Deletion is deferred because the rebuild may be running inside a handler of the old page;
    // hiding it first keeps both pages from showing together.
    page_->deleteLater();
  }
  page_ = builder_ ? builder_(this, entry_) : nullptr;
  if (!page_) page_ = new QWidget(this);  // an empty box
  // Covers a builder that ignored the parent it was given. The show() below is needed because a
  // child added to an already visible parent stays hidden.
  page_->setParent(this);
  layout()->addWidget(page_);
  page_->show();
}

void AppWindowSceneScope::setEntry(AppWindowEntry entry) {
  // Compared before the move, which overwrites the previous entry. Even when nobody is notified,
  // entry() returns the new one.
  const bool notify = updateShouldNotify(entry_, entry);
  entry_ = std::move(entry);
  if (!notify) return;
  // The placeholder page only displays its entry: it is simply built anew.
  // Real pages keep their state and follow entryChanged if they care.
  if (qobject_cast<AppWindowPlaceholderPage*>(page_.data())) buildPage();
  Q_EMIT entryChanged(entry_);
}

bool AppWindowSceneScope::updateShouldNotify(const AppWindowEntry& previous, const AppWindowEntry& next) {
  return previous.windowId() != next.windowId() || previous.scene() != next.scene() ||
         previous.title() != next.title() || previous.revision() != next.revision() ||
         previous.containerType() != next.containerType() || previous.chrome() != next.chrome() ||
         previous.lifecycleState() != next.lifecycleState();
}

AppWindowSceneScope* AppWindowSceneScope::scopeOf(const QWidget* context) {
  // The search starts at context itself, so a scope finds itself; a null context skips the loop
  // and gives null.
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    if (auto* scope = qobject_cast<AppWindowSceneScope*>(const_cast<QWidget*>(w))) return scope;
  }
  return nullptr;
}

std::optional<AppWindowEntry> AppWindowSceneScope::maybeOf(const QWidget* context) {
  const AppWindowSceneScope* scope = scopeOf(context);
  // The caller gets a copy, which does not follow later setEntry() calls.
  return scope ? std::optional<AppWindowEntry>(scope->entry()) : std::nullopt;
}

AppWindowEntry AppWindowSceneScope::of(const QWidget* context) {
  const AppWindowSceneScope* scope = scopeOf(context);
  if (!scope) throw Error(QStringLiteral("AppWindowSceneScope.of() called outside a secondary window"));
  return scope->entry();
}

}  // namespace kw
