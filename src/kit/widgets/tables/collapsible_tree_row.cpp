/*
 * Builds one row's widgets from its node, lays them out by hand and turns presses into calls to
 * the tree or the node's actions. The constructor and setNode() create, keep or replace the parts;
 * columnsAt() divides the width for both measuring and placing, so a height is measured at the
 * width the label really gets. Changes that affect size end in remeasure(), which empties the
 * cached sizes and tells the parent. The row filters its own and its children's events, so
 * selection comes before the pressed widget's handler. Hooks and actions may rebuild the tree, so
 * they run from local copies.
 */
#include "kit/widgets/tables/collapsible_tree_row.h"

#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/tables/collapsible_tree_toggle.h"
#include "kit/widgets/text_widget.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kw {
namespace {

// A text view is one line, cut with "…" where the row ends.
TextWidgetOptions textOptions(const CollapsibleTreeView& view) {
  return {.text = view.text,
          .style = view.style.value_or(CollapsibleTreeRow::kLabelStyle),
          .maxLines = 1,
          .softWrap = false,
          .overflow = TextOverflow::ellipsis};
}

}  // namespace

int CollapsibleTreeRow::heightAt(const QWidget* w, int width) {
  if (w == nullptr) return 0;
  return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
}

CollapsibleTreeRow::CollapsibleTreeRow(const CollapsibleTreeNode& node, CollapsibleTreeRowShape shape,
                                       CollapsibleTreeRowHooks hooks, QWidget* parent)
    : KitWidget(parent),
      id_(node.id),
      shape_(shape),
      hooks_(std::move(hooks)),
      onTap_(node.onTap),
      onDoubleTap_(node.onDoubleTap),
      onSecondaryTapDown_(node.onSecondaryTapDown) {
  if (wantsToggle(node)) {
    toggle_ = new CollapsibleTreeToggle({}, this);
    syncToggle();
  }
  if (node.icon) icon_ = new IconWidget(*node.icon, this);
  title_ = makePart(node.title, titleSource_);
  if (node.selectedTitle) selectedTitle_ = makePart(*node.selectedTitle, selectedTitleSource_);
  if (node.trailing) trailing_ = makePart(*node.trailing, trailingSource_);
  for (QWidget* label : {title_, selectedTitle_}) {
    if (label != nullptr) label->setVisible(label == shownTitle());
  }
  setHeightForWidth(true);
  watch(this);
}

bool CollapsibleTreeRow::wantsToggle(const CollapsibleTreeNode& node) const {
  return node.showToggle && (shape_.hasChildren || shape_.isRoot);
}

// A view of the owner's is whatever it builds.
QWidget* CollapsibleTreeRow::makePart(const CollapsibleTreeView& view, PartSource& source) {
  source = {.built = static_cast<bool>(view.build), .key = view.build ? view.key : QString()};
  QWidget* built = view.build ? view.build() : new TextWidget(textOptions(view));
  if (built == nullptr) return nullptr;
  // A widget never shown also counts as hidden, so only the explicit flag tells that the builder
  // hid it on purpose. Read before setParent(), which hides the widget itself. For titles the
  // callers' visibility loop has the last word.
  const bool hidden = built->testAttribute(Qt::WA_WState_ExplicitShowHide) && built->isHidden();
  built->setParent(this);
  if (!hidden) built->show();  // a part added to a shown row
  return built;
}

// Later: the part may be the one whose press is running now.
void CollapsibleTreeRow::dropPart(QWidget* part) {
  if (part == nullptr) return;
  part->hide();
  part->deleteLater();
}

