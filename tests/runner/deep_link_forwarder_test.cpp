#include "runner/deep_link_forwarder.h"

#include "foundation/diagnostics.h"
#include "runner/app_delegate.h"
#include "runner/deep_link_server.h"
#include "runner_test_support.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>

#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>

namespace kw {
namespace {

using test::ScopedEnv;

mode_t modeOf(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return 0;
  return info.st_mode;
}

TEST(DeepLinkSocketPathTest, LivesUnderTheRuntimeFolderElseInAPrivateFolderOfOurOwn) {
  QTemporaryDir runtime;
  QTemporaryDir temp;
  {
    ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    EXPECT_EQ(deepLinkSocketPath(), QDir(runtime.path()).filePath("kwelt-deep-link"));
  }
  ScopedEnv xdg("XDG_RUNTIME_DIR", std::nullopt);
  ScopedEnv tmp("TMPDIR", temp.path().toLocal8Bit());
  const QString own = QDir(temp.path()).filePath(QStringLiteral("kwelt-") + QString::number(::getuid()));
  EXPECT_EQ(deepLinkSocketPath(), QDir(own).filePath("kwelt-deep-link"));
  EXPECT_TRUE(S_ISDIR(modeOf(own)));
  EXPECT_EQ(modeOf(own) & 0777, 0700u);

  // A folder of that name that others may enter is not ours alone: no socket.
  ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0755), 0);
  EXPECT_EQ(deepLinkSocketPath(), QString());
  // Nor is a link to a folder.
  ASSERT_TRUE(QDir(own).removeRecursively());
  ASSERT_TRUE(QFile::link(runtime.path(), own));
  EXPECT_EQ(deepLinkSocketPath(), QString());
}

TEST(DeepLinkArgumentsTest, OnlyLinksOfOurSchemeAreForwarded) {
  EXPECT_EQ(deepLinkArguments({"--extension-id=7", "kwelt://extension/8", " KWELT://AbC ", "https://x/extension/1",
                               "see kwelt://extend/7", "kwelt:open?id=3"}),
            QStringList({"kwelt://extension/8", "KWELT://AbC", "kwelt:open?id=3"}));
}

class DeepLinkForwardingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    QObject::connect(&server, &DeepLinkServer::linkReceived, [this](const QString& link) { received << link; });
    QObject::connect(&server, &DeepLinkServer::launchHandedOver, [this] { ++handedOver; });
  }
  bool receivedCount(qsizetype n) {
    return test::pumpUntil([&] { return received.size() >= n; }) && received.size() == n;
  }
  // Writes raw bytes as a later launch would, and closes.
  void sendRaw(const QByteArray& bytes) {
    QLocalSocket socket;
    socket.connectToServer(path);
    ASSERT_TRUE(socket.waitForConnected(1000));
    socket.write(bytes);
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
  }

  QTemporaryDir folder;
  QString path = QDir(folder.path()).filePath("kwelt-deep-link");
  DeepLinkServer server;
  QStringList received;
  int handedOver = 0;
};

TEST_F(DeepLinkForwardingTest, ASecondLaunchsLinksReachTheFirstInstanceInOrder) {
  ASSERT_TRUE(server.listen(path));
  EXPECT_EQ(modeOf(path) & 077, 0u) << "only this user may connect";

  EXPECT_TRUE(forwardLaunch(path, {"kwelt://extension/1", "kwelt://AbC"}));
  ASSERT_TRUE(receivedCount(2));
  EXPECT_EQ(received, QStringList({"kwelt://extension/1", "kwelt://AbC"}));
}

TEST_F(DeepLinkForwardingTest, ForwardedLinksReachTheApplicationAsOpenUrl) {
  QStringList opened;
  MethodChannel application(QStringLiteral("kwelt/deep_link"), defaultMessenger());
  application.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
    if (call.method == "openUrl") opened << call.arguments.toString();
    result.success();
  });
  AppDelegate delegate;
  QObject::connect(&server, &DeepLinkServer::linkReceived,
                   [&delegate](const QString& url) { delegate.openUrls({url}); });
  ASSERT_TRUE(server.listen(path));

  // Before launch has finished the link waits in the delegate's queue.
  ASSERT_TRUE(forwardLaunch(path, {"kwelt://extension/early"}));
  ASSERT_TRUE(receivedCount(1));
  EXPECT_TRUE(opened.isEmpty());
  delegate.applicationDidFinishLaunching();
  ASSERT_TRUE(forwardLaunch(path, {"kwelt://extension/late"}));
  ASSERT_TRUE(test::pumpUntil([&] { return opened.size() == 2; }));
  EXPECT_EQ(opened, QStringList({"kwelt://extension/early", "kwelt://extension/late"}));
  application.setMethodCallHandler({});
}

