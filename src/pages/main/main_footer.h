#pragma once

class QWidget;

namespace kw {

// The footer at the bottom of the main page (latency, time zone, clock,
// feedback, version). The main page takes it from here and leaves its
// height to it.
QWidget* createMainFooter(QWidget* parent);

}  // namespace kw