// Keeps the widget if it can show the new view: an equal, non-empty key leaves it untouched, and
// text after text only hands the label new options. Anything else, such as text after a built
// view, replaces it. Sets changed to true but never back to false, so one flag gathers the results
// of several calls.
QWidget* CollapsibleTreeRow::updatePart(QWidget* part, PartSource& source, const CollapsibleTreeView* view,
                                        bool& changed) {
  if (view != nullptr && part != nullptr) {
    if (view->build && source.built && !view->key.isEmpty() && view->key == source.key) return part;
    if (!view->build && !source.built) {
      // The cast rests on source.built: false with a part present means makePart() made a
      // TextWidget, so the two must stay in step.
      auto* label = static_cast<TextWidget*>(part);
      TextWidgetOptions options = textOptions(*view);
      if (label->options() != options) {
        label->setOptions(std::move(options));
        changed = true;
      }
      return part;
    }
  }
  if (part == nullptr && view == nullptr) return nullptr;
  changed = true;
  dropPart(part);
  if (view == nullptr) {
    source = {};
    return nullptr;
  }
  return makePart(*view, source);
}

// The node must have the id the row already has, as id_ is not updated. Actions are replaced even
// when nothing visible differs, so a press runs the latest ones. shape_ is stored before the parts
// are touched because wantsToggle(), syncToggle() and shownTitle() read it.
void CollapsibleTreeRow::setNode(const CollapsibleTreeNode& node, CollapsibleTreeRowShape shape) {
  onTap_ = node.onTap;
  onDoubleTap_ = node.onDoubleTap;
  onSecondaryTapDown_ = node.onSecondaryTapDown;
  const bool toggleChanged = shape.hasChildren != shape_.hasChildren || shape.expanded != shape_.expanded;
  const bool selectionChanged = shape.selected != shape_.selected;
  shape_ = shape;
  bool changed = selectionChanged && selectedTitle_ != nullptr;
  if (!wantsToggle(node)) {
    changed = changed || toggle_ != nullptr;
    dropPart(std::exchange(toggle_, nullptr));
  } else if (toggle_ == nullptr) {
    toggle_ = new CollapsibleTreeToggle({}, this);
    syncToggle();
    toggle_->show();
    changed = true;
  } else if (toggleChanged) {
    syncToggle();
  }
  if (!node.icon) {
    changed = changed || icon_ != nullptr;
    dropPart(std::exchange(icon_, nullptr));
  } else if (icon_ == nullptr) {
    icon_ = new IconWidget(*node.icon, this);
    icon_->show();
    changed = true;
  } else if (icon_->options() != *node.icon) {
    icon_->setOptions(*node.icon);
    changed = true;
  }
  title_ = updatePart(title_, titleSource_, &node.title, changed);
  selectedTitle_ =
      updatePart(selectedTitle_, selectedTitleSource_, node.selectedTitle ? &*node.selectedTitle : nullptr, changed);
  trailing_ = updatePart(trailing_, trailingSource_, node.trailing ? &*node.trailing : nullptr, changed);
  if (changed) {
    for (QWidget* label : {title_, selectedTitle_}) {
      if (label != nullptr) label->setVisible(label == shownTitle());
    }
    remeasure();
  }
  if (changed || selectionChanged) update();
}

QWidget* CollapsibleTreeRow::shownTitle() const {
  return shape_.selected && selectedTitle_ != nullptr ? selectedTitle_ : title_;
}

// The action looks up hooks_.toggle when it is pressed, so retire() also silences a toggle that
// already holds this closure.
void CollapsibleTreeRow::syncToggle() {
  if (toggle_ == nullptr) return;
  // A root without children shows the expanded look, and does nothing.
  toggle_->setOptions({.expanded = shape_.hasChildren ? shape_.expanded : true,
                       .enabled = shape_.hasChildren,
                       .onTap = [this] { runHook(hooks_.toggle); }});
}

void CollapsibleTreeRow::setExpanded(bool expanded) {
  if (!assign(shape_.expanded, expanded)) return;
  syncToggle();
}

void CollapsibleTreeRow::setSelected(bool selected) {
  if (!assign(shape_.selected, selected)) return;
  if (selectedTitle_ != nullptr) {
    if (title_ != nullptr) title_->setVisible(!selected);
    selectedTitle_->setVisible(selected);
    remeasure();
  }
  update();
}

// retire() may clear hooks_ while the hook is still running, which would destroy the closure in
// mid-call. Nothing of the row is touched after the call.
void CollapsibleTreeRow::runHook(const std::function<void()>& hook) {
  if (retired_ || !hook) return;
  // A copy: the tree may let this row go from inside (a duplicate id above it collapsing).
  const std::function<void()> run = hook;
  run();
}

