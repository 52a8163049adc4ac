/*
 * Frames a content widget with a title bar and a body, stacked without gaps at a set width. The
 * bar's close and drag callbacks look up the route around the dialog at the moment they run, so
 * the dialog stores no pointer to it and they do nothing while there is none.
 */
#include "kit/widgets/dialogs/app_dialog.h"

#include "kit/components/window_bar.h"
#include "kit/components/window_body.h"

#include <QVBoxLayout>

#include <algorithm>

namespace kw {

AppDialog::AppDialog(QWidget* child, AppDialogOptions options, QWidget* parent)
    : KitWidget(parent), options_(std::move(options)), child_(child) {
  WindowTitleBarOptions bar{.leftTitle = options_.title,
                            .closeAction = [this] {
                              if (DialogRoute* route = DialogRoute::of(this)) route->close();
                            }};
  if (options_.draggable) bar.dragCallback = [this](QPointF delta) { drag(delta); };
  titleBar_ = new WindowTitleBar(std::move(bar));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(titleBar_);
  // With a set height the body stretches to take what the title bar leaves; without one the
  // content decides.
  column->addWidget(new WindowBody(child_, {.border = true, .roundedBottom = true}), options_.height ? 1 : 0);
  setFixedWidth(kitPixels(options_.width));
  if (options_.height) setFixedHeight(std::max(kitPixels(*options_.height), WindowTitleBar::kHeight));
}

QSize AppDialog::sizeHint() const {
  const int w = kitPixels(options_.width);
  if (options_.height) return {w, std::max(kitPixels(*options_.height), WindowTitleBar::kHeight)};
  // A layout whose height depends on its width, as with wrapped text, must be measured at the
  // dialog's real width.
  const int h = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(w) : layout()->totalSizeHint().height();
  return {w, h};
}

void AppDialog::drag(QPointF delta) {
  if (DialogRoute* route = DialogRoute::of(this)) route->setOffset(route->offset() + delta);
}

}  // namespace kw
