// The stream forms themselves: laziness, one event per request, early
// abandonment, and the worker of the asynchronous form.
#include "rovid_uve/utils/client_utils/sse_stream.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/errors.hpp"
#include "rovid_uve/utils/client_utils/line_sources.hpp"
#include "support/loopback_server.hpp"

namespace rovid_uve {
namespace {

using namespace std::chrono_literals;
using zid_test::CountingLineSource;

TEST(SseStream, ReadsOnlyAsEventsAreAskedFor) {
  CountingLineSource source({"data: a", "", "data: b", "", "data: c", ""});
  auto stream = iter_sse_events(source);
  EXPECT_EQ(source.reads(), 0u);
  ASSERT_TRUE(stream.next());
  EXPECT_EQ(source.reads(), 2u);
  ASSERT_TRUE(stream.next());
  EXPECT_EQ(source.reads(), 4u);
  // Abandoned here: the rest is never read, nothing is raised.
}

TEST(AsyncSseStream, WorkerReadsNothingAheadOfTheConsumer) {
  CountingLineSource source({"data: a", "", "data: b", "", "data: c", ""});
  auto stream = aiter_sse_events(source);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(source.reads(), 0u) << "no worker reads before the first request";
  EXPECT_EQ(stream->next()->data, "a");
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(source.reads(), 2u) << "the worker waits for the next request";
  EXPECT_EQ(stream->next()->data, "b");
  EXPECT_EQ(source.reads(), 4u);
}

TEST(AsyncSseStream, OneRequestAtATime) {
  // The first line is held back until the test has asked a second time.
  auto first_line_may_go = std::make_shared<zid_test::Gate>();
  CountingLineSource source({"data: a", ""}, [first_line_may_go](std::size_t reads) {
    if (reads == 0) first_line_may_go->wait(30.0);
  });
  auto stream = aiter_sse_events(source);
  auto first = stream->anext();
  EXPECT_THROW(stream->anext(), base::RuntimeError);
  first_line_may_go->open();
  EXPECT_EQ(first.get()->data, "a");
  EXPECT_FALSE(stream->anext().get());
  EXPECT_FALSE(stream->anext().get()) << "a finished stream keeps answering nothing";
}

TEST(AsyncSseStream, DestroyedWhileARequestIsPendingStopsBetweenLines) {
  // No event ever completes and each line takes a moment: the worker must
  // notice the stop between lines instead of reading all 1000. Once it is
  // stopped it finishes at most the line in hand and the one it may have
  // begun as the stop came.
  std::vector<zid_test::Item> lines(1000, zid_test::Item("retry: 1"));
  auto reading = std::make_shared<zid_test::Gate>();
  CountingLineSource source(lines, [reading](std::size_t reads) {
    if (reads == 3) reading->open();
    std::this_thread::sleep_for(5ms);
  });
  std::size_t reads_at_stop = 0;
  {
    auto stream = aiter_sse_events(source);
    auto pending = stream->anext();
    ASSERT_TRUE(reading->wait(30.0));
    reads_at_stop = source.reads();
  }
  EXPECT_LE(source.reads(), reads_at_stop + 2);
  EXPECT_LT(source.reads(), lines.size());
}

TEST(AsyncSseStream, IteratesLikeTheSynchronousForm) {
  CountingLineSource source({"event: e", "data: 1", "", "data: 2", "data: [DONE]", "data: 3"});
  auto stream = aiter_sse_events(source);
  std::vector<std::string> data;
  for (const auto& event : *stream) data.push_back(event.event + ":" + event.data);
  EXPECT_EQ(data, (std::vector<std::string>{"e:1", "message:2"}));
  EXPECT_EQ(source.reads(), 5u);
}

}  // namespace
}  // namespace rovid_uve
