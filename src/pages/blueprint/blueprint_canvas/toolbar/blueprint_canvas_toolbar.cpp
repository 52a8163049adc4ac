#include "pages/blueprint/blueprint_canvas/toolbar/blueprint_canvas_toolbar.h"

#include "blueprint_app/services/blueprint_workspace_service.h"
#include "foundation/async.h"
#include "foundation/service_registry.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_controller.h"
#include "pages/blueprint/blueprint_canvas/toolbar/blueprint_toolbar_items.h"
#include "shell/shortcuts/shortcut_service.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace kw {

namespace {

constexpr int kInset = 10;
constexpr int kGap = 10;
constexpr double kItemHeight = 28;
constexpr double kIconSize = 16;
constexpr double kZoomIconSize = 18;
constexpr double kTextSize = 12;

const QString kNew = QStringLiteral("blueprint.toolbar.new");
const QString kOpen = QStringLiteral("blueprint.toolbar.open");
const QString kSave = QStringLiteral("blueprint.toolbar.save");
const QString kBoard = QStringLiteral("blueprint.toolbar.background_board.toggle");
const QString kZoomIn = QStringLiteral("blueprint.toolbar.zoom_in");
const QString kZoomReset = QStringLiteral("blueprint.toolbar.zoom_reset");
const QString kZoomOut = QStringLiteral("blueprint.toolbar.zoom_out");
const QString kBacktest = QStringLiteral("blueprint.toolbar.backtest.toggle");
const QString kDebug = QStringLiteral("blueprint.toolbar.debug.open");
const QString kGroupExit = QStringLiteral("blueprint.toolbar.group.exit");
// Not a translation key: the same text in every language.
const QString kResetZoomTooltip = QStringLiteral("重置缩放");

KitColor fixedColor(QRgb rgba) { return KitColor::fixed(QColor::fromRgba(rgba)); }

TextWidgetOptions labelOptions(const QString& text, QRgb color, bool literal = false) {
  return {.text = text,
          .literal = literal,
          .color = fixedColor(color),
          .size = kTextSize,
          .maxLines = 1,
          .softWrap = false};
}

// A thin upright line between groups.
class ToolbarSeparator final : public KitWidget {
 public:
  explicit ToolbarSeparator(QWidget* parent) : KitWidget(parent) {
    setObjectName(QStringLiteral("blueprint_toolbar_separator"));
    setFixedSize(1, 16);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), color(KitColorRole::raised));
  }
};

// An icon and a label side by side, the content of a labelled button.
QWidget* iconAndLabel(IconWidget* icon, TextWidget* label) {
  auto* row = new QWidget();
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->addWidget(icon, 0, Qt::AlignVCenter);
  layout->addWidget(label, 0, Qt::AlignVCenter);
  return row;
}

// The tooltip comes with the first sync.
ButtonWidgetOptions childButton(QWidget* content, KitAction<> onTap) {
  return {.type = ButtonWidgetType::child,
          .onTap = std::move(onTap),
          .child = content,
          .height = kItemHeight,
          .padding = QMarginsF(6, 0, 6, 0)};
}

// A hidden item keeps its place: showing it again moves nothing. Set anew
// each time, as a button sets its own policy with its options.
void keepPlaceWhenHidden(QWidget* item) {
  QSizePolicy policy = item->sizePolicy();
  if (policy.retainSizeWhenHidden()) return;
  policy.setRetainSizeWhenHidden(true);
  item->setSizePolicy(policy);
}

// Laid out at its natural width: the left part scrolls instead of squeezing.
template <class W>
W* fixedWidth(W* widget) {
  widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return widget;
}

}  // namespace

BlueprintCanvasToolbar::BlueprintCanvasToolbar(BlueprintCanvasController& canvas, ShortcutBridgeHandlers::Map actions,
                                               QWidget* parent)
    : KitWidget(parent), canvas_(&canvas), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("blueprint_canvas_toolbar"));
  setFixedHeight(kHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(buildLeftPart(), 1);
  row->addWidget(buildRunPart(), 0);
  subscribe();
  sync();
}