void CollapsibleTreeRow::retire() {
  retired_ = true;
  hooks_ = {};
  onTap_ = {};
  onDoubleTap_ = {};
  onSecondaryTapDown_ = {};
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The toggle column is reserved even without a toggle, so a leaf's content starts where a branch's
// does. At width 300 with a 16 px icon and a 40 px trailing view, the label starts at
// 1+20+6+16+8=51, the trailing view at 299-40=259, and the label is 259-8-51=200 wide.
CollapsibleTreeRow::Columns CollapsibleTreeRow::columnsAt(int width) const {
  int left = kBorder + kToggleColumn + kToggleGap;
  if (icon_ != nullptr) left += icon_->sizeHint().width() + kIconGap;
  int right = width - kBorder;
  if (trailing_ != nullptr) right -= trailing_->sizeHint().width();
  const int trailingLeft = right;
  if (trailing_ != nullptr) right -= kTrailingGap;
  return {.labelLeft = left, .labelWidth = std::max(0, right - left), .trailingLeft = trailingLeft};
}

int CollapsibleTreeRow::contentHeight(int width) const {
  int h = kEmptyToggleEdge;
  if (icon_ != nullptr) h = std::max(h, icon_->sizeHint().height());
  h = std::max(h, heightAt(shownTitle(), columnsAt(width).labelWidth));
  if (trailing_ != nullptr) h = std::max(h, heightAt(trailing_, trailing_->sizeHint().width()));
  return h;
}

// Newest result first; width -1 marks an empty slot. Asking for 300, 280 and 300 again measures
// only twice, as the first result has moved to the second slot.
int CollapsibleTreeRow::resizeGetHeight(int width) const {
  for (const Measure& m : measured_) {
    if (m.width == width) return m.height;
  }
  measured_[1] = measured_[0];
  measured_[0] = {.width = width, .height = contentHeight(width) + 2 * kBorder};
  return measured_[0].height;
}

// The caches go first, because updateGeometry() leads the parent to ask for sizes anew. The parts
// are placed here too: if the row keeps its size, no resize event comes to do it.
void CollapsibleTreeRow::remeasure() {
  measured_[0] = measured_[1] = {};
  measuredHint_.reset();
  placeChildren();
  updateGeometry();
}

void CollapsibleTreeRow::kitChanged(KitChange) {
  measured_[0] = measured_[1] = {};
  measuredHint_.reset();
}

// Matches what columnsAt() takes away: without an icon, an 80 px title and a 40 px trailing view
// need 28+80+8+40=156, and at 156 the label gets 155-40-8-27=80 again.
QSize CollapsibleTreeRow::sizeHint() const {
  if (measuredHint_) return *measuredHint_;
  int w = 2 * kBorder + kToggleColumn + kToggleGap;
  if (icon_ != nullptr) w += icon_->sizeHint().width() + kIconGap;
  if (const QWidget* title = shownTitle()) w += title->sizeHint().width();
  if (trailing_ != nullptr) w += kTrailingGap + trailing_->sizeHint().width();
  measuredHint_ = QSize(w, resizeGetHeight(w));
  return *measuredHint_;
}

void CollapsibleTreeRow::placeChildren() {
  const int w = width();
  const int inner = std::max(0, height() - 2 * kBorder);
  const auto centred = [&](QWidget* child, int x, int childWidth, int childHeight) {
    child->setGeometry(x, kBorder + (inner - childHeight) / 2, childWidth, childHeight);
  };
  // In a row 32 high the toggle's top is 16-6=10, so its row 6 falls on 16; with its left edge at
  // 1, its column 5 falls on x 6, the tree's kConnectorX.
  if (toggle_ != nullptr) {
    // Centred on the connector's elbow, which lies on the row's middle pixel row.
    toggle_->move(kBorder, height() / 2 - CollapsibleTreeToggle::kEdge / 2);
  }
  const Columns columns = columnsAt(w);
  if (icon_ != nullptr) {
    const QSize s = icon_->sizeHint();
    centred(icon_, columns.labelLeft - kIconGap - s.width(), s.width(), s.height());
  }
  if (QWidget* title = shownTitle()) {
    centred(title, columns.labelLeft, columns.labelWidth, std::min(inner, heightAt(title, columns.labelWidth)));
  }
  if (trailing_ != nullptr) {
    const int tw = trailing_->sizeHint().width();
    centred(trailing_, columns.trailingLeft, tw, std::min(inner, heightAt(trailing_, tw)));
  }
}

void CollapsibleTreeRow::resizeEvent(QResizeEvent*) { placeChildren(); }

bool CollapsibleTreeRow::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) {
    // A part changed its size: place it again and let the tree measure.
    remeasure();
    return true;
  }
  return KitWidget::event(event);
}