TEST_F(DeepLinkForwardingTest, WithNobodyListeningTheLaunchGoesOn) {
  EXPECT_FALSE(forwardLaunch(path, {"kwelt://extension/1"}));
  EXPECT_FALSE(forwardLaunch(path, {}));
  EXPECT_FALSE(forwardLaunch(QString(), {"kwelt://extension/1"}));
}

// A second instance on the same data folder would restore every running
// mount twice: a launch without links is handed over too, and every handed
// over launch is announced, before its link when it has one.
TEST_F(DeepLinkForwardingTest, ALaunchWithoutLinksIsHandedOverToo) {
  QStringList events;
  QObject::connect(&server, &DeepLinkServer::launchHandedOver, [&] { events << "handed over"; });
  QObject::connect(&server, &DeepLinkServer::linkReceived, [&](const QString& link) { events << link; });
  ASSERT_TRUE(server.listen(path));

  EXPECT_TRUE(forwardLaunch(path, {}));
  ASSERT_TRUE(test::pumpUntil([&] { return handedOver == 1; }));
  EXPECT_TRUE(received.isEmpty());
  EXPECT_TRUE(forwardLaunch(path, {"kwelt://extension/1"}));
  ASSERT_TRUE(receivedCount(1));
  test::pumpTurns();
  EXPECT_EQ(events, QStringList({"handed over", "handed over", "kwelt://extension/1"}));
}

TEST_F(DeepLinkForwardingTest, ALeftoverSocketIsReplacedButALiveInstanceKeepsItsOwn) {
  // A socket file whose instance has ended: bound, then closed without removal.
  const int leftover = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray native = QFile::encodeName(path);
  ASSERT_LT(native.size(), static_cast<qsizetype>(sizeof(address.sun_path)));
  std::memcpy(address.sun_path, native.constData(), native.size());
  ASSERT_EQ(::bind(leftover, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(leftover);
  ASSERT_TRUE(QFile::exists(path));

  ASSERT_TRUE(server.listen(path));
  DeepLinkServer second;
  QStringList secondReceived;
  QObject::connect(&second, &DeepLinkServer::linkReceived, [&](const QString& link) { secondReceived << link; });
  EXPECT_FALSE(second.listen(path));

  EXPECT_TRUE(forwardLaunch(path, {"kwelt://extension/2"}));
  ASSERT_TRUE(receivedCount(1));
  EXPECT_TRUE(secondReceived.isEmpty());
}

TEST_F(DeepLinkForwardingTest, LinesTooLongOrNotTextAreRejected) {
  ASSERT_TRUE(server.listen(path));
  CapturedDiagnostics out;
  const QByteArray longest = "kwelt://extension/" + QByteArray(kMaxForwardedLinkLineBytes - 19, 'x');
  ASSERT_EQ(longest.size() + 1, kMaxForwardedLinkLineBytes);
  sendRaw(longest + 'x' + '\n');
  sendRaw(QByteArray(3 * kMaxForwardedLinkLineBytes, 'y'));
  sendRaw("kwelt://extension/\xff\xfe\n");
  sendRaw("kwelt://extension/a\x01" "b\n");
  sendRaw("   \n");
  sendRaw("kwelt://extension/no-newline");
  sendRaw(longest + '\n' + "kwelt://extension/second-line\n");
  ASSERT_TRUE(receivedCount(1));
  EXPECT_EQ(received.front().toLatin1(), longest) << "one line per connection, the longest allowed";
  test::pumpTurns();
  EXPECT_EQ(received.size(), 1);
  EXPECT_EQ(out.count(QStringLiteral("[deep-link][forward] a forwarded line was rejected")), 5)
      << out.joined().toStdString();
  EXPECT_EQ(out.count(QStringLiteral("extension/")), 0) << "no link is printed";

  // The sending side drops what the receiver would reject, and says so.
  handedOver = 0;
  EXPECT_TRUE(forwardLaunch(path, {QString::fromLatin1(longest + 'x'), "kwelt://extension/ok"}));
  ASSERT_TRUE(receivedCount(2));
  EXPECT_EQ(received.back(), "kwelt://extension/ok");
  EXPECT_EQ(out.count(QStringLiteral("is not forwarded")), 1);
  // Its launch is still handed over: the window comes forward for it.
  EXPECT_TRUE(test::pumpUntil([&] { return handedOver == 2; }));
}

}  // namespace
}  // namespace kw