BlueprintCanvasToolbar::~BlueprintCanvasToolbar() = default;

QSize BlueprintCanvasToolbar::sizeHint() const { return {QWidget::sizeHint().width(), kHeight}; }

QWidget* BlueprintCanvasToolbar::buildLeftPart() {
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("blueprint_toolbar_left"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setStyleSheet(QStringLiteral("background: transparent;"));
  scroll_->viewport()->installEventFilter(this);

  auto* content = new QWidget();
  content->setObjectName(QStringLiteral("blueprint_toolbar_items"));
  auto* items = new QHBoxLayout(content);
  items->setContentsMargins(kInset, 0, kInset, 0);
  items->setSpacing(kGap);

  // 1: where the user is.
  scopeIconPicture_ = IconWidget::svg(QStringLiteral("assets/svg/home.svg"), {.size = kIconSize});
  scopeIcon_ = new ButtonWidget({.type = ButtonWidgetType::icon, .icon = scopeIconPicture_}, content);
  scopeIcon_->setObjectName(QStringLiteral("blueprint_toolbar_scope_icon"));
  scopeLabel_ =
      new TextWidget(labelOptions(QStringLiteral("main_execution_graph"), kBlueprintToolbarIdleColor), content);
  auto* scope = new QHBoxLayout();
  scope->setSpacing(2);
  scope->addWidget(fixedWidth(scopeIcon_), 0, Qt::AlignVCenter);
  scope->addWidget(fixedWidth(scopeLabel_), 0, Qt::AlignVCenter);
  items->addLayout(scope);
  items->addWidget(new ToolbarSeparator(content), 0, Qt::AlignVCenter);

  // 2-5: documents and the board mode.
  commandLabelButton(content, kNew, QStringLiteral("assets/svg/bluePrintsNew.svg"), QStringLiteral("new_label"),
                     nullptr);
  commandLabelButton(content, kOpen, QStringLiteral("assets/svg/open_file.svg"), QStringLiteral("open_label"), nullptr);
  commandLabelButton(content, kSave, QStringLiteral("assets/svg/save_file.svg"), QStringLiteral("save"), nullptr);
  commandLabelButton(content, kBoard, QStringLiteral("assets/svg/background_panel.svg"),
                     QStringLiteral("background_board"), &boardLabel_);
  items->addWidget(new ToolbarSeparator(content), 0, Qt::AlignVCenter);

  // 6-8: zoom.
  commandIconButton(content, kZoomIn, QStringLiteral("assets/svg/zoom.svg"));
  zoomText_ = new TextWidget(labelOptions(blueprintToolbarZoomText(1.0), kBlueprintToolbarIdleColor, true));
  zoomText_->setObjectName(QStringLiteral("blueprint_toolbar_zoom_text"));
  auto* reset = new ButtonWidget(childButton(zoomText_, [this] { run(kZoomReset); }), content);
  reset->setObjectName(QStringLiteral("blueprint_toolbar_button:") + kZoomReset);
  commandButtons_.insert(kZoomReset, reset);
  items->addWidget(fixedWidth(reset), 0, Qt::AlignVCenter);
  commandIconButton(content, kZoomOut, QStringLiteral("assets/svg/shrink.svg"));
  items->addWidget(new ToolbarSeparator(content), 0, Qt::AlignVCenter);

  // 9: the wire display mode.
  auto* mode = new QHBoxLayout();
  mode->setSpacing(4);
  mode->addWidget(IconWidget::svg(QStringLiteral("assets/svg/line_mode.svg"), {.size = kIconSize}, content), 0,
                  Qt::AlignVCenter);
  mode->addWidget(
      fixedWidth(new TextWidget(labelOptions(QStringLiteral("connection_mode"), kBlueprintToolbarIdleColor), content)),
      0, Qt::AlignVCenter);
  const auto& choices = blueprintConnectionDisplayChoices();
  for (std::size_t i = 0; i < choices.size(); ++i) {
    choiceLabels_[i] = new TextWidget(labelOptions(choices[i].labelKey, kBlueprintToolbarIdleColor));
    const BlueprintConnectionDisplayMode value = choices[i].mode;
    choices_[i] = new ButtonWidget(
        childButton(choiceLabels_[i], [this, value] { canvas_->editor().setConnectionDisplayMode(value); }), content);
    choices_[i]->setObjectName(QStringLiteral("blueprint_toolbar_display_") + choices[i].labelKey);
    mode->addWidget(fixedWidth(choices_[i]), 0, Qt::AlignVCenter);
  }
  items->addLayout(mode);
  items->addStretch(1);

  content->installEventFilter(this);
  scroll_->setWidget(content);
  connect(scroll_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { showWholeItemsOnly(); });
  return scroll_;
}

QWidget* BlueprintCanvasToolbar::buildRunPart() {
  auto* part = new QWidget(this);
  part->setObjectName(QStringLiteral("blueprint_toolbar_run"));
  auto* row = new QHBoxLayout(part);
  row->setContentsMargins(kGap, 0, kInset, 0);
  row->setSpacing(kGap);

  // 10: quick backtest.
  backtestIcon_ = IconWidget::svg(QStringLiteral("assets/svg/play.svg"), {.size = kIconSize});
  backtestLabel_ = new TextWidget(labelOptions(QStringLiteral("start_backtest_action"), kBlueprintToolbarIdleColor));
  backtest_ =
      new ButtonWidget(childButton(iconAndLabel(backtestIcon_, backtestLabel_), [this] { run(kBacktest); }), part);
  backtest_->setObjectName(QStringLiteral("blueprint_toolbar_backtest"));
  commandButtons_.insert(kBacktest, backtest_);
  row->addWidget(fixedWidth(backtest_), 0, Qt::AlignVCenter);

  // 11: quick debug.
  debugLabel_ = new TextWidget(labelOptions(QStringLiteral("debug_window_label"), kBlueprintToolbarIdleColor));
  auto* debugIcon = IconWidget::svg(QStringLiteral("assets/svg/breakpoint.svg"),
                                    {.size = kIconSize, .color = fixedColor(kBlueprintToolbarDebugColor)});
  debug_ = new ButtonWidget(childButton(iconAndLabel(debugIcon, debugLabel_), [this] { run(kDebug); }), part);
  debug_->setObjectName(QStringLiteral("blueprint_toolbar_debug"));
  commandButtons_.insert(kDebug, debug_);
  row->addWidget(fixedWidth(debug_), 0, Qt::AlignVCenter);
  return part;
}

ButtonWidget* BlueprintCanvasToolbar::commandLabelButton(QWidget* parent, const QString& commandId,
                                                         const QString& iconPath, const QString& labelKey,
                                                         TextWidget** label) {
  auto* text = new TextWidget(labelOptions(labelKey, kBlueprintToolbarIdleColor));
  if (label) *label = text;
  auto* button = new ButtonWidget(childButton(iconAndLabel(IconWidget::svg(iconPath, {.size = kIconSize}), text),
                                              [this, commandId] { run(commandId); }),
                                  parent);
  button->setObjectName(QStringLiteral("blueprint_toolbar_button:") + commandId);
  commandButtons_.insert(commandId, button);
  static_cast<QHBoxLayout*>(parent->layout())->addWidget(fixedWidth(button), 0, Qt::AlignVCenter);
  return button;
}

ButtonWidget* BlueprintCanvasToolbar::commandIconButton(QWidget* parent, const QString& commandId,
                                                        const QString& iconPath) {
  auto* button = new ButtonWidget({.type = ButtonWidgetType::icon,
                                   .onTap = [this, commandId] { run(commandId); },
                                   .icon = IconWidget::svg(iconPath, {.size = kZoomIconSize}),
                                   .width = kItemHeight,
                                   .height = kItemHeight},
                                  parent);
  button->setObjectName(QStringLiteral("blueprint_toolbar_button:") + commandId);
  commandButtons_.insert(commandId, button);
  static_cast<QHBoxLayout*>(parent->layout())->addWidget(fixedWidth(button), 0, Qt::AlignVCenter);
  return button;
}

ButtonWidget* BlueprintCanvasToolbar::commandButton(const QString& commandId) const {
  return commandButtons_.value(commandId, nullptr);
}

ButtonWidget* BlueprintCanvasToolbar::displayChoice(BlueprintConnectionDisplayMode mode) const {
  const auto& choices = blueprintConnectionDisplayChoices();
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (choices[i].mode == mode) return choices_[i];
  }
  return nullptr;
}

