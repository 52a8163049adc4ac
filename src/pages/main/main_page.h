#pragma once

#include <QWidget>

namespace kw {

// The main window's page. The real page, with its app bar, five working tabs
// and footer, comes with the main-page issue; until then it fills the window
// with the page background and names the product and the tab routes.
class MainPage : public QWidget {
  Q_OBJECT
 public:
  explicit MainPage(QWidget* parent = nullptr);
};

}  // namespace kw
