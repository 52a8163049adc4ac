#pragma once

#include "kit/widgets/kit_widget.h"

#include <functional>

namespace kw {

// The user button's panel: the logged-in user's e-mail (plain text, never
// markup) and the log-out action, which closes the panel and ends the session.
class AppBarUserPanel : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kRadius = 6;

  // The value trimmed; "--" when missing or empty.
  static QString formatUserField(const QString& value);

  explicit AppBarUserPanel(std::function<void()> close, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void()> close_;
};

}  // namespace kw
