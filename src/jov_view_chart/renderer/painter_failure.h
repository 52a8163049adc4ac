#pragma once

#include <QStringView>

#include <exception>
#include <utility>

namespace kw {

// A piece of a frame that may throw (a candle style, an indicator, a
// drawing) runs under this guard, so its failure is not the frame's: the
// throw becomes one line "[chart][painter] <what> error: <error>" (the
// error's text only, no stack) and the frame goes on.
class PainterFailure {
 public:
  // True when the pass finished.
  template <class Pass>
  static bool guard(QStringView what, Pass&& pass) {
    try {
      std::forward<Pass>(pass)();
      return true;
    } catch (...) {
      report(what, std::current_exception());
      return false;
    }
  }

  static void report(QStringView what, std::exception_ptr error);
};

}  // namespace kw
