/*
 * Keeps a list of port rows in step with a node while preserving the text fields the user may be
 * typing in. showPorts turns ports and rules into row data with bound handlers, showRows matches
 * that data to existing widgets by row key, and showRow updates one widget. Button and field
 * handlers look up the current callback when they fire, so a rebuild swaps callbacks without
 * reconnecting anything. The map and the list of shown rows point to the same widgets, which are
 * Qt children of the editor.
 */
#include "pages/blueprint/property_panel/param_editors/dynamic_port_list_editor.h"

#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/fields/input_widget.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/node_panel/node_tile.h"
#include "pages/blueprint/property_panel/panel_text_fields.h"
#include "pages/blueprint/property_panel/property_panel_controller.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace kw {

namespace {

// Used both between rows and between the parts of one row.
constexpr int kRowGap = 8;
// A fixed width lines up the text fields of all rows, whatever the length of their badges.
constexpr int kBadgeWidth = 64;
constexpr double kRemoveSize = 24;

}  // namespace

DynamicPortListEditor::DynamicPortListEditor(DynamicPortListTexts texts, QWidget* parent)
    : PropertyPanelBlock(parent), texts_(std::move(texts)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kRowGap);

  auto* heading = new QHBoxLayout();
  heading->setContentsMargins(0, 0, 0, 0);
  heading->addWidget(new TextWidget({.text = texts_.title,
                                     .color = KitColorRole::strongText,
                                     .size = 13,
                                     .weight = QFont::Bold,
                                     .maxLines = 1,
                                     .softWrap = false,
                                     .overflow = TextOverflow::ellipsis},
                                    this),
                     1, Qt::AlignVCenter);
  // A disabled add button shows no veil: the limit is reached, nothing is wrong.
  add_ = new ButtonWidget(ButtonWidget::secondary(
                              texts_.addButton,
                              [this] {
                                if (onAdd_) onAdd_();
                              },
                              {.height = kButtonHeight, .showDisabledOverlay = false}),
                          this);
  heading->addWidget(add_, 0, Qt::AlignVCenter);
  column->addLayout(heading);

  // Rows have a layout of their own, so row positions start at 0 and are not shifted by the
  // heading or the hint.
  rowsColumn_ = new QVBoxLayout();
  rowsColumn_->setContentsMargins(0, 0, 0, 0);
  rowsColumn_->setSpacing(kRowGap);
  column->addLayout(rowsColumn_);

  column->addWidget(new TextWidget({.text = texts_.hint, .color = KitColorRole::secondaryText, .size = 12}, this));
}

DynamicPortListEditor::~DynamicPortListEditor() = default;

void DynamicPortListEditor::showRows(std::vector<DynamicPortRow> rows, bool canAdd, bool canRemove,
                                     std::function<void()> onAdd) {
  onAdd_ = std::move(onAdd);
  ButtonWidgetOptions addOptions = add_->options();
  // Options are set again only when the enabled state really changes, so an ordinary text update
  // leaves the button alone.
  if (addOptions.isEnabled != canAdd) {
    addOptions.isEnabled = canAdd;
    add_->setOptions(std::move(addOptions));
  }

  std::vector<DynamicPortRowWidget*> shown;
  shown.reserve(rows.size());
  for (DynamicPortRow& row : rows) {
    // A null entry means the key is new. Since the key picks the widget, rows in one call need
    // distinct keys; equal ones would share a widget.
    DynamicPortRowWidget*& widget = rowsByKey_[row.rowKey];
    if (!widget) widget = new DynamicPortRowWidget(row, texts_.removeTooltip, this);
    // Called for new widgets too, because the constructor does not apply canRemove. The row is
    // moved from here, so its key must be read before.
    widget->showRow(std::move(row), canRemove);
    // The size before the push is this row's position: the first row goes to 0, the second to 1.
    placeInLayoutAt(*rowsColumn_, static_cast<int>(shown.size()), widget);
    shown.push_back(widget);
  }
  // A removed row may be the one whose button is being tapped right now.
  for (auto it = rowsByKey_.begin(); it != rowsByKey_.end();) {
    if (std::find(shown.begin(), shown.end(), it->second) == shown.end()) {
      // Hidden at once because deleteLater removes the widget only later, from the event loop.
      it->second->hide();
      rowsColumn_->removeWidget(it->second);
      it->second->deleteLater();
      it = rowsByKey_.erase(it);
    } else {
      ++it;
    }
  }
  shown_ = std::move(shown);
}

