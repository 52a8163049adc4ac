#pragma once

#include "pages/startup_failure/startup_failure_state.h"

#include <QWidget>

#include <functional>

class QPushButton;

namespace kw {

// The page a window shows instead of its content when the start-up failed:
// a centred card that names what failed and what the user can do, the
// error's text as selectable plain text, and a button that quits. The
// texts are translated in the locale current when the page is built.
// Prints "[startup] failure shown: <kind>" the first time it is shown.
class StartupFailurePage : public QWidget {
  Q_OBJECT
 public:
  StartupFailurePage(StartupFailureState state, std::function<void()> quit, QWidget* parent = nullptr);

  const StartupFailureState& state() const { return state_; }

  // The translation key of the advice for a kind.
  static QString messageKey(StartupFailureKind kind);
  // The kind's name in the printed line: "key store", "damaged file <path>", "other".
  static QString describe(const StartupFailureState& state);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  StartupFailureState state_;
  std::function<void()> quit_;
  QWidget* card_ = nullptr;
  QPushButton* quitButton_ = nullptr;
  bool announced_ = false;
};

}  // namespace kw
