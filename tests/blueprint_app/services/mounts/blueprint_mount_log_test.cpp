/*
 * Drives the mount log against a temporary folder with a hand-moved clock and a fixed time zone,
 * then reads the files back from disk and compares their text. The fixture gives the log a folder
 * look-up that a test can hold and release, which makes the order of writes visible. The tests pin
 * file names, line format, order within one mount, the move to the archive at the size limit, and
 * the outcome when a write fails.
 */
#include "blueprint_app/services/mounts/blueprint_mount_log.h"

#include "blueprint_app/services/held_folder.h"
#include "foundation/diagnostics.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"
#include "support/scoped_machine_zone.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace kw {
namespace {

using test::HeldFolder;
using test::locate;
using test::ScopedMachineZone;

// Reaches the branch for payload values that have no JSON form of their own and are written as
// text.
class NamedObject : public RunObject {
 public:
  QString typeName() const override { return QStringLiteral("probe"); }
};

class BlueprintMountLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    folder->path = home.path() + QStringLiteral("/blueprint");
  }

  QString logFolder() const { return folder->path + QStringLiteral("/mount_logs"); }
  QString logPath(const QString& safeId) const { return logFolder() + u'/' + safeId + QStringLiteral(".jsonl"); }
  QByteArray read(const QString& path) const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // A written log ends in a newline, so the split leaves one empty last element, which is dropped.
  // A missing file reads as empty bytes and gives zero lines.
  QList<QByteArray> lines(const QString& safeId) const {
    QList<QByteArray> out = read(logPath(safeId)).split('\n');
    if (!out.isEmpty() && out.back().isEmpty()) out.pop_back();
    return out;
  }
  // The line as the log must write it: compact, in this key order.
  QByteArray expectedLine(const QString& mountId, const QString& type, const Value& payload) {
    // The time is taken from the manual clock here, so a test must build the expected line while
    // the clock still shows the millisecond of the append.
    return json::write(
               Value::object({{"timeMs", time->nowMs()}, {"mountId", mountId}, {"type", type}, {"payload", payload}})) +
           '\n';
  }
  // Fits only tests whose folder look-up is not held: the line must be finished when append
  // returns.
  void append(const QString& mountId, const QString& type, const Value& payload) {
    const Completion done = log.append(mountId, type, payload);
    ASSERT_TRUE(done.isDone());
  }

  QTemporaryDir home;
  ScopedManualTime time{1'740'839'631'512};
  ScopedMachineZone zone{"CST-8"};  // archive stamps are local times
  std::shared_ptr<HeldFolder> folder = std::make_shared<HeldFolder>();
  // The lambda holds a plain pointer, so the log has to stay declared after the folder: members
  // are destroyed in reverse order and the log goes first.
  BlueprintMountLog log{[f = folder.get()] { return locate(f); }};
};