void DynamicPortListEditor::showPorts(PropertyPanelController& panel, const BlueprintNodeInstance& node,
                                      const BlueprintPortSchemaList& ports, const DynamicPortListRules& rules) {
  const QString nodeId = node.id();
  PropertyPanelController* owner = &panel;
  std::vector<DynamicPortRow> rows;
  rows.reserve(ports.size());
  for (const BlueprintPortSchemaPtr& port : ports) {
    const QString portKey = port->key;
    const QString paramKey = rules.paramKeyFor(portKey);
    const QString badge = rules.badgeFor(*port);
    // Copied out of the rules because the handler outlives them: the callers pass a temporary.
    const auto remove = rules.remove;
    // The handlers hold the node id by value, so an edit is written to the node the row was made
    // for, whichever node is selected by then. The id in the key also separates equal ports:
    // "n1:a" and "n2:a" get different fields.
    rows.push_back({.rowKey = nodeId + QLatin1Char(':') + portKey,
                    .badge = badge,
                    .hint = badge,
                    .text = rules.textFor(node, portKey),
                    .onChanged = [owner, paramKey,
                                  nodeId](const QString& text) { owner->updateNodeParamValue(paramKey, nodeId, text.trimmed()); },
                    .onRemove = [owner, remove, portKey, nodeId] { (owner->*remove)(portKey, nodeId); }});
  }
  const int count = static_cast<int>(ports.size());
  const auto add = rules.add;
  // With a limit of 12, 11 ports still allow adding and 12 do not. A single port cannot be
  // removed, so the buttons never take the list from one row to none.
  showRows(std::move(rows), count < rules.maxRows, count > 1, [owner, add, nodeId] { (owner->*add)(nodeId); });
}

DynamicPortRowWidget* DynamicPortListEditor::rowByKey(const QString& rowKey) const {
  const auto it = rowsByKey_.find(rowKey);
  return it == rowsByKey_.end() ? nullptr : it->second;
}

DynamicPortRowWidget::DynamicPortRowWidget(const DynamicPortRow& row, const QString& removeTooltip, QWidget* parent)
    : PropertyPanelBlock(parent),
      controller_(std::make_unique<InputTextController>(row.text)),
      focus_(std::make_unique<InputFocusNode>()) {
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(kRowGap);

  badge_ = new TextWidget({.text = row.badge,
                           .literal = true,
                           .color = KitColorRole::accent,
                           .size = 12,
                           .weight = QFont::DemiBold,
                           .maxLines = 1,
                           .softWrap = false,
                           .overflow = TextOverflow::ellipsis},
                          this);
  badge_->setFixedWidth(kBadgeWidth);
  line->addWidget(badge_, 0, Qt::AlignVCenter);

  InputWidgetOptions fieldOptions;
  fieldOptions.type = InputWidgetType::textBorder;
  // The field gets plain pointers; the row keeps ownership of the controller and the focus node.
  fieldOptions.controller = controller_.get();
  fieldOptions.focusNode = focus_.get();
  fieldOptions.hintText = row.hint;
  fieldOptions.onChanged = [this](const QString& text) {
    // The handler may rebuild this row; keep the closure alive through the call.
    const std::function<void(const QString&)> changed = row_.onChanged;
    if (changed) changed(text);
  };
  field_ = new InputWidget(std::move(fieldOptions), this);
  line->addWidget(field_, 1);

  // The handler is copied before the call here as well, since removing a port can replace or
  // discard this very row while it runs.
  remove_ = new ButtonWidget({.type = ButtonWidgetType::icon,
                              .onTap =
                                  [this] {
                                    const std::function<void()> remove = row_.onRemove;
                                    if (remove) remove();
                                  },
                              .icon = IconWidget::svg(QStringLiteral("assets/svg/close.svg"), {.size = 14}),
                              .iconColor = KitColor(KitColorRole::secondaryText),
                              .iconHoverColor = KitColor(KitColorRole::strongText),
                              .tooltip = removeTooltip,
                              .width = kRemoveSize,
                              .height = kRemoveSize},
                             this);
  line->addWidget(remove_, 0, Qt::AlignVCenter);
  // Stored so that the handlers above find their callbacks; they read row_ when they fire, not
  // when they are created.
  row_ = row;
}

DynamicPortRowWidget::~DynamicPortRowWidget() = default;

void DynamicPortRowWidget::showRow(DynamicPortRow row, bool canRemove) {
  if (badge_->sourceText() != row.badge) badge_->setSourceText(row.badge);
  if (field_->options().hintText != row.hint) {
    InputWidgetOptions options = field_->options();
    options.hintText = row.hint;
    field_->setOptions(std::move(options));
  }
  // Values are stored trimmed: after typing "x " the stored text is "x", and writing it back into
  // a focused field would swallow the space before the next word.
  syncUnfocusedFieldText(*controller_, *focus_, row.text);
  ButtonWidgetOptions removeOptions = remove_->options();
  if (removeOptions.isEnabled != canRemove) {
    removeOptions.isEnabled = canRemove;
    remove_->setOptions(std::move(removeOptions));
  }
  // Comes last because the steps above still read the badge, hint and text from row. From here on
  // the field and the button use the new callbacks.
  row_ = std::move(row);
}

}  // namespace kw
