#pragma once

#include <QString>
#include <QWidget>

namespace kw {

// What a secondary window's page shows until that page is built: the idle
// window heading and the window's title, nothing that looks like it works.
class PendingStandalonePage : public QWidget {
  Q_OBJECT
 public:
  explicit PendingStandalonePage(const QString& title, QWidget* parent = nullptr);

  const QString& title() const { return title_; }

 private:
  QString title_;
};

}  // namespace kw
