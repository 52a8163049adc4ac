#include "services/transport/reply_finished.h"

#include "support/destroyed_frame.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <memory>

namespace kw {
namespace {

// A reply the test finishes, as often as Qt might.
class StandInReply : public QNetworkReply {
 public:
  void finish() {
    setFinished(true);
    Q_EMIT finished();
  }
  void abort() override {}
  int finishedReceivers() const { return receivers(SIGNAL(finished())); }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
};

QCoro::Task<void> countResumes(QNetworkReply* reply, std::shared_ptr<int> resumes) {
  ReplyFinished finished(reply);
  co_await finished;
  ++*resumes;
}

TEST(ReplyFinished, ResumesOnTheFirstFinishedOnlyAndNeverAnEndedFrame) {
  StandInReply reply;
  auto resumes = std::make_shared<int>(0);
  {
    QCoro::Task<void> waiting = countResumes(&reply, resumes);
    EXPECT_EQ(*resumes, 0);
    reply.finish();
    EXPECT_EQ(*resumes, 1);
  }
  // The frame has ended; an aborted request's queued answer finishes the
  // reply again.
  reply.finish();
  EXPECT_EQ(*resumes, 1);
  EXPECT_EQ(reply.finishedReceivers(), 0);

  // A reply that is done already is not waited for.
  QCoro::Task<void> done = countResumes(&reply, resumes);
  EXPECT_EQ(*resumes, 2);
}

TEST(ReplyFinished, AFrameDestroyedWhileItWaitsIsNeverResumed) {
  StandInReply reply;
  auto resumes = std::make_shared<int>(0);
  QCoro::Task<void> waiting = countResumes(&reply, resumes);
  test::destroySuspendedFrame(waiting);
  EXPECT_EQ(reply.finishedReceivers(), 0);
  reply.finish();
  EXPECT_EQ(*resumes, 0);
}

}  // namespace
}  // namespace kw