TextWidget* BlueprintCanvasToolbar::displayChoiceLabel(BlueprintConnectionDisplayMode mode) const {
  const auto& choices = blueprintConnectionDisplayChoices();
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (choices[i].mode == mode) return choiceLabels_[i];
  }
  return nullptr;
}

void BlueprintCanvasToolbar::run(const QString& commandId) {
  const ShortcutBridgeHandlers::Action action = actions_.value(commandId);
  if (action) spawn(action());
}

void BlueprintCanvasToolbar::showWholeItemsOnly() {
  QWidget* content = scroll_->widget();
  const int left = scroll_->horizontalScrollBar()->value();
  const int right = left + scroll_->viewport()->width();
  // What shows is one unbroken run of whole items: past the first item the
  // edge cuts, the rest waits too, so no icon stands apart from its label.
  int from = left;
  int to = right;
  const QList<QWidget*> items = content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (const QWidget* item : items) {
    const QRect box = item->geometry();
    if (box.left() < left) from = std::max(from, box.left() + box.width());
    if (box.left() + box.width() > right) to = std::min(to, box.left());
  }
  int shownFrom = right;
  int shownTo = left;
  for (QWidget* item : items) {
    const QRect box = item->geometry();
    const bool whole = box.left() >= from && box.left() + box.width() <= to;
    if (whole && item->objectName() != QStringLiteral("blueprint_toolbar_separator")) {
      shownFrom = std::min(shownFrom, box.left());
      shownTo = std::max(shownTo, box.left() + box.width());
    }
    keepPlaceWhenHidden(item);
    item->setVisible(whole);
  }
  // A separator at either end of the run divides nothing.
  for (QWidget* item : items) {
    if (item->objectName() != QStringLiteral("blueprint_toolbar_separator") || !item->isVisibleTo(content)) continue;
    if (item->x() < shownFrom || item->x() > shownTo) item->setVisible(false);
  }
}

