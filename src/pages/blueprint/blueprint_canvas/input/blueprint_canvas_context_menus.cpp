#include "pages/blueprint/blueprint_canvas/input/blueprint_canvas_context_menus.h"

#include "foundation/async.h"
#include "kit/style/kit_color.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_controller.h"
#include "pages/blueprint/blueprint_canvas/input/blueprint_canvas_group_dialog.h"

#include <QPointer>
#include <QWidget>

namespace kw {

namespace {

constexpr QRgb kDeleteTint = kitDarkRgb(KitColorRole::accent);

IconWidgetOptions menuIcon(const QString& asset, double size = 14, std::optional<QRgb> tint = std::nullopt) {
  IconWidgetOptions icon{.type = IconWidgetType::svg, .assetPath = asset, .size = size};
  if (tint) icon.color = KitColor::fixed(QColor::fromRgba(*tint));
  return icon;
}

ContextMenuItem entry(const char* label, const char* id, IconWidgetOptions icon, KitAction<> action) {
  return {.label = QString::fromLatin1(label),
          .id = QString::fromLatin1(id),
          .onTap = std::move(action),
          .icon = std::move(icon)};
}

ContextMenuItem deleteEntry(const char* label, const char* id, KitAction<> action) {
  return entry(label, id, menuIcon(QStringLiteral("assets/svg/close.svg"), 10, kDeleteTint), std::move(action));
}

// Copy, paste and cut head both the node and the canvas menu; they act on
// the selected nodes.
std::vector<ContextMenuItem> clipboardEntries(BlueprintCanvasController* canvas) {
  return {
      entry("copy", "copy_node", menuIcon(QStringLiteral("assets/svg/copy.svg")),
            [canvas] { canvas->copySelectedNodes(); }),
      entry("paste", "paste_node", menuIcon(QStringLiteral("assets/svg/paste.svg")),
            [canvas] { canvas->pasteClipboardNodes(); }),
      entry("cut", "cut_node", menuIcon(QStringLiteral("assets/svg/cut.svg")),
            [canvas] { canvas->cutSelectedNodes(); }),
      ContextMenuItem::divider(),
  };
}

}  // namespace

std::vector<ContextMenuItem> buildNodeContextMenuItems(BlueprintCanvasController& canvas, const QString& nodeId) {
  BlueprintCanvasController* c = &canvas;
  std::vector<ContextMenuItem> items = clipboardEntries(c);
  items.push_back(entry("disconnect_connection", "disconnect_links",
                        menuIcon(QStringLiteral("assets/svg/breakpoint.svg")),
                        [c, nodeId] { c->removeConnectionsByNode(nodeId); }));
  items.push_back(deleteEntry("delete_node", "delete_node", [c] { c->removeSelectedNodes(); }));
  return items;
}

std::vector<ContextMenuItem> buildCanvasContextMenuItems(BlueprintCanvasController& canvas) {
  BlueprintCanvasController* c = &canvas;
  std::vector<ContextMenuItem> items = clipboardEntries(c);
  items.push_back(entry("draw_background_board", "create_group",
                        menuIcon(QStringLiteral("assets/svg/background_panel.svg"), 16),
                        [c] { c->toggleCanvasGroupCreateMode(); }));
  items.push_back(entry("package_as_group_node", "create_composite_group",
                        menuIcon(QStringLiteral("assets/svg/bluePrintsNew.svg")),
                        [c] { c->editor().encapsulateSelectionAsComposite(); }));
  return items;
}

std::vector<ContextMenuItem> buildGroupContextMenuItems(BlueprintCanvasController& canvas,
                                                        const BlueprintCanvasGroup& group, QWidget* dialogContext) {
  BlueprintCanvasController* c = &canvas;
  const QString id = group.id;
  std::vector<ContextMenuItem> items;
  items.push_back(entry("rename_or_recolor", "edit_group", menuIcon(QStringLiteral("assets/svg/text.svg")),
                        [c, group, context = QPointer<QWidget>(dialogContext)] {
                          spawn(showEditGroupDialog(c, group, context.data()));
                        }));
  auto toggleCollapsed = [c, id] { c->editor().toggleCanvasGroupCollapsed(id); };
  if (group.collapsed) {
    items.push_back(entry("expand_background_board", "toggle_group_collapsed",
                          menuIcon(QStringLiteral("assets/svg/collapse.svg")), toggleCollapsed));
  } else {
    items.push_back(entry("collapse_to_summary_block", "toggle_group_collapsed",
                          menuIcon(QStringLiteral("assets/svg/expand.svg")), toggleCollapsed));
  }
  // Becoming composite also collapses the group; leaving it expands it.
  const bool composite = group.composite;
  items.push_back(entry(composite ? "cancel_composite_node" : "package_as_group_node", "toggle_group_composite",
                        menuIcon(QStringLiteral("assets/svg/sub_node.svg")), [c, id, composite] {
                          c->editor().updateCanvasGroup(id, {.collapsed = !composite, .composite = !composite});
                        }));
  if (composite) {
    items.push_back(entry("enter_subgraph", "enter_group", menuIcon(QStringLiteral("assets/svg/enter.svg")),
                          [c, id] { c->editor().enterCanvasGroup(id); }));
  }
  items.push_back(ContextMenuItem::divider());
  items.push_back(
      deleteEntry("delete_background_board", "delete_group", [c, id] { c->editor().removeCanvasGroup(id); }));
  return items;
}

std::vector<ContextMenuItem> buildConnectionContextMenuItems(BlueprintCanvasController& canvas,
                                                             const BlueprintConnection& connection) {
  BlueprintCanvasController* c = &canvas;
  return {entry("disconnect_connection", "disconnect_connection", menuIcon(QStringLiteral("assets/svg/breakpoint.svg")),
                [c, id = connection.id] { c->removeConnection(id); })};
}

}  // namespace kw
