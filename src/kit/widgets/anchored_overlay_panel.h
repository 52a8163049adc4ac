#pragma once

#include "foundation/observable.h"
#include "kit/widgets/kit_action.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <vector>

namespace kw {

// Where a panel goes beside its anchor. The panel's top sits gap under the
// anchor's bottom (below) or its bottom gap over the anchor's top (above);
// a negative gap lays it over the anchor. Horizontally its left edge lines
// up with the anchor's (start) or the two centres do (centre). The result
// is then kept margin from the window's edges (the top-left edge wins when
// the panel is bigger than the room).
struct AnchoredPlacement {
  enum class Side { below, above };
  enum class Align { start, centre };

  Side side = Side::below;
  Align align = Align::start;
  int gap = 0;
  int margin = 8;
  // Transparent room the content keeps around its visible box (a shadow):
  // the box, not the widget, is placed and kept within the margin.
  int outset = 0;
  // Re-placed when the anchor moves; off, the panel stays beside the place
  // the anchor had when it opened.
  bool followAnchor = true;
  // Off for content that sized itself to the room beside the anchor: it
  // stays tied to the anchor instead of being pushed back over it.
  bool clampVertically = true;

  bool operator==(const AnchoredPlacement&) const = default;
};

// Why an open panel closed.
enum class AnchoredPanelClose {
  owner,         // close() was called (a choice, a cancel, another panel opening)
  outsidePress,  // a press in the window outside the panel and its trigger
  triggerPress,  // a press on the panel's own trigger
  anchorGone,    // the anchor was hidden or deleted
  windowGone,    // the window was closed, hidden or deleted
};

// One floating panel beside an anchor, an entry of the anchor's window's
// TopOverlayHost (the date, colour and dropdown panels share it). A press
// in that window outside the panel closes it and still reaches the view
// beneath; a press on the trigger (the anchor unless set) closes it too,
// and takeTriggerPress() then tells the trigger's own handler, once, not
// to open it again. It closes when the anchor or the window goes.
//
//   AnchoredOverlayPanel panel_;                         // a member of the control
//   panel_.onClosed = [this](AnchoredPanelClose) { setOpen(false); };
//   void MyChip::mousePressEvent(QMouseEvent*) {
//     if (panel_.takeTriggerPress()) return;              // that press only closed it
//     auto* content = new MyPanelContent(...);            // sized by its maker
//     panel_.open(this, content, {.side = AnchoredPlacement::Side::below, .gap = 6});
//   }
//   content's own "confirm": report, then panel_.close();
//
// The panel owns the content while open and deletes it (later: a press may
// be on its way) when it closes. Deleting the panel closes it unreported:
// its owner is going.
class AnchoredOverlayPanel : public QObject {
  Q_OBJECT
 public:
  static constexpr int kWindowMargin = 8;

  explicit AnchoredOverlayPanel(QObject* parent = nullptr);
  ~AnchoredOverlayPanel() override;

  // The anchor's rectangle in its window's coordinates; a null rectangle
  // while the anchor is absent, not shown or of no size (no laid-out box).
  static QRect anchorRect(const QWidget* anchor);
  // The size of the anchor's window; empty when there is no anchor.
  static QSize windowSize(const QWidget* anchor);

  // Shows content beside anchor (closing what was open). False, with the
  // content deleted and nothing reported, when the anchor has no laid-out
  // box. trigger is where a press only closes; the anchor when null.
  bool open(QWidget* anchor, QWidget* content, AnchoredPlacement placement, QWidget* trigger = nullptr);
  // Closes with AnchoredPanelClose::owner; nothing when closed.
  void close();
  bool isOpen() const { return !content_.isNull(); }

  QWidget* anchor() const { return anchor_; }
  QWidget* content() const { return content_; }
  const AnchoredPlacement& placement() const { return placement_; }
  void setPlacement(AnchoredPlacement placement);
  // Places the content again (after it changed its size, say).
  void place();

  // True once after a trigger press closed the panel; the trigger's
  // handler of that press (or of its release) skips opening.
  bool takeTriggerPress();

  // Told after the panel has closed, content already on its way out.
  KitAction<AnchoredPanelClose> onClosed;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void finish(AnchoredPanelClose reason);
  void watch(bool on);
  bool inside(const QWidget* widget, const QWidget* ancestor) const;

  QPointer<QWidget> anchor_;
  QPointer<QWidget> trigger_;
  QPointer<QWidget> content_;
  QPointer<QWidget> window_;
  std::vector<QPointer<QWidget>> watched_;
  std::vector<QMetaObject::Connection> connections_;
  QRect openedAnchorRect_;  // where a panel that does not follow stays beside
  AnchoredPlacement placement_;
  bool ignoreTrigger_ = false;
  Lifetime presses_;
};

}  // namespace kw
