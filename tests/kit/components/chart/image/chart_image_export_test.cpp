#include "foundation/diagnostics.h"
#include "jov_view_chart/paint_fixtures.h"
#include "jov_view_chart/widget/jov_chart_widget.h"
#include "kit/components/chart/chart_context_menu.h"
#include "kit/components/chart/image/chart_folder_dialog_platform.h"
#include "kit/components/chart/image/chart_image_platform.h"
#include "kit/components/chart/image/chart_layer_image.h"
#include "pages/window/chart/chart_window_chart_view.h"
#include "support/await_sync.h"
#include "support/scoped_locale.h"
#include "trading/chart_window/chart_window_model_test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>

namespace kw {
namespace {

// The folder answer and the encoder are the test's; the PNG encoder is
// the real one unless a test breaks it.
class FakeChartImagePlatform : public ChartImagePlatform {
 public:
  QCoro::Task<std::optional<QString>> chooseFolder(QWidget* parent, QString confirmText) override {
    ++choices;
    askedParent = parent;
    askedConfirm = confirmText;
    if (whileChoosing) whileChoosing();
    if (failChoice) throw Error(QStringLiteral("no folder dialog"));
    co_return folder;
  }
  QByteArray encodePng(const QImage& image) const override {
    return encodeNothing ? QByteArray() : ChartImagePlatform::encodePng(image);
  }

  std::optional<QString> folder;
  bool encodeNothing = false;
  bool failChoice = false;
  std::function<void()> whileChoosing;
  int choices = 0;
  QWidget* askedParent = nullptr;
  QString askedConfirm;
};

// The real chart of a panel with candles, shown offscreen in the main
// window (the navigation context); the folder is a scratch one.
class ChartImageExportTest : public test::ChartWindowModelTest {
 public:
  void SetUp() override {
    ChartWindowModelTest::SetUp();
    model = panel();
    model->klines().set(std::make_shared<const std::vector<KLineEntity>>(test::wavingCandles(120)));
    model->lastPrice().set(model->klines().current()->back().close);
    window.resize(640, 400);
    view = new ChartWindowChartView(*model, &window);
    view->setGeometry(0, 0, 600, 360);
    window.show();
    time->runPending();
    ServiceRegistry::instance().setNavigatorContext(&window);
    platform->folder = folder.path();
    ChartImagePlatform::install(platform);
  }
  void TearDown() override {
    ChartImagePlatform::install(nullptr);
    ServiceRegistry::instance().setNavigatorContext(nullptr);
    ServiceRegistry::instance().setOverlayContext(nullptr);
    delete view;
    model.reset();
    ChartWindowModelTest::TearDown();
  }

  void save(QObject* element) { test::awaitSync(ChartContextMenuService::saveChartAsImageByContext(element, symbol)); }
  void save() { save(model->chartBoundary()); }
  QWidget& chart() { return *qobject_cast<QWidget*>(model->chartBoundary()); }
  QString expectedPath() {
    return folder.path() + QStringLiteral("/chart_BTC_USDT_") + QString::number(time->nowMs()) + QStringLiteral(".png");
  }
  QStringList filesInFolder() const { return QDir(folder.path()).entryList(QDir::Files | QDir::NoDotAndDotDot); }

