#include "pages/blueprint/my_blueprint/my_blueprint_page.h"

#include "blueprint_app/services/blueprint_workspace_service.h"
#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "foundation/async.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/kit_scroll_bar.h"
#include "kit/widgets/menus/context_menu_host.h"
#include "kit/widgets/tables/collapsible_tree.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/my_blueprint/my_blueprint_bottom_tabs.h"
#include "pages/blueprint/my_blueprint/my_blueprint_controller.h"
#include "pages/window/shortcuts/window_shortcut_scopes.h"
#include "shell/shortcuts/app_shortcut_host.h"

#include <QMouseEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <utility>

namespace kw {

namespace {

constexpr QRgb kAccent = kitDarkRgb(KitColorRole::accent);
constexpr QRgb kMuted = kitDarkRgb(KitColorRole::secondaryText);
constexpr QRgb kDimLabel = kitDarkRgb(KitColorRole::bodyText);
constexpr QRgb kCard = kitDarkRgb(KitColorRole::raised);
constexpr QRgb kWhite = kitDarkRgb(KitColorRole::strongText);

KitColor fixedColor(QRgb rgb) { return KitColor::fixed(QColor::fromRgba(rgb)); }

IconWidgetOptions svgIcon(const QString& path, double size, std::optional<KitColor> color = std::nullopt) {
  return {.type = IconWidgetType::svg, .assetPath = path, .size = size, .color = color};
}

// A document's text on one line: never looked up as a translation key.
// Keyed by what it shows, so a rebuild keeps the built label while it stays.
CollapsibleTreeView plainTitle(const QString& text, QRgb color) {
  return CollapsibleTreeView(
      [text, color]() -> QWidget* {
        return new TextWidget({.text = text,
                               .literal = true,
                               .color = fixedColor(color),
                               .size = 11,
                               .maxLines = 1,
                               .softWrap = false,
                               .overflow = TextOverflow::ellipsis});
      },
      QString::number(color, 16) + u':' + text);
}

// One template's card: a rounded box behind its texts and button.
class TemplateCard : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kCard));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
};

CollapsibleTreeView keyTitle(const QString& key, QRgb color, double size) {
  return CollapsibleTreeView(key, TextStyle{.color = fixedColor(color), .size = size});
}

}  // namespace

MyBlueprintPage::MyBlueprintPage(MyBlueprintController& controller, QWidget* parent)
    : KitWidget(parent), controller_(&controller) {
  setObjectName(QStringLiteral("blueprint_list"));
  build();
}

MyBlueprintPage::~MyBlueprintPage() { lifetime().release(); }

