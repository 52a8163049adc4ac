#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace kw {

class TextWidget;

// How a not-available page names what it stands for: a translation key (a
// tab's label) or a text shown as written (a window's title, which may come
// from a blueprint's name).
enum class NotAvailableTitle { key, plain };

// What a screen shows until it is built: its name and the line "not
// available yet", centred, nothing that looks like it works.
class NotAvailablePage : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kTitleSize = 18;
  static constexpr double kLineSize = 14;
  static inline const QString kLineKey = QStringLiteral("tab_not_available_yet");

  NotAvailablePage(const QString& title, NotAvailableTitle kind, QWidget* parent = nullptr);

  const QString& title() const { return title_; }
  // The title as shown now.
  QString shownTitle() const;
  TextWidget* line() const { return line_; }

 private:
  QString title_;
  TextWidget* keyTitle_ = nullptr;
  QLabel* plainTitle_ = nullptr;
  TextWidget* line_;
};

}  // namespace kw
