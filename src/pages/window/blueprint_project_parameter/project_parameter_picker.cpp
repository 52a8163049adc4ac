#include "pages/window/blueprint_project_parameter/project_parameter_picker.h"

#include "foundation/async.h"
#include "kit/widgets/fields/input_focus_node.h"
#include "kit/widgets/fields/input_text_controller.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/kit_scroll_bar.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/property_panel/property_panel_controller.h"
#include "pages/window/blueprint_project_parameter/blueprint_project_parameter_metadata_editor.h"
#include "pages/window/blueprint_project_parameter/project_parameter_node_card.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace kw {

namespace {

QCoro::Task<void> editThenRebuild(QPointer<ProjectParameterPicker> picker, PropertyPanelController* panel,
                                  BlueprintProjectParameterOption option) {
  auto dialog = BlueprintProjectParameterMetadataEditor::show(picker, *panel, std::move(option));
  co_await std::move(dialog);
  if (picker) picker->rebuild();
}

}  // namespace

ProjectParameterPicker::ProjectParameterPicker(PropertyPanelController& panel, QWidget* parent)
    : KitWidget(parent), panel_(&panel) {
  setObjectName(QStringLiteral("projectParameterPicker"));
  searchController_ = new InputTextController(QString(), this);
  searchFocus_ = new InputFocusNode(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kOuterPadding, kOuterPadding, kOuterPadding, kOuterPadding);
  column->setSpacing(kOuterPadding);
  search_ = new InputWidget({.type = InputWidgetType::textBorder,
                             .controller = searchController_,
                             .focusNode = searchFocus_,
                             .onChanged =
                                 [this](const QString& text) {
                                   searchText_ = text;
                                   rebuild();
                                 },
                             .hintText = QStringLiteral("search_blueprint_parameter"),
                             .maxLines = 1,
                             .minLines = 1},
                            this);
  search_->setObjectName(QStringLiteral("projectParameterSearch"));
  column->addWidget(search_);

  empty_ = new TextWidget({.text = QStringLiteral("no_matching_parameters"),
                           .color = KitColorRole::secondaryText,
                           .size = 12,
                           .textAlign = TextAlign::center},
                          this);
  column->addWidget(empty_, 1, Qt::AlignCenter);
  scroll_ = newKitVerticalScrollArea(this);
  scroll_->setObjectName(QStringLiteral("projectParameterGrid"));
  scroll_->setFocusPolicy(Qt::NoFocus);
  gridContent_ = new QWidget();
  scroll_->setWidget(gridContent_);
  scroll_->setWidgetResizable(false);
  scroll_->viewport()->installEventFilter(this);
  column->addWidget(scroll_, 1);
  rebuild();
}

ProjectParameterPicker::~ProjectParameterPicker() = default;

int ProjectParameterPicker::columnCountFor(int contentWidth) {
  if (contentWidth >= 900) return 3;
  if (contentWidth >= 560) return 2;
  return 1;
}

std::vector<ProjectParameterNodeGroup> ProjectParameterPicker::nodeGroups() const {
  return groupProjectParameterOptions(panel_->projectParameterOptions());
}

std::vector<ProjectParameterNodeGroup> ProjectParameterPicker::filteredGroups() const {
  return filterProjectParameterGroups(nodeGroups(), searchText_);
}

void ProjectParameterPicker::toggle(const BlueprintProjectParameterOption& option) {
  const bool wanted = !option.exposed;
  const bool changed = panel_->setProjectParameterExposed(option, wanted);
  rebuild();
  if (changed && wanted) spawn(editThenRebuild(this, panel_, option));
}

void ProjectParameterPicker::rebuild() {
  std::vector<ProjectParameterNodeGroup> groups = filteredGroups();
  const bool sameCards = groups.size() == cards_.size() &&
                         std::equal(groups.begin(), groups.end(), cards_.begin(),
                                    [](const ProjectParameterNodeGroup& group, const ProjectParameterNodeCard* card) {
                                      return card->showsSameParameters(group);
                                    });
  if (sameCards) {
    // A toggle or a closed dialog: the cards stay, and so do the scroll positions.
    for (size_t i = 0; i < groups.size(); ++i) cards_[i]->updateGroup(std::move(groups[i]));
    return;
  }
  // The old cards leave the picker now and are deleted on the next turn: a
  // rebuild may come from inside one of their rows.
  for (ProjectParameterNodeCard* card : cards_) {
    card->hide();
    card->setParent(nullptr);
    card->deleteLater();
  }
  cards_.clear();
  for (ProjectParameterNodeGroup& group : groups) {
    auto* card = new ProjectParameterNodeCard(
        std::move(group), [this](const BlueprintProjectParameterOption& option) { toggle(option); }, gridContent_);
    cards_.push_back(card);
  }
  const bool any = !cards_.empty();
  empty_->setVisible(!any);
  scroll_->setVisible(any);
  placeCards();
}

void ProjectParameterPicker::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  placeCards();
}

bool ProjectParameterPicker::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_->viewport() && event->type() == QEvent::Resize) placeCards();
  return KitWidget::eventFilter(watched, event);
}

void ProjectParameterPicker::placeCards() {
  columns_ = columnCountFor(width() - 2 * kOuterPadding);
  const int available = std::max(0, scroll_->viewport()->width());
  const int cardWidth = std::max(1, (available - kGridGap * (columns_ - 1)) / columns_);
  const int count = static_cast<int>(cards_.size());
  for (int i = 0; i < count; ++i) {
    const int column = i % columns_;
    const int row = i / columns_;
    cards_[static_cast<size_t>(i)]->setGeometry(column * (cardWidth + kGridGap),
                                                row * (ProjectParameterNodeCard::kHeight + kGridGap), cardWidth,
                                                ProjectParameterNodeCard::kHeight);
    cards_[static_cast<size_t>(i)]->show();
  }
  const int rows = (count + columns_ - 1) / columns_;
  const int height = rows == 0 ? 0 : rows * ProjectParameterNodeCard::kHeight + (rows - 1) * kGridGap;
  gridContent_->resize(available, height);
}

}  // namespace kw