void MyBlueprintPage::build() {
  body_ = new QWidget();
  body_->setObjectName(QStringLiteral("my_blueprint_focus"));
  // The focus node: a click on a row or a menu puts the keyboard here, so
  // the panel's scope is live.
  body_->setFocusPolicy(Qt::ClickFocus);
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildHeader());
  auto* contentArea = new QWidget(body_);
  content_ = new QStackedLayout(contentArea);
  content_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(contentArea, 1);
  bottomTabs_ = new MyBlueprintBottomTabs(*controller_, body_);
  column->addWidget(bottomTabs_);

  menuHost_ = new ContextMenuHost(body_, {.menuWidth = kMenuWidth});
  shortcutHost_ = new AppShortcutHost(menuHost_, WindowShortcutScopes::withGlobal(WindowShortcutScopes::myBlueprint()),
                                      Value::map(), this);
  shortcutHost_->setAutofocus(false);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(shortcutHost_);

  treeScroll_ = newKitVerticalScrollArea(contentArea);
  treeScroll_->setObjectName(QStringLiteral("my_blueprint_tree_scroll"));
  treeScroll_->setFocusPolicy(Qt::NoFocus);
  auto* holder = new QWidget();
  auto* holderColumn = new QVBoxLayout(holder);
  holderColumn->setContentsMargins(0, 0, 0, 0);
  holderColumn->setSpacing(0);
  tree_ = new CollapsibleTree({}, holder);
  tree_->setObjectName(QStringLiteral("my_blueprint_tree"));
  holderColumn->addWidget(tree_);
  holderColumn->addStretch(1);
  treeScroll_->setWidget(holder);
  content_->addWidget(treeScroll_);

  templatePane_ = new QWidget(contentArea);
  auto* templateStack = new QVBoxLayout(templatePane_);
  templateStack->setContentsMargins(0, 0, 0, 0);
  templateScroll_ = newKitVerticalScrollArea(templatePane_);
  templateScroll_->setObjectName(QStringLiteral("my_blueprint_templates"));
  templateScroll_->setFocusPolicy(Qt::NoFocus);
  auto* cards = new QWidget();
  templateColumn_ = new QVBoxLayout(cards);
  templateColumn_->setContentsMargins(8, 6, 8, 6);
  templateColumn_->setSpacing(6);
  templateColumn_->addStretch(1);
  templateScroll_->setWidget(cards);
  templateStack->addWidget(templateScroll_, 1);
  noTemplates_ = new TextWidget(
      {.text = QStringLiteral("no_templates"), .color = fixedColor(kMuted), .textAlign = TextAlign::center},
      templatePane_);
  templateStack->addWidget(noTemplates_, 1, Qt::AlignCenter);
  content_->addWidget(templatePane_);

  BlueprintController& editor = controller_->editor();
  const auto rebuildTree = [this](const auto&) { buildBlueprintList(); };
  editor.workspaceService().versionValue().changes(rebuildTree, lifetime());
  editor.workspaceService().documents().changes(rebuildTree, lifetime());
  editor.state().activeBlueprintId.changes(rebuildTree, lifetime());
  editor.state().canvasGroupScopeStack.changes(rebuildTree, lifetime());
  controller_->templateItems().changes([this](const auto&) { buildTemplateList(); }, lifetime());
  controller_->bottomTab().changes([this](const MyBlueprintBottomTab&) { buildTabContent(); }, lifetime());
  buildBlueprintList();
  buildTemplateList();
  buildTabContent();
}

QWidget* MyBlueprintPage::buildHeader() {
  auto* header = new QWidget(body_);
  header->setFixedHeight(kHeaderHeight);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(10, 0, 10, 0);
  row->setSpacing(8);
  row->addWidget(IconWidget::svg(QStringLiteral("assets/svg/blueprint_box.svg"), {.size = 13}, header));
  row->addWidget(new TextWidget({.text = QStringLiteral("my_blueprints"),
                                 .color = KitColorRole::strongText,
                                 .size = 12,
                                 .weight = 600,
                                 .maxLines = 1,
                                 .softWrap = false,
                                 .overflow = TextOverflow::ellipsis},
                                header),
                 1, Qt::AlignVCenter);
  return header;
}

void MyBlueprintPage::buildTabContent() {
  content_->setCurrentWidget(isShowingTemplates() ? static_cast<QWidget*>(templatePane_) : treeScroll_);
}

bool MyBlueprintPage::isShowingTemplates() const {
  return controller_->bottomTab().current() == MyBlueprintBottomTab::template_;
}

// ---- Blueprint tree -----------------------------------------------------------

void MyBlueprintPage::buildBlueprintList() { tree_->setOptions({.nodes = buildBlueprintFolderTreeNodes()}); }

std::vector<CollapsibleTreeNode> MyBlueprintPage::buildBlueprintFolderTreeNodes() {
  const BlueprintController& editor = controller_->editor();
  // Rows of documents that left the workspace are dropped below.
  QHash<QString, BuiltRow> previous = std::exchange(builtRows_, {});
  for (const BlueprintDocumentPtr& document : editor.blueprints()) {
    if (previous.contains(document->id())) builtRows_.emplace(document->id(), previous.take(document->id()));
  }
  std::vector<CollapsibleTreeNode> roots;
  roots.push_back(buildBlueprintFolderTreeNode(kLocalFolderId, QStringLiteral("local"), editor.localBlueprints(), true));
  roots.push_back(
      buildBlueprintFolderTreeNode(kMarketFolderId, QStringLiteral("extensions"), editor.marketBlueprints(), false));
  return roots;
}

