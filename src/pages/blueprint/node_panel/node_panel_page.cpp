#include "pages/blueprint/node_panel/node_panel_page.h"

#include "foundation/service_registry.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/kit_scroll_bar.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/node_panel/node_category_column.h"
#include "pages/blueprint/node_panel/node_panel_controller.h"
#include "pages/blueprint/node_panel/node_tile.h"
#include "services/settings/config_service.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kw {

namespace {

constexpr int kHeaderPadding = 10;
constexpr int kHeaderGap = 8;
constexpr double kSearchHeight = 30;

}  // namespace

NodePanelPage::NodePanelPage(NodePanelController& controller, QWidget* parent)
    : KitWidget(parent), controller_(&controller) {
  setObjectName(QStringLiteral("node_panel_page"));
  build();
}

NodePanelPage::~NodePanelPage() = default;

QString NodePanelPage::categoryLabel(std::optional<BlueprintNodeCategory> category) {
  return nodeCategoryLabelKey(category);
}

void NodePanelPage::build() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildHeader());
  column->addWidget(buildCategoryAndContent(), 1);

  BlueprintState& state = controller_->editor().state();
  state.nodeSearchKeyword.changes([this](const QString&) { buildNodeList(); }, lifetime());
  state.nodeCategoryFilter.changes(
      [this](const std::optional<BlueprintNodeCategory>& filter) {
        column_->setSelectedRow(nodeCategoryRow(filter));
        buildNodeList();
      },
      lifetime());
  // Schema descriptions come in the catalog's language.
  if (kw::isRegistered<ConfigService>()) {
    kw::find<ConfigService>().appLocaleId().changes([this](const QString&) { buildNodeList(); }, lifetime());
  }
}

QWidget* NodePanelPage::buildHeader() {
  auto* header = new QWidget(this);
  auto* column = new QVBoxLayout(header);
  column->setContentsMargins(kHeaderPadding, kHeaderPadding, kHeaderPadding, kHeaderPadding);
  column->setSpacing(kHeaderGap);

  auto* titleRow = new QHBoxLayout();
  titleRow->setContentsMargins(0, 0, 0, 0);
  titleRow->setSpacing(6);
  titleRow->addWidget(IconWidget::svg(QStringLiteral("assets/svg/node.svg"), {.size = 13}, header));
  titleRow->addWidget(new TextWidget({.text = QStringLiteral("node_panel_title"),
                                      .color = KitColorRole::strongText,
                                      .size = 12,
                                      .weight = QFont::DemiBold,
                                      .maxLines = 1,
                                      .softWrap = false,
                                      .overflow = TextOverflow::ellipsis},
                                     header),
                      1, Qt::AlignVCenter);
  column->addLayout(titleRow);

  // Every edit filters at once; the field keeps its own text and is never
  // filled from the editor's keyword.
  InputWidgetSearchOptions named;
  named.onChanged = [this](const QString& text) { controller_->setKeyword(text); };
  search_ = new InputWidget(InputWidget::search(KitColorRole::raised, QMarginsF(5, 4, 5, 4), KitColorRole::inputFill,
                                                QStringLiteral("search_node_name_or_description"), 4, 24, named),
                            header);
  search_->setObjectName(QStringLiteral("node_panel_search"));
  search_->setFixedHeight(static_cast<int>(kSearchHeight));
  // Typing starts with a click: a shown editor keeps the keyboard for the canvas.
  if (QWidget* editor = search_->editor()) editor->setFocusPolicy(Qt::ClickFocus);
  column->addWidget(search_);
  return header;
}

QWidget* NodePanelPage::buildCategoryAndContent() {
  auto* body = new QWidget(this);
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(buildCategoryTabs());

  row->addSpacing(1);  // the divider, painted by the page

  auto* content = new QWidget(body);
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  auto* listContent = new QWidget();
  listColumn_ = new QVBoxLayout(listContent);
  listColumn_->setContentsMargins(kListInset, 0, kListInset, 0);
  listColumn_->setSpacing(0);
  listColumn_->addStretch(1);
  // Every node type's tile lives in it, built with the page.
  list_ = newKitVerticalListArea(content, listContent);
  list_->setObjectName(QStringLiteral("node_panel_list"));
  stack->addWidget(list_, 1);
  empty_ = new TextWidget({.text = QStringLiteral("node_not_found"),
                           .color = KitColorRole::secondaryText,
                           .size = 12,
                           .textAlign = TextAlign::center},
                          content);
  stack->addWidget(empty_, 1, Qt::AlignCenter);
  row->addWidget(content, 1);
  buildNodeList();
  return body;
}

QWidget* NodePanelPage::buildCategoryTabs() {
  QScrollArea* scroll = newKitVerticalScrollArea(this);
  categoryScroll_ = scroll;
  scroll->setFixedWidth(static_cast<int>(kNodeCategoryColumnWidth));
  column_ = new NodeCategoryColumn(
      [this](std::optional<BlueprintNodeCategory> filter) { controller_->setCategory(filter); }, scroll);
  column_->setSelectedRow(nodeCategoryRow(controller_->editor().state().nodeCategoryFilter.current()), false);
  scroll->setWidget(column_);
  return scroll;
}

void NodePanelPage::buildNodeList() {
  const auto grouped = controller_->groupedNodes();
  const bool empty = grouped.empty();
  empty_->setVisible(empty);
  list_->setVisible(!empty);

  std::vector<NodeCategorySection*> shown;
  for (const auto& [category, schemas] : grouped) {
    NodeCategorySection*& section = sectionsByCategory_[category];
    if (!section) {
      section = new NodeCategorySection(
          category, [this](const BlueprintNodeSchema& schema) { controller_->addNode(schema); }, list_->widget());
    }
    section->showSchemas(schemas);
    placeInLayoutAt(*listColumn_, static_cast<int>(shown.size()), section);
    section->show();
    shown.push_back(section);
  }
  for (const auto& [category, section] : sectionsByCategory_) {
    if (std::find(shown.begin(), shown.end(), section) == shown.end()) section->hide();
  }
  sections_ = std::move(shown);
}

std::vector<NodeTile*> NodePanelPage::tiles() const {
  std::vector<NodeTile*> out;
  for (const NodeCategorySection* section : sections_) {
    out.insert(out.end(), section->tiles().begin(), section->tiles().end());
  }
  return out;
}

bool NodePanelPage::isShowingEmptyNotice() const { return !empty_->isHidden() && list_->isHidden(); }

void NodePanelPage::kitChanged(KitChange change) {
  KitWidget::kitChanged(change);
  if (change == KitChange::locale) buildNodeList();
}

void NodePanelPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), color(KitColorRole::pageBackground));
  if (categoryScroll_) {
    const QPoint at = categoryScroll_->mapTo(this, QPoint(categoryScroll_->width(), 0));
    p.fillRect(QRect(at.x(), at.y(), 1, height() - at.y()), color(KitColorRole::raised));
  }
}

}  // namespace kw