// The whole subtree is watched because a nested button that accepts a press would keep it from the
// row. Qt holds a filter object once per widget, so watching one twice does not double its events.
void CollapsibleTreeRow::watch(QWidget* widget) {
  widget->installEventFilter(this);
  for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(this);
}

// A press that a child ignores goes on to its parent and passes this filter again, so the select
// hook can run several times for one press.
bool CollapsibleTreeRow::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      // Before the part pressed (a trailing button, the toggle) sees it.
      runHook(hooks_.select);
      break;
    case QEvent::ChildAdded:
      if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) watch(child);
      break;
    default:
      break;
  }
  return KitWidget::eventFilter(watched, event);
}

void CollapsibleTreeRow::mousePressEvent(QMouseEvent* event) {
  if (retired_) return;
  if (event->button() == Qt::LeftButton) pressed_ = true;
  if (event->button() == Qt::RightButton) {
    const KitAction<const CollapsibleTreeTapDetails&> secondary = onSecondaryTapDown_;  // may rebuild the tree
    const QPointF global = event->globalPosition();
    const QPointF local = hooks_.tree ? QPointF(hooks_.tree->mapFromGlobal(global)) : event->position();
    secondary(CollapsibleTreeTapDetails{.id = id_, .localPosition = local, .globalPosition = global});
  }
}

void CollapsibleTreeRow::mouseReleaseEvent(QMouseEvent* event) {
  // The order of the tests matters: another button's release leaves pressed_ alone, while a left
  // release clears it even outside the row or after retire().
  if (event->button() != Qt::LeftButton || !std::exchange(pressed_, false) || retired_) return;
  if (!rect().contains(event->position().toPoint())) return;
  const KitAction<> tap = onTap_;
  tap();
}

// The first release of a double tap has already run onTap_; nothing waits to see whether a second
// press follows.
void CollapsibleTreeRow::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press came as a press of its own already.
  if (retired_ || event->button() != Qt::LeftButton) return;
  pressed_ = false;  // the release that ends a double tap is no tap
  if (shape_.hasChildren) return runHook(hooks_.toggle);
  const KitAction<> doubleTap = onDoubleTap_;
  doubleTap();
}

void CollapsibleTreeRow::paintEvent(QPaintEvent*) {
  if (!shape_.selected) return;  // the resting outline is transparent
  QPainter painter(this);
  const QRect box = rect();
  const QColor accent = color(KitColorRole::accent);
  painter.fillRect(box.adjusted(kBorder, kBorder, -kBorder, -kBorder),
                   color(KitColor(KitColorRole::accent).withOpacity(kSelectedFillOpacity)));
  // The sides leave out the corners, which the top and bottom strips cover, so no pixel gets the
  // accent twice: a 200 by 32 box has strips of 200 by 1 and 1 by 30.
  painter.fillRect(QRect(box.left(), box.top(), box.width(), kBorder), accent);
  painter.fillRect(QRect(box.left(), box.bottom(), box.width(), kBorder), accent);
  painter.fillRect(QRect(box.left(), box.top() + kBorder, kBorder, box.height() - 2 * kBorder), accent);
  painter.fillRect(QRect(box.right(), box.top() + kBorder, kBorder, box.height() - 2 * kBorder), accent);
}

}  // namespace kw