TEST(BlueprintMountLogNamesTest, SafeNamesAndArchiveStamps) {
  // Each character outside the allowed set becomes one underscore, so the two Chinese characters
  // and the space give three. Only the empty id gets a word instead.
  const std::pair<QString, QString> names[] = {
      {"m/1:x", "m_1_x"}, {"", "unknown"}, {"a-b_C9", "a-b_C9"}, {QStringLiteral("策略 1"), "___1"}, {".", "_"}};
  for (const auto& [id, safe] : names) EXPECT_EQ(BlueprintMountLog::safeLogFileName(id), safe) << id.toStdString();

  const ScopedMachineZone zone("CST-8");
  // The argument is in microseconds. The last three digits appear only when they are not all zero:
  // 512'000 ends in 512, 512'250 in 512250, and 000'007 keeps its zeros as 000007.
  EXPECT_EQ(BlueprintMountLog::archiveStamp(1'740'839'631'512'000), "2025-03-01T223351512");
  EXPECT_EQ(BlueprintMountLog::archiveStamp(1'740'839'631'512'250), "2025-03-01T223351512250");
  EXPECT_EQ(BlueprintMountLog::archiveStamp(1'740'839'631'000'007), "2025-03-01T223351000007");
}

TEST_F(BlueprintMountLogTest, LinesAreCompactJsonWithTheCallTimeAndAPayloadCopy) {
  Value payload = Value::object({{"runtimeMode", "paper"}, {"nested", Value::object({{"k", 1}})}});
  const QByteArray expected = expectedLine("m/1:x", "mount_started", payload);
  append("m/1:x", "mount_started", payload);
  payload.member("nested").insert("k", 2);
  EXPECT_EQ(read(logPath("m_1_x")), expected);
  append("", "mount_stopped", Value::map());
  EXPECT_EQ(lines("unknown").size(), 1);
  // Only the file name falls back to "unknown"; the line itself keeps the empty id.
  EXPECT_TRUE(lines("unknown").front().contains(R"("mountId":"","type":"mount_stopped","payload":{})"));
}

TEST_F(BlueprintMountLogTest, PayloadValuesAreMadeJsonSafe) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  append("m", "execution",
         Value::object({{"series", Value(IntSeries{1, 2})},
                        {"object", Value(std::shared_ptr<RunObject>(std::make_shared<NamedObject>()))},
                        {"secret", Value::secret("plain-text")},
                        {"bad", nan}}));
  append("m", "execution", Value::object({{"next", true}}));
  const QList<QByteArray> written = lines("m");
  ASSERT_EQ(written.size(), 2);
  EXPECT_TRUE(written[0].contains(R"("series":[1,2])"));
  EXPECT_TRUE(written[0].contains(R"("bad":null)"));  // a non-finite number loses no line
  EXPECT_TRUE(written[0].contains(R"("secret":"***")"));
  EXPECT_FALSE(written[0].contains("plain-text"));
  EXPECT_TRUE(written[0].contains(R"("object":")"));  // any other value: its text form
  EXPECT_TRUE(written[1].contains(R"("next":true)"));
}

TEST_F(BlueprintMountLogTest, LinesOfOneMountKeepCallOrderWhileTheFirstWriteWaits) {
  folder->hold = true;
  const Completion first = log.append("m", "a", Value::map());
  const Completion second = log.append("m", "b", Value::map());
  const Completion third = log.append("m", "c", Value::map());
  const Completion other = log.append("n", "x", Value::map());
  ASSERT_EQ(folder->waiting.size(), 2u);  // one per mount: later lines wait in their chain
  // The hold is lifted before the releases so that look-ups made by the later lines of "m" pass
  // straight through. The last one waiting belongs to "n".
  folder->hold = false;
  folder->releaseLast();
  EXPECT_TRUE(other.isDone());  // mounts do not wait for each other
  EXPECT_FALSE(first.isDone());
  folder->releaseFirst();
  EXPECT_TRUE(second.isDone());
  EXPECT_TRUE(third.isDone());
  QStringList types;
  // Cuts the text after the type key up to the next quote, so a line with "type":"b" yields b.
  for (const QByteArray& line : lines("m"))
    types << QString::fromUtf8(line).section(R"("type":")", 1).section('"', 0, 0);
  EXPECT_EQ(types, (QStringList{"a", "b", "c"}));
}

// A log pre-filled close to 5 MiB: the append that reaches the limit moves
// it into the archive, and the next line begins a new log.
TEST_F(BlueprintMountLogTest, ALogReachingFiveMebibytesIsArchived) {
  // The limit is inclusive: one byte below it the log stays, exactly at it the log moves.
  struct Case {
    qint64 sizeAfterAppend;
    bool archived;
  };
  for (const Case c : {Case{BlueprintMountLog::kArchiveBytes - 1, false}, Case{BlueprintMountLog::kArchiveBytes, true},
                       Case{BlueprintMountLog::kArchiveBytes + 100, true}}) {
    SCOPED_TRACE(c.sizeAfterAppend);
    QDir(logFolder()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(logFolder()));
    const QByteArray line = expectedLine("m:1", "execution", Value::object({{"step", 1}}));
    {
      // Filler plus the coming line add up to exactly sizeAfterAppend, which is why the line is
      // encoded first.
      QFile file(logPath("m_1"));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(QByteArray(c.sizeAfterAppend - line.size(), 'x'));
    }
    // A quarter of a millisecond changes the archive stamp to 512250 but not timeMs, so the line
    // encoded above still matches.
    time->advanceUs(250);
    append("m:1", "execution", Value::object({{"step", 1}}));
    const QStringList archived = QDir(logFolder() + QStringLiteral("/archive")).entryList(QDir::Files);
    if (c.archived) {
      EXPECT_EQ(archived, QStringList{"m_1_2025-03-01T223351512250.jsonl"});
      EXPECT_FALSE(QFileInfo::exists(logPath("m_1")));
      // The line that reaches the limit is archived with the rest. value(0) gives an empty name if
      // the list is empty, so a failed check above does not crash here.
      EXPECT_TRUE(read(logFolder() + QStringLiteral("/archive/") + archived.value(0)).endsWith(line));
      append("m:1", "execution", Value::object({{"step", 2}}));
      EXPECT_EQ(lines("m_1").size(), 1);
    } else {
      EXPECT_TRUE(archived.isEmpty());
      EXPECT_EQ(QFileInfo(logPath("m_1")).size(), c.sizeAfterAppend);
    }
    // Back to the starting time, so each case expects the same line and archive name.
    time->advanceUs(-250);
  }
}

TEST_F(BlueprintMountLogTest, AFailedLineIsPrintedAndLaterLinesGoOn) {
  ASSERT_TRUE(QDir().mkpath(logPath("m")));  // a folder where the log should be
  CapturedDiagnostics printed;
  append("m", "a", Value::map());
  EXPECT_EQ(printed.count(QStringLiteral("写入蓝图挂载运行日志失败: ")), 1);
  append("n", "b", Value::map());
  EXPECT_EQ(lines("n").size(), 1);
  // With the obstacle gone the same mount writes again, so one failed line does not block its
  // chain.
  ASSERT_TRUE(QDir(logPath("m")).removeRecursively());
  append("m", "c", Value::map());
  EXPECT_EQ(lines("m").size(), 1);
}

TEST(BlueprintMountLogWithoutDatabaseTest, LinesAreDroppedSilently) {
  CapturedDiagnostics printed;
  // Unlike the mount service, which prints a line when it has no database, this log finishes the
  // append and stays quiet.
  BlueprintMountLog log;
  EXPECT_TRUE(log.append("m", "mount_stopped", Value::map()).isDone());
  EXPECT_TRUE(printed.lines().isEmpty());
}

}  // namespace
}  // namespace kw
