#pragma once

#include <QString>
#include <QWidget>

namespace kw {

class ChartTipWatcher;

// A chart tooltip around a child view: the child fills this widget, and the
// message shows when the pointer rests on it (see ChartTipWatcher).
class UtilsTip : public QWidget {
 public:
  UtilsTip(QString message, QWidget* child, QWidget* parent = nullptr);

  QWidget* child() const { return child_; }
  ChartTipWatcher* watcher() const { return watcher_; }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* child_ = nullptr;
  ChartTipWatcher* watcher_ = nullptr;
};

}  // namespace kw
