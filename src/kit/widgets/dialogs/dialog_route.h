#pragma once

#include "foundation/completion.h"
#include "kit/widgets/kit_animation.h"
#include "kit/widgets/kit_widget.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <any>
#include <memory>
#include <optional>
#include <vector>

namespace kw {

class DefaultDialogActionScope;

struct OverlayDialogOptions {
  bool barrierDismissible = false;  // a press beside the card closes it with no result
  bool animated = true;             // false: opens and closes at once
};

// One modal dialog over a window: a barrier over the whole window and the
// content centred on it inside a DefaultDialogActionScope. The routes of a
// window are its children, the last one on top; each closes only itself,
// so a caller can never take away another's dialog. The result is handed
// over once the closing fade has run, or at once when the route goes with
// its window.
class DialogRoute : public KitWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kTransitionMs = 150;

  // What the opener waits for.
  struct Outcome {
    Completion done;
    std::any result;
  };

  // Puts content (taken over) on top of the window that holds context;
  // null (and content deleted) when there is no context.
  static DialogRoute* push(QWidget* context, QWidget* content, OverlayDialogOptions options = {});
  // The route around widget (widget itself included), or null.
  static DialogRoute* of(const QWidget* widget);
  // The open routes of window, bottom first.
  static std::vector<DialogRoute*> stackOf(const QWidget* window);

  ~DialogRoute() override;

  // Closes this route with result (empty: no result); a second close does nothing.
  void close(std::any result = {});
  bool isClosing() const { return closing_; }
  std::shared_ptr<Outcome> outcome() const { return outcome_; }
  DefaultDialogActionScope* card() const { return card_; }
  // Shifts the card from the centre (a dragged dialog); offset() is the
  // shift as kept, with kKeptInside pixels of its top edge still in the
  // window across and its top within the window's height.
  static constexpr int kKeptInside = 40;
  void setOffset(QPointF offset);
  QPointF offset() const { return offset_; }
  // 0 (hidden) ... 1 (shown).
  double opacity() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Tab and Backtab go round the dialog's own controls only.
  bool focusNextPrevChild(bool next) override;

 private:
  DialogRoute(QWidget* window, QWidget* content, OverlayDialogOptions options);
  void frame();
  void finish();
  void placeCard();

  OverlayDialogOptions options_;
  DefaultDialogActionScope* card_;
  std::shared_ptr<Outcome> outcome_ = std::make_shared<Outcome>();
  bool closing_ = false;
  QPointF offset_;
  KitAnimation fade_{this, [this] { frame(); }};
};

// Opens content as a modal dialog in the window of context and completes,
// after the closing transition, with the value the dialog was closed with
// (DialogRoute::of(widget)->close(value)), or none: closed with no value or
// one of another type, pressed away on the barrier, or gone with its window.
template <class T>
QCoro::Task<std::optional<T>> showOverlayDialog(QWidget* context, QWidget* content, OverlayDialogOptions options = {}) {
  DialogRoute* route = DialogRoute::push(context, content, options);
  if (route == nullptr) co_return std::nullopt;
  const std::shared_ptr<DialogRoute::Outcome> outcome = route->outcome();
  co_await outcome->done.wait();
  if (const T* value = std::any_cast<T>(&outcome->result)) co_return *value;
  co_return std::nullopt;
}

}  // namespace kw
