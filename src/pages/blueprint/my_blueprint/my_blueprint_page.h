#pragma once

#include "blueprint_core/models/blueprint_document.h"
#include "blueprint_core/services/templates/blueprint_template.h"
#include "kit/widgets/kit_widget.h"
#include "kit/widgets/menus/context_menu_item.h"
#include "kit/widgets/tables/collapsible_tree_node.h"
#include "pages/blueprint/my_blueprint/my_blueprint_composite_tree.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QBoxLayout;
class QScrollArea;
class QStackedLayout;

namespace kw {

class AppShortcutHost;
class CollapsibleTree;
class ContextMenuHost;
class MyBlueprintBottomTabs;
class MyBlueprintController;
class TextWidget;

// The lower panel of the editor's left column: the blueprint tree (local
// and market blueprints with their composite groups) or the templates.
class MyBlueprintPage : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kMenuWidth = 240;
  static constexpr int kHeaderHeight = 36;
  static inline const QString kLocalFolderId = QStringLiteral("my_blueprints_local");
  static inline const QString kMarketFolderId = QStringLiteral("my_blueprints_market");

  explicit MyBlueprintPage(MyBlueprintController& controller, QWidget* parent = nullptr);
  ~MyBlueprintPage() override;

  MyBlueprintController& controller() const { return *controller_; }
  CollapsibleTree* blueprintTree() const { return tree_; }
  ContextMenuHost* menuHost() const { return menuHost_; }
  AppShortcutHost* shortcutHost() const { return shortcutHost_; }
  MyBlueprintBottomTabs* bottomTabs() const { return bottomTabs_; }
  // The focus node that makes the "my_blueprint" scope live.
  QWidget* focusScope() const { return body_; }
  bool isShowingTemplates() const;
  // The create buttons of the template cards, in list order.
  const std::vector<QWidget*>& templateCreateButtons() const { return templateButtons_; }
  TextWidget* noTemplatesNotice() const { return noTemplates_; }

  // ---- Tree -----------------------------------------------------------------
  std::vector<CollapsibleTreeNode> buildBlueprintFolderTreeNodes();
  // The menus; building one makes its blueprint, or the folder, the target
  // of the panel's shortcuts.
  std::vector<ContextMenuItem> buildBlueprintNodeContextMenuItems(const BlueprintDocumentPtr& document, bool isLocal);
  std::vector<ContextMenuItem> buildContextMenuItems();
  void setMyBlueprintNodeShortcutTarget(const BlueprintDocumentPtr& document, bool isLocal, bool canExport);
  void setMyBlueprintFolderShortcutTarget();
  void focusShortcutScope();
  // Opens the blueprint and enters the chain of groups (top-level first);
  // nothing when exactly that chain of the active blueprint is entered.
  QCoro::Task<void> openBlueprintTreePath(QString blueprintId, QStringList path);
  // False until the tree is laid out.
  bool isInsideBlueprintTree(QPoint globalPoint) const;

  // ---- Dialogs and launches ---------------------------------------------------
  QCoro::Task<void> showCreateBlueprintDialog(std::optional<BlueprintTemplate> blueprintTemplate = std::nullopt);
  QCoro::Task<void> showRenameBlueprintDialog(BlueprintDocumentPtr document);
  QCoro::Task<void> showDeleteBlueprintConfirmDialog(BlueprintDocumentPtr document);
  QCoro::Task<void> openBlueprintBacktest(BlueprintDocumentPtr document);
  QCoro::Task<void> openBlueprintDebug(BlueprintDocumentPtr document);
  QCoro::Task<void> openBlueprintMount(BlueprintDocumentPtr document);
  QCoro::Task<void> importBlueprint();
  QCoro::Task<void> exportBlueprint(QString blueprintId);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void kitChanged(KitChange change) override;

 private:
  void build();
  QWidget* buildHeader();
  void buildTabContent();
  void buildBlueprintList();
  void buildTemplateList();
  CollapsibleTreeNode buildBlueprintFolderTreeNode(const QString& id, const QString& label,
                                                   const std::vector<BlueprintDocumentPtr>& documents, bool isLocal);
  CollapsibleTreeNode buildBlueprintTreeNodes(const BlueprintDocumentPtr& document, bool isLocal);
  CollapsibleTreeNode buildCompositeTreeNode(const BlueprintDocumentPtr& document, const BlueprintCanvasGroup& group,
                                             const QStringList& parentPath, const BlueprintCompositeTree& tree);
  void showMenu(QPoint globalPosition, std::vector<ContextMenuItem> items);
  void closeMenu();
  QCoro::Task<void> launch(BlueprintDocumentPtr document, bool debug);

  // A blueprint row as last built: reused while its document record, its
  // folder and what of the editor's state it shows stay the same.
  struct BuiltRow {
    BlueprintDocumentPtr document;
    bool isLocal = false;
    bool active = false;
    QStringList scope;  // entered groups, while active
    CollapsibleTreeNode node;
  };

  MyBlueprintController* controller_;
  QHash<QString, BuiltRow> builtRows_;
  QWidget* body_ = nullptr;
  ContextMenuHost* menuHost_ = nullptr;
  AppShortcutHost* shortcutHost_ = nullptr;
  QStackedLayout* content_ = nullptr;
  QScrollArea* treeScroll_ = nullptr;
  CollapsibleTree* tree_ = nullptr;
  QScrollArea* templateScroll_ = nullptr;
  QBoxLayout* templateColumn_ = nullptr;
  TextWidget* noTemplates_ = nullptr;
  QWidget* templatePane_ = nullptr;
  std::vector<QWidget*> templateCards_;
  std::vector<QWidget*> templateButtons_;
  MyBlueprintBottomTabs* bottomTabs_ = nullptr;
};

}  // namespace kw