CollapsibleTreeNode MyBlueprintPage::buildBlueprintFolderTreeNode(const QString& id, const QString& label,
                                                                  const std::vector<BlueprintDocumentPtr>& documents,
                                                                  bool isLocal) {
  CollapsibleTreeNode folder{.id = id,
                             .title = keyTitle(label, kDimLabel, 11),
                             .selectedTitle = keyTitle(label, kWhite, 11),
                             .icon = svgIcon(QStringLiteral("assets/svg/folders.svg"), 15),
                             .expanded = true};
  for (const BlueprintDocumentPtr& document : documents) folder.children.push_back(buildBlueprintTreeNodes(document, isLocal));
  if (documents.empty()) {
    folder.children.push_back({.id = id + QStringLiteral("_empty"),
                               .title = keyTitle(QStringLiteral("no_blueprints"), kMuted, 10),
                               .showToggle = false});
  }
  if (isLocal) {
    folder.onSecondaryTapDown = [this](const CollapsibleTreeTapDetails& details) {
      showMenu(details.globalPosition.toPoint(), buildContextMenuItems());
    };
  }
  return folder;
}

CollapsibleTreeNode MyBlueprintPage::buildBlueprintTreeNodes(const BlueprintDocumentPtr& document, bool isLocal) {
  BlueprintController& editor = controller_->editor();
  const bool active = editor.state().activeBlueprintId.current() == document->id();
  const QStringList scope = active ? editor.state().canvasGroupScopeStack.current() : QStringList();
  // Deriving the groups is the costly part of a row: only a changed
  // document, folder or entered path builds it again.
  if (const auto built = builtRows_.constFind(document->id());
      built != builtRows_.constEnd() && built->document == document && built->isLocal == isLocal &&
      built->active == active && built->scope == scope) {
    return built->node;
  }
  const QString name = editor.blueprintDisplayName(*document);
  const BlueprintCompositeTree composites = buildCompositeTree(*editor.canvasGroupsForDocument(document));
  CollapsibleTreeNode node{
      .id = QStringLiteral("blueprint_") + document->id(),
      .title = plainTitle(name, active ? kWhite : kDimLabel),
      .selectedTitle = plainTitle(name, kWhite),
      .icon = svgIcon(QStringLiteral("assets/svg/blueprint_box.svg"), 12, fixedColor(active ? kAccent : kMuted))};
  if (const auto top = composites.find(std::nullopt); top != composites.end()) {
    for (const BlueprintCanvasGroup& group : top->second) {
      node.children.push_back(buildCompositeTreeNode(document, group, {}, composites));
    }
  }
  node.expanded = !node.children.empty();
  // Whether it exports is asked when the row is used, with the workspace as it is then.
  node.onTap = [this, document, isLocal] {
    setMyBlueprintNodeShortcutTarget(document, isLocal,
                                     isLocal && controller_->editor().canExportBlueprint(document->id()));
  };
  node.onDoubleTap = [this, id = document->id()] { spawn(openBlueprintTreePath(id, {})); };
  node.onSecondaryTapDown = [this, document, isLocal](const CollapsibleTreeTapDetails& details) {
    showMenu(details.globalPosition.toPoint(), buildBlueprintNodeContextMenuItems(document, isLocal));
  };
  builtRows_.insert(document->id(), {document, isLocal, active, scope, node});
  return node;
}

CollapsibleTreeNode MyBlueprintPage::buildCompositeTreeNode(const BlueprintDocumentPtr& document,
                                                            const BlueprintCanvasGroup& group,
                                                            const QStringList& parentPath,
                                                            const BlueprintCompositeTree& tree) {
  const BlueprintController& editor = controller_->editor();
  QStringList path = parentPath;
  path.append(group.id);
  const bool active = editor.state().activeBlueprintId.current() == document->id();
  const QStringList& scope = editor.state().canvasGroupScopeStack.current();
  const bool exact = active && scope == path;
  const bool onPath = active && pathStartsWith(scope, path);
  CollapsibleTreeNode node{
      .id = QStringLiteral("blueprint_group_") + document->id() + u'_' + group.id,
      .title = plainTitle(group.title, onPath ? kWhite : kDimLabel),
      .selectedTitle = plainTitle(group.title, kWhite),
      .icon = svgIcon(QStringLiteral("assets/svg/sub_node.svg"), 12, fixedColor(exact ? kAccent : kMuted)),
      .expanded = onPath};
  if (const auto children = tree.find(group.id); children != tree.end()) {
    for (const BlueprintCanvasGroup& child : children->second) {
      node.children.push_back(buildCompositeTreeNode(document, child, path, tree));
    }
  }
  node.showToggle = !node.children.empty();
  node.onDoubleTap = [this, id = document->id(), path] { spawn(openBlueprintTreePath(id, path)); };
  return node;
}