  test::ScopedLocale locale{kLocaleEnUs};
  std::unique_ptr<ChartWindowModel> model;
  QWidget window;
  ChartWindowChartView* view = nullptr;
  QTemporaryDir folder;
  QTemporaryDir scratch;
  QString symbol = QStringLiteral("BTC/USDT");
  std::shared_ptr<FakeChartImagePlatform> platform = std::make_shared<FakeChartImagePlatform>();
};

TEST_F(ChartImageExportTest, WritesTheChartLayerAsAPngWithTheSuccessAlert) {
  const QSize shownSize = chart().size() * chart().devicePixelRatioF();
  // A file of that name is replaced; the chart changed while the folder is
  // chosen is not what the file holds.
  QFile stale(expectedPath());
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.write("partial");
  stale.close();
  platform->whileChoosing = [this] { view->setGeometry(0, 0, 200, 100); };

  save();

  EXPECT_EQ(platform->choices, 1);
  EXPECT_EQ(platform->askedConfirm, "Save");
  EXPECT_EQ(platform->askedParent, &window);
  QImage written(expectedPath(), "PNG");
  ASSERT_FALSE(written.isNull());
  EXPECT_EQ(written.size(), shownSize);
  EXPECT_EQ(written.pixelColor(shownSize.width() / 2, shownSize.height() / 2).alpha(), 255) << "the chart is drawn";
  EXPECT_EQ(filesInFolder(), QStringList{QFileInfo(expectedPath()).fileName()});
  ASSERT_EQ(alerts->shown.size(), 1u);
  const AppAlert& alert = alerts->shown[0].alert;
  EXPECT_EQ(alert.type, AppAlertType::success);
  EXPECT_EQ(alert.options.title, "Saved successfully");
  EXPECT_EQ(alert.message, "Saved to: " + expectedPath());
  EXPECT_EQ(alerts->shown[0].context, &window);
}

struct FailureRow {
  const char* name;
  std::function<QObject*(ChartImageExportTest&)> arrange;  // the capture element
  const char* message;                                     // empty: no alert
  AppAlertType type = AppAlertType::warning;
  bool asksFolder = false;
};

void PrintTo(const FailureRow& row, std::ostream* out) { *out << row.name; }

class ChartImageExportFailureTest : public ChartImageExportTest, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(ChartImageExportFailureTest, ShowsItsAlertAndWritesNothing) {
  const FailureRow& row = GetParam();
  QObject* element = row.arrange(*this);
  CapturedDiagnostics printed;
  save(element);

