#include "blueprint_core/services/crypto_library.h"
#include "foundation/diagnostics.h"
#include "support/pointer_between_tests.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

// Every test starts with no mouse button held and the cursor at its first
// place, whatever the test before it pressed or moved.
class ResetThePointer : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { pointer_.reset(); }
  kw::testing::PointerBetweenTests pointer_;
};

// Every test's lines start a new burst of the diagnostic printer: the bytes
// and repeats that earlier tests printed would hold its lines back on a
// timer of the test's own clock.
class FreshDiagnostics : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { kw::setDiagnosticSink({}); }
};

}  // namespace

// Every test program runs headless inside one QApplication, so widgets,
// timers and queued calls behave as in the terminal. No test reaches a real
// exchange: unless the caller's environment says otherwise, every address of
// the exchange table points at the discard port of this machine (a refused
// connection), and a test that needs a peer points it at its loopback
// imitation.
int main(int argc, char** argv) {
  kw::startCryptoLibrary();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  for (const char* exchange : {"BINANCE", "BYBIT", "OKX", "BITGET", "HTX"}) {
    const QByteArray name = QByteArray("KWELT_ENDPOINT_") + exchange + "_HOST";
    if (!qEnvironmentVariableIsSet(name.constData())) qputenv(name.constData(), "127.0.0.1:9");
  }
  // The support folder follows HOME, as the tests set it.
  qunsetenv("XDG_DATA_HOME");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ResetThePointer);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshDiagnostics);
  return RUN_ALL_TESTS();
}
