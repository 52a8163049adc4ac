#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace kw {

// The full-window mask with the order card while a list panel's use case
// talks to the exchange. Every way out takes it down, and the card goes
// with it. Services cannot make widgets: the UI installs the card's
// builder (the kit's OrderDialog); without one the mask holds no card.
class OrderProgressMask {
 public:
  using Builder = std::function<QObject*()>;
  static void install(Builder builder);
  static bool installed();

  OrderProgressMask() = default;
  OrderProgressMask(const OrderProgressMask&) = delete;
  OrderProgressMask& operator=(const OrderProgressMask&) = delete;
  ~OrderProgressMask() { hide(); }

  // Nothing while shown, or without the settings service that holds the mask.
  void show();
  void hide();
  bool shown() const { return shown_; }

 private:
  QPointer<QObject> view_;
  bool shown_ = false;
};

}  // namespace kw
