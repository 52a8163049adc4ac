#pragma once

#include "kit/widgets/kit_widget.h"

namespace kw {

// The logged-in face of the user button: an orange circle with the first
// letter of the e-mail. Presses go through it to the button.
class AppBarUserAvatar : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kSize = 24;

  // The e-mail's first character, trimmed and upper-cased; "U" without one.
  static QString initial(const QString& email);

  explicit AppBarUserAvatar(QWidget* parent = nullptr);

  void setEmail(const QString& email);
  const QString& letter() const { return letter_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString letter_ = QStringLiteral("U");
};

}  // namespace kw
