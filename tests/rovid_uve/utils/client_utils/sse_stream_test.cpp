// The stream forms themselves: laziness, one event per request, early
// abandonment, and the worker of the asynchronous form.
#include "rovid_uve/utils/client_utils/sse_stream.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/errors.hpp"
#include "rovid_uve/utils/client_utils/line_sources.hpp"

namespace rovid_uve {
namespace {

using namespace std::chrono_literals;
using testing::CountingLineSource;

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
  CountingLineSource source({"data: a", ""}, [](std::size_t reads) {
    if (reads == 0) std::this_thread::sleep_for(150ms);
  });
  auto stream = aiter_sse_events(source);
  auto first = stream->anext();
  EXPECT_THROW(stream->anext(), base::RuntimeError);
  EXPECT_EQ(first.get()->data, "a");
  EXPECT_FALSE(stream->anext().get());
  EXPECT_FALSE(stream->anext().get()) << "a finished stream keeps answering nothing";
}

TEST(AsyncSseStream, DestroyedWhileARequestIsPendingStopsBetweenLines) {
  // Every line takes 20 ms and no event ever completes: the worker must
  // notice the stop between lines instead of reading all 1000.
  std::vector<testing::Item> lines(1000, testing::Item("retry: 1"));
  CountingLineSource source(lines, [](std::size_t) { std::this_thread::sleep_for(20ms); });
  const auto start = std::chrono::steady_clock::now();
  {
    auto stream = aiter_sse_events(source);
    auto pending = stream->anext();
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_LT(source.reads(), 100u);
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
