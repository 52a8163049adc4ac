#pragma once

#include <QList>
#include <QStyle>
#include <QWidget>

#include <string>
#include <vector>

namespace kw::test {

// The widgets at and below root that a style sheet reaches (their style is
// Qt's style-sheet style), by class and object name. A style sheet over a
// list makes Qt work out and keep its rules for every widget below it.
inline std::vector<std::string> styleSheetReached(const QWidget& root) {
  QList<const QWidget*> widgets{&root};
  for (const QWidget* child : root.findChildren<QWidget*>()) widgets.push_back(child);
  std::vector<std::string> reached;
  for (const QWidget* widget : widgets) {
    if (qstrcmp(widget->style()->metaObject()->className(), "QStyleSheetStyle") == 0) {
      reached.push_back(std::string(widget->metaObject()->className()) + ' ' + widget->objectName().toStdString());
    }
  }
  return reached;
}

}  // namespace kw::test
