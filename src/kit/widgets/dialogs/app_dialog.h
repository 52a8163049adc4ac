#pragma once

#include "kit/widgets/dialogs/dialog_route.h"
#include "kit/widgets/kit_widget.h"

#include <QString>

#include <optional>

namespace kw {

class WindowTitleBar;

struct AppDialogOptions {
  double width = 320;
  QString title;                  // a translation key or a text
  std::optional<double> height{};  // none: as high as the content
  bool draggable = false;         // the title bar moves the dialog
};

struct AppDialogShowOptions {
  bool barrierDismissible = false;
  bool draggable = false;
  std::optional<double> height{};
};

// The general dialog frame: a title bar with a close button over a window
// body holding the content. The close button ends the dialog's own route
// with no result.
class AppDialog : public KitWidget {
  Q_OBJECT
 public:
  AppDialog(QWidget* child, AppDialogOptions options, QWidget* parent = nullptr);

  // Opens child in a dialog in context's window; completes with the value
  // the content closes its route with, or none.
  template <class T>
  static QCoro::Task<std::optional<T>> show(QWidget* context, QWidget* child, QString title, double width,
                                            AppDialogShowOptions named = {}) {
    auto* dialog = new AppDialog(child, {.width = width, .title = std::move(title), .height = named.height,
                                         .draggable = named.draggable});
    return showOverlayDialog<T>(context, dialog, {.barrierDismissible = named.barrierDismissible});
  }

  const AppDialogOptions& options() const { return options_; }
  WindowTitleBar* titleBar() const { return titleBar_; }
  QWidget* child() const { return child_; }

  QSize sizeHint() const override;

 private:
  void drag(QPointF delta);

  AppDialogOptions options_;
  WindowTitleBar* titleBar_;
  QWidget* child_;
};

}  // namespace kw