  EXPECT_EQ(platform->choices, row.asksFolder ? 1 : 0);
  EXPECT_TRUE(filesInFolder().isEmpty());
  if (QString(row.message).isEmpty()) {
    EXPECT_TRUE(alerts->shown.empty());
    return;
  }
  ASSERT_EQ(alerts->shown.size(), 1u);
  const AppAlert& alert = alerts->shown[0].alert;
  EXPECT_EQ(alert.message, row.message);
  EXPECT_EQ(alert.type, row.type);
  EXPECT_FALSE(alert.options.title) << "the type's own title";
  EXPECT_EQ(printed.count("save chart image failed: "), row.type == AppAlertType::error ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, ChartImageExportFailureTest,
                         ::testing::Values(FailureRow{"NoWidgetUnderTheKey",
                                                      [](ChartImageExportTest&) -> QObject* { return nullptr; },
                                                      "chart_not_rendered_yet"},
                                           FailureRow{"WidgetOfNoSize",
                                                      [](ChartImageExportTest& t) -> QObject* {
                                                        t.view->setGeometry(0, 0, 0, 0);
                                                        return t.model->chartBoundary();
                                                      },
                                                      "chart_render_failed_cannot_save"},
                                           FailureRow{"WidgetNotShown",
                                                      [](ChartImageExportTest& t) -> QObject* {
                                                        t.window.hide();
                                                        return t.model->chartBoundary();
                                                      },
                                                      "chart_render_failed_cannot_save"},
                                           FailureRow{"NoNavigationContext",
                                                      [](ChartImageExportTest& t) -> QObject* {
                                                        // The alert falls back to the overlay context.
                                                        ServiceRegistry::instance().setNavigatorContext(nullptr);
                                                        ServiceRegistry::instance().setOverlayContext(&t.window);
                                                        return t.model->chartBoundary();
                                                      },
                                                      "page_context_unavailable"},
                                           FailureRow{"EncoderYieldsNothing",
                                                      [](ChartImageExportTest& t) -> QObject* {
                                                        t.platform->encodeNothing = true;
                                                        return t.model->chartBoundary();
                                                      },
                                                      "image_generation_failed"},
                                           FailureRow{"FolderThatCannotBeWritten",
                                                      [](ChartImageExportTest& t) -> QObject* {
                                                        // Through a regular file, so it fails for root too; the
                                                        // regular file stays outside the checked folder.
                                                        QFile plain(t.scratch.path() + "/plain");
                                                        plain.open(QIODevice::WriteOnly);
                                                        t.platform->folder = plain.fileName() + "/charts";
                                                        return t.model->chartBoundary();
                                                      },
                                                      "save_image_failed", AppAlertType::error, true},
                                           FailureRow{"FolderChooserFails",
                                                      [](ChartImageExportTest& t) -> QObject* {
                                                        t.platform->failChoice = true;
                                                        return t.model->chartBoundary();
                                                      },
                                                      "save_image_failed", AppAlertType::error, true},
                                           FailureRow{"Cancelled",
                                                      [](ChartImageExportTest& t) -> QObject* {
                                                        t.platform->folder = std::nullopt;
                                                        return t.model->chartBoundary();
                                                      },
                                                      "", AppAlertType::warning, true},
                                           FailureRow{"CancelledWithAnEmptyPath",
                                                      [](ChartImageExportTest& t) -> QObject* {
                                                        t.platform->folder = QString();
                                                        return t.model->chartBoundary();
                                                      },
                                                      "", AppAlertType::warning, true},
                                           FailureRow{"NoAlertWithoutAnyContext",
                                                      [](ChartImageExportTest&) -> QObject* {
                                                        ServiceRegistry::instance().setNavigatorContext(nullptr);
                                                        return nullptr;
                                                      },
                                                      ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChartImageFileNameTest, KeepsLettersDigitsUnderscoreAndDash) {
  const std::vector<std::pair<QString, QString>> rows{
      {"BTCUSDT", "chart_BTCUSDT_1700000000123.png"},
      {"btc_usdt-swap", "chart_btc_usdt-swap_1700000000123.png"},
      {"BTC/USDT PERP", "chart_BTC_USDT_PERP_1700000000123.png"},
      {"../../etc", "chart_______etc_1700000000123.png"},
      {"///", "chart_____1700000000123.png"},
      {QString::fromUtf8("比特币"), "chart_____1700000000123.png"},
      {"", "chart__1700000000123.png"},
  };
  for (const auto& [symbol, name] : rows) {
    EXPECT_EQ(ChartContextMenuService::chartImageFileName(symbol, 1'700'000'000'123), name) << symbol.toStdString();
  }
}

TEST(ChartLayerImageTest, IsTheLayerSizeTimesTheRatio) {
  QWidget layer;
  layer.resize(30, 20);
  const struct {
    qreal ratio;
    QSize size;
  } rows[] = {{1, {30, 20}}, {2, {60, 40}}, {1.5, {45, 30}},
              {0, {0, 0}},   {-1, {0, 0}},  {std::numeric_limits<qreal>::quiet_NaN(), {0, 0}}};
  for (const auto& row : rows) {
    const QImage image = renderChartLayer(layer, row.ratio);
    EXPECT_EQ(image.size(), row.size) << row.ratio;
    if (!image.isNull()) {
      EXPECT_EQ(image.devicePixelRatio(), row.ratio);
    }
  }
  layer.resize(0, 20);
  EXPECT_TRUE(renderChartLayer(layer, 1).isNull());
}

// The desktop's chooser: Qt's own folder dialog over the given window,
// its accept button relabelled; accepting gives the folder, anything else
// none.
TEST(ChartFolderDialogPlatformTest, AsksForAFolderWithTheGivenConfirmText) {
  QTemporaryDir chosen;
  QWidget parent;
  parent.show();
  const struct {
    const char* name;
    bool accept;
    std::optional<QString> folder;
  } rows[] = {{"accepted", true, chosen.path()}, {"rejected", false, std::nullopt}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ChartFolderDialogPlatform platform;
    std::optional<std::optional<QString>> answer;
    // Named, so its captures outlive the suspended coroutine.
    auto ask = [&]() -> QCoro::Task<void> { answer = co_await platform.chooseFolder(&parent, "Save"); };
    QCoro::Task<void> asking = ask();
    QFileDialog* dialog = parent.findChild<QFileDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Save");
    if (row.accept) {
      dialog->setDirectory(chosen.path());
      dialog->selectFile(chosen.path());
      static_cast<QDialog*>(dialog)->accept();  // the accept button
    } else {
      dialog->reject();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->has_value(), row.folder.has_value());
    if (row.folder && *answer) {
      EXPECT_EQ(QDir(**answer).canonicalPath(), QDir(*row.folder).canonicalPath());
    }
    EXPECT_EQ(parent.findChild<QFileDialog*>(), nullptr) << "the dialog is gone";
  }

  // The window goes while the dialog is open: nothing was chosen.
  auto* closing = new QWidget;
  closing->show();
  ChartFolderDialogPlatform platform;
  std::optional<std::optional<QString>> answer;
  auto ask = [&]() -> QCoro::Task<void> { answer = co_await platform.chooseFolder(closing, "Save"); };
  QCoro::Task<void> asking = ask();
  delete closing;
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->has_value());
}

}  // namespace
}  // namespace kw
