#pragma once

#include <QString>
#include <QWidget>

namespace kw {

class TextWidget;

// What a screen shows until it is built: its name and the line "not
// available yet", centred, nothing that looks like it works.
class NotAvailablePage : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kTitleSize = 18;
  static constexpr double kLineSize = 14;
  static inline const QString kLineKey = QStringLiteral("tab_not_available_yet");

  // `title` is a translation key (a tab's label).
  explicit NotAvailablePage(const QString& title, QWidget* parent = nullptr);

  const QString& title() const { return title_; }
  // The title as shown now.
  QString shownTitle() const;
  TextWidget* line() const { return line_; }

 private:
  QString title_;
  TextWidget* titleText_ = nullptr;
  TextWidget* line_;
};

}  // namespace kw
