#include <QApplication>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Each test starts with no mouse button held: a press that a test ends
// without releasing would otherwise reach the next test, in whatever order
// the tests run, as a drag already under way. QtTest keeps its own record of
// held buttons beside the application's; both are cleared by a release.
class ReleaseHeldMouseButtons final : public ::testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const ::testing::TestInfo&) override {
    const Qt::MouseButtons held = QGuiApplication::mouseButtons() | QTestPrivate::qtestMouseButtons;
    if (held == Qt::NoButton) return;
    QTestPrivate::qtestMouseButtons = held;
    QWindow window;
    window.resize(10, 10);
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton, Qt::BackButton,
                                         Qt::ForwardButton}) {
      if (held & button) QTest::mouseRelease(&window, button, {}, QPoint(5, 5));
    }
    QTestPrivate::qtestMouseButtons = Qt::NoButton;
  }
};

}  // namespace

// Every test program runs headless inside one QApplication, so widgets,
// timers and queued calls behave as in the terminal. No test reaches a real
// exchange: unless the caller's environment says otherwise, every address of
// the exchange table points at the discard port of this machine (a refused
// connection), and a test that needs a peer points it at its loopback
// imitation.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  for (const char* exchange : {"BINANCE", "BYBIT", "OKX", "BITGET", "HTX"}) {
    const QByteArray name = QByteArray("KWELT_ENDPOINT_") + exchange + "_HOST";
    if (!qEnvironmentVariableIsSet(name.constData())) qputenv(name.constData(), "127.0.0.1:9");
  }
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ReleaseHeldMouseButtons);
  return RUN_ALL_TESTS();
}