bool MyBlueprintPage::isInsideBlueprintTree(QPoint globalPoint) const {
  if (!tree_->isVisible() || tree_->width() <= 0 || tree_->height() <= 0) return false;
  return QRect(tree_->mapToGlobal(QPoint(0, 0)), tree_->size()).contains(globalPoint);
}

// ---- Templates ----------------------------------------------------------------

void MyBlueprintPage::buildTemplateList() {
  for (QWidget* card : templateCards_) card->deleteLater();
  templateCards_.clear();
  templateButtons_.clear();
  const std::vector<BlueprintTemplate>& templates = controller_->templateItems().items();
  noTemplates_->setVisible(templates.empty());
  templateScroll_->setVisible(!templates.empty());
  QWidget* list = templateScroll_->widget();
  for (const BlueprintTemplate& item : templates) {
    auto* card = new TemplateCard(list);
    card->setObjectName(QStringLiteral("template_card_") + item.id);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(8, 7, 8, 7);
    row->setSpacing(8);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    // A built-in template shows its texts in the current language; any
    // other one's name and description come from its file: plain text.
    const std::optional<std::pair<QString, QString>> builtIn = BlueprintTemplateLibrary::builtInTextKeys(item.id);
    texts->addWidget(new TextWidget({.text = builtIn ? builtIn->first : item.name,
                                     .literal = !builtIn,
                                     .color = KitColorRole::strongText,
                                     .weight = 600,
                                     .maxLines = 1,
                                     .softWrap = false,
                                     .overflow = TextOverflow::ellipsis},
                                    card));
    texts->addWidget(new TextWidget({.text = builtIn ? builtIn->second : item.description,
                                     .literal = !builtIn,
                                     .color = fixedColor(kMuted),
                                     .size = 10,
                                     .maxLines = 1,
                                     .softWrap = false,
                                     .overflow = TextOverflow::ellipsis},
                                    card));
    row->addLayout(texts, 1);
    auto* create = new ButtonWidget({.type = ButtonWidgetType::child,
                                     .onTap = [this, item] { spawn(showCreateBlueprintDialog(item)); },
                                     .child = new TextWidget(TextWidget::button(fixedColor(kAccent),
                                                                                QStringLiteral("create"), 10))},
                                    card);
    create->setObjectName(QStringLiteral("template_create_") + item.id);
    row->addWidget(create, 0, Qt::AlignVCenter);
    templateColumn_->insertWidget(static_cast<int>(templateCards_.size()), card);
    templateCards_.push_back(card);
    templateButtons_.push_back(create);
  }
}

// ---- Panel ----------------------------------------------------------------------

void MyBlueprintPage::mousePressEvent(QMouseEvent* event) {
  // Reached by the presses the panel's parts leave alone; inside the tree's
  // box the rows answer right clicks for themselves.
  if (event->button() != Qt::RightButton) {
    KitWidget::mousePressEvent(event);
    return;
  }
  event->accept();
  if (isShowingTemplates()) {
    closeMenu();
    return;
  }
  const QPoint global = event->globalPosition().toPoint();
  if (isInsideBlueprintTree(global)) return;
  showMenu(global, buildContextMenuItems());
}

void MyBlueprintPage::showMenu(QPoint globalPosition, std::vector<ContextMenuItem> items) {
  spawn(menuHost_->showAt(globalPosition, std::move(items)));
}

void MyBlueprintPage::closeMenu() { menuHost_->close(); }

void MyBlueprintPage::kitChanged(KitChange change) {
  KitWidget::kitChanged(change);
  if (change == KitChange::locale) {
    builtRows_.clear();
    buildBlueprintList();
  }
}

void MyBlueprintPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), color(KitColorRole::pageBackground));
}

}  // namespace kw
