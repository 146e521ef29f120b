// What a failure while an event stream is read logs and raises.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/logging.hpp"
#include "http/errors.hpp"
#include "rovid_uve/exceptions.hpp"
#include "rovid_uve/utils/client_utils.hpp"
#include "rovid_uve/utils/client_utils/line_sources.hpp"
#include "rovid_uve/utils/client_utils/detail/streaming_errors_internal.hpp"

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace rovid_uve {
namespace {

using Entries = std::vector<std::string>;

struct TimeoutCase {
  const char* name;
  std::exception_ptr failure;
  base::Json timeout;
  std::optional<std::string> agent;
  Entries records;
  std::string message;
};

std::vector<TimeoutCase> timeout_cases() {
  return {
      {"read_timeout",
       std::make_exception_ptr(http::ReadTimeout("timed out")),
       120,
       "support-bot",
       {"Read timeout during streaming: timed out",
        "This usually indicates the backend is taking too long to respond",
        "Consider increasing the timeout value or checking backend performance"},
       "Agent execution timed out after 120 seconds for agent 'support-bot'"},
      {"connect_timeout",
       std::make_exception_ptr(http::ConnectTimeout("connect timed out")),
       45.5,
       std::nullopt,
       {"General timeout during streaming: connect timed out"},
       "Agent execution timed out after 45.5 seconds"},
      {"pool_timeout_no_timeout_given",
       std::make_exception_ptr(http::PoolTimeout("pool")),
       nullptr,
       "a",
       {"General timeout during streaming: pool"},
       "Agent execution timed out after 30.0 seconds for agent 'a'"},
      {"write_timeout_zero",
       std::make_exception_ptr(http::WriteTimeout("w")),
       0,
       "",
       {"General timeout during streaming: w"},
       "Agent execution timed out after 30.0 seconds"},
      {"read_timeout_zero_float",
       std::make_exception_ptr(http::ReadTimeout("r")),
       0.0,
       std::nullopt,
       {"Read timeout during streaming: r",
        "This usually indicates the backend is taking too long to respond",
        "Consider increasing the timeout value or checking backend performance"},
       "Agent execution timed out after 30.0 seconds"},
  };
}

TEST(StreamingErrors, TimeoutsBecomeAgentTimeoutError) {
  for (const auto& c : timeout_cases()) {
    SCOPED_TRACE(c.name);
    base::logging::Capture capture("rovid_uve.client_utils", base::logging::DEBUG);
    try {
      _handle_streaming_error(c.failure, c.timeout, c.agent);
    } catch (const AgentTimeoutError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
      const base::Json expected = c.timeout.is_null() || c.timeout == 0 ? base::Json(30.0) : c.timeout;
      EXPECT_EQ(e.timeout_seconds(), expected);
      EXPECT_EQ(e.timeout_seconds().is_number_float(), expected.is_number_float());
      EXPECT_EQ(e.agent_name(), c.agent);
      EXPECT_EQ(e.cause(), c.failure) << "the time-out it came from is kept";
    } catch (...) {
      ADD_FAILURE() << "not an AgentTimeoutError";
    }
    EXPECT_EQ(capture.messages(), c.records);
    for (const auto& entry : capture.entries()) {
      EXPECT_EQ(entry.level, base::logging::ERROR);
      EXPECT_EQ(entry.name, "rovid_uve.client_utils");
    }
  }
}

struct PassCase {
  const char* name;
  std::exception_ptr failure;
  Entries records;
};

TEST(StreamingErrors, OtherFailuresPassUnchanged) {
  const PassCase cases[] = {
      {"stream_closed",
       std::make_exception_ptr(http::StreamClosed()),
       {"Stream closed unexpectedly during streaming: Attempted to read or stream content, but the stream has "
        "been closed.",
        "This may indicate a backend issue or network problem",
        "The response stream was closed before all data could be read"}},
      {"connect_error",
       std::make_exception_ptr(http::ConnectError("[Errno 111] Connection refused")),
       {"Connection error during streaming: [Errno 111] Connection refused",
        "Check your network connection and backend availability"}},
      {"read_error",
       std::make_exception_ptr(http::ReadError("peer closed connection")),
       {"Unexpected error during streaming: peer closed connection", "Error type: ReadError"}},
      {"value_error",
       std::make_exception_ptr(base::ValueError("bad 100% value")),
       {"Unexpected error during streaming: bad 100% value", "Error type: ValueError"}},
      {"standard_exception",
       std::make_exception_ptr(std::runtime_error("boom")),
       {"Unexpected error during streaming: boom", "Error type: runtime_error"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base::logging::Capture capture("rovid_uve.client_utils", base::logging::DEBUG);
    const std::exception* original = nullptr;
    try {
      std::rethrow_exception(c.failure);
    } catch (const std::exception& e) {
      original = &e;
    }
    try {
      _handle_streaming_error(c.failure, 120, "bot");
    } catch (const AgentTimeoutError&) {
      ADD_FAILURE() << "not a time-out";
    } catch (const std::exception& e) {
      EXPECT_EQ(&e, original) << "the very same failure object";
    }
    EXPECT_EQ(capture.messages(), c.records);
  }
}

TEST(StreamingErrors, StreamFailuresGoThroughTheTranslation) {
  base::logging::Capture capture("rovid_uve.client_utils", base::logging::DEBUG);
  zid_test::CountingLineSource source({"data: a", "", "data: b"}, [](std::size_t reads) {
    if (reads == 3) throw http::ReadTimeout("timed out");
  });
  auto stream = iter_sse_events(source, 60.0, "runner");
  ASSERT_EQ(stream.next(), (ServerSentEvent{"message", std::nullopt, "a"}));
  EXPECT_THAT([&] { stream.next(); },
              ThrowsMessage<AgentTimeoutError>(
                  StrEq("Agent execution timed out after 60.0 seconds for agent 'runner'")));
  EXPECT_EQ(capture.messages().size(), 3u);
  EXPECT_FALSE(stream.next());

  // The asynchronous form hands the same error over through its future.
  zid_test::CountingLineSource async_source({"data: a"}, [](std::size_t reads) {
    if (reads == 1) throw http::ConnectError("refused");
  });
  auto async_stream = aiter_sse_events(async_source);
  auto next = async_stream->anext();
  EXPECT_THROW(next.get(), http::ConnectError);
  EXPECT_FALSE(async_stream->anext().get());
}

}  // namespace
}  // namespace rovid_uve
