#pragma once

#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/tables/collapsible_tree_node.h"
#include "kit/widgets/text_widget.h"
#include "pages/main/home/resources/resource_tree_host.h"
#include "pages/window/shortcuts/resource_management_shortcut_bridge.h"
#include "windowing/widgets/app_window_scene_scope.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace kw::resource_tree {

// The page and its view go together; a command handler can outlive both
// (the shortcut bridge keeps it), so it asks the view before it uses the
// page, and again after every wait.
struct HostRef {
  HostRef(ResourceTreeHost& h) : host(&h), view(h.view()) {}  // NOLINT: taken while the page lives
  ResourceTreeHost* host;
  QPointer<QWidget> view;
};

inline IconWidgetOptions svgIcon(const char* path, double size, std::optional<KitColor> color = std::nullopt) {
  return {.type = IconWidgetType::svg, .assetPath = QString::fromLatin1(path), .size = size, .color = color};
}

// A one-line 11 px title of data (a blueprint's name, a symbol): never
// looked up as a translation key. Keyed by what it shows, so that a tree
// update keeps the built text while it stays the same.
inline CollapsibleTreeView dataTitle(QString text, KitColorRole color) {
  QString key = QString::number(int(color)) + u':' + text;
  return CollapsibleTreeView(
      [text = std::move(text), color]() -> QWidget* {
        return new TextWidget({.text = text,
                               .literal = true,
                               .color = color,
                               .size = 11,
                               .maxLines = 1,
                               .softWrap = false,
                               .overflow = TextOverflow::ellipsis});
      },
      std::move(key));
}

// The command's shortcut label in the tree's scope, shown in a menu row.
inline QString shortcutOf(const QString& command) {
  return resourceManagementShortcutLabel(command).value_or(QString());
}

// The id of the secondary window that hosts the tree; none in the main window.
inline std::optional<QString> hostingWindowId(const QWidget* view) {
  const std::optional<AppWindowEntry> entry = AppWindowSceneScope::maybeOf(view);
  if (!entry) return std::nullopt;
  return entry->windowId();
}

}  // namespace kw::resource_tree