void BlueprintCanvasToolbar::subscribe() {
  BlueprintController& editor = canvas_->editor();
  BlueprintState& state = editor.state();
  const auto refresh = [this](const auto&) { sync(); };
  state.zoom.changes(refresh, lifetime());
  state.connectionDisplayMode.changes(refresh, lifetime());
  state.isCanvasGroupCreateMode.changes(refresh, lifetime());
  state.canvasGroupScopeStack.changes(refresh, lifetime());
  state.activeBlueprintId.changes(refresh, lifetime());
  // The entered group is looked up in the document, which a workspace change replaces.
  editor.workspaceService().versionValue().changes(refresh, lifetime());
  editor.isBacktestRunning().changes(refresh, lifetime());
  editor.isBacktestPaused().changes(refresh, lifetime());
  editor.isDebugReplayRunning().changes(refresh, lifetime());
  canvas_->quickBacktestLaunching().changes(refresh, lifetime());
  canvas_->quickDebugLaunching().changes(refresh, lifetime());
  // The tooltips carry the shortcuts as bound now.
  if (kw::isRegistered<ShortcutService>()) kw::find<ShortcutService>().revision().changes(refresh, lifetime());
}

void BlueprintCanvasToolbar::sync() {
  BlueprintController& editor = canvas_->editor();
  const BlueprintState& state = editor.state();

  const BlueprintToolbarScopeIndicator scope =
      resolveBlueprintToolbarScopeIndicator(editor.activeCompositeGroup().has_value());
  IconWidgetOptions picture = scopeIconPicture_->options();
  picture.assetPath = scope.iconPath;
  scopeIconPicture_->setOptions(picture);
  ButtonWidgetOptions exit = scopeIcon_->options();
  exit.onTap = scope.exits ? KitAction<>([this] { run(kGroupExit); }) : KitAction<>();
  exit.tooltip = scope.exits
                     ? std::optional(blueprintToolbarTooltip(QStringLiteral("composite_node_label"), kGroupExit))
                     : std::nullopt;
  // The home icon does nothing and shows no hover.
  exit.isEnabled = scope.exits;
  exit.showDisabledOverlay = false;
  scopeIcon_->setOptions(exit);
  scopeLabel_->setSourceText(scope.label);

  const auto setTooltip = [this](const QString& commandId, const QString& labelKey) {
    ButtonWidget* button = commandButtons_.value(commandId);
    ButtonWidgetOptions options = button->options();
    options.tooltip = blueprintToolbarTooltip(labelKey, commandId);
    button->setOptions(options);
  };
  setTooltip(kNew, QStringLiteral("new_blueprint"));
  setTooltip(kOpen, QStringLiteral("open_blueprint"));
  setTooltip(kSave, QStringLiteral("save"));
  setTooltip(kBoard, QStringLiteral("background_board"));
  setTooltip(kZoomIn, QStringLiteral("zoom_in"));
  setTooltip(kZoomReset, kResetZoomTooltip);
  setTooltip(kZoomOut, QStringLiteral("zoom_out"));

  TextWidgetOptions board = boardLabel_->options();
  board.color =
      fixedColor(state.isCanvasGroupCreateMode.current() ? kBlueprintToolbarActiveColor : kBlueprintToolbarIdleColor);
  boardLabel_->setOptions(board);

  zoomText_->setSourceText(blueprintToolbarZoomText(state.zoom.current()));

  const auto& choices = blueprintConnectionDisplayChoices();
  for (std::size_t i = 0; i < choices.size(); ++i) {
    TextWidgetOptions label = choiceLabels_[i]->options();
    label.color = fixedColor(choices[i].mode == state.connectionDisplayMode.current() ? kBlueprintToolbarActiveColor
                                                                                      : kBlueprintToolbarIdleColor);
    choiceLabels_[i]->setOptions(label);
  }

  const BlueprintToolbarRunState runState = blueprintToolbarRunState(*canvas_);
  const BlueprintToolbarBacktestButton backtest = resolveBlueprintToolbarBacktestButton(runState);
  IconWidgetOptions backtestIcon = backtestIcon_->options();
  backtestIcon.assetPath = backtest.iconPath;
  backtestIcon_->setOptions(backtestIcon);
  backtestLabel_->setSourceText(backtest.label);
  setTooltip(kBacktest, backtest.tooltipKey);

  const BlueprintToolbarDebugButton debug = resolveBlueprintToolbarDebugButton(runState);
  debugLabel_->setSourceText(debug.label);
  ButtonWidgetOptions debugOptions = debug_->options();
  debugOptions.isEnabled = debug.enabled;
  debugOptions.tooltip = blueprintToolbarTooltip(QStringLiteral("open_debug_window"), kDebug);
  debug_->setOptions(debugOptions);
}

void BlueprintCanvasToolbar::kitChanged(KitChange change) {
  KitWidget::kitChanged(change);
  // Tooltips with a shortcut carry their text already translated.
  if (change == KitChange::locale) sync();
}

bool BlueprintCanvasToolbar::eventFilter(QObject* watched, QEvent* event) {
  // The view or the items changed their width: what is wholly in view changed
  // too, once the layout has placed the items.
  if ((watched == scroll_->viewport() || watched == scroll_->widget()) &&
      (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
    if (!wholeItemsPending_) {
      wholeItemsPending_ = true;
      QMetaObject::invokeMethod(
          this,
          [this] {
            wholeItemsPending_ = false;
            showWholeItemsOnly();
          },
          Qt::QueuedConnection);
    }
    return false;
  }
  // An upright wheel moves the left part sideways.
  if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    const QPoint delta = wheel->angleDelta();
    const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    QScrollBar* bar = scroll_->horizontalScrollBar();
    bar->setValue(bar->value() - step / 2);
    return true;
  }
  return KitWidget::eventFilter(watched, event);
}

}  // namespace kw
