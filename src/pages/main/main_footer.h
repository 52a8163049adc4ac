#pragma once

class QWidget;

namespace kw {

QWidget* createMainFooter(QWidget* parent);

}  // namespace kw
