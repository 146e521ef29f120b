// Multipart bodies: text fields and file parts, re-sent whole on retry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "http/mime.hpp"
#include "http/session.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"

namespace {

using zid_test::LoopbackServer;
using zid_test::Reply;

TEST(Multipart, SendsTextFieldsThenFilesInOrder) {
  LoopbackServer server;
  server.on("POST", "/runs", Reply::json("ok"));
  const zid_test::TempDir tmp("zid-http-multipart");
  const auto path = tmp / "report.pdf";
  {
    std::ofstream out(path, std::ios::binary);
    out << std::string(300000, 'p') << "\r\n--end";
  }
  auto disk = std::make_shared<std::ifstream>(path, std::ios::binary);
  auto memory = std::make_shared<std::istringstream>(std::string("line1\nline2\0z", 13));
  http::Session s({.base_url = server.url()});
  s.post("/runs", {.data = {{"input", "héllo"}, {"message", "héllo"}, {"stream", true}},
                   .files = {{.filename = "report.pdf", .content = disk,
                              .content_type = "application/pdf"},
                             {.filename = "na\"me.txt", .content = memory,
                              .content_type = "text/plain"}}});
  const auto got = server.last_request();
  EXPECT_EQ(got.header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u);
  EXPECT_EQ(got.header("Content-Length"), std::to_string(got.body.size()));
  const auto parts = got.multipart();
  ASSERT_EQ(parts.size(), 5u);
  EXPECT_EQ(parts[0].name, "input");
  EXPECT_EQ(parts[0].body, "héllo");
  EXPECT_FALSE(parts[0].filename);
  EXPECT_EQ(parts[2].name, "stream");
  EXPECT_EQ(parts[2].body, "true");
  EXPECT_EQ(parts[3].name, "files");
  EXPECT_EQ(parts[3].filename, "report.pdf");
  EXPECT_EQ(parts[3].content_type, "application/pdf");
  EXPECT_EQ(parts[3].body, std::string(300000, 'p') + "\r\n--end");
  EXPECT_EQ(parts[4].filename, "na%22me.txt");
  EXPECT_EQ(parts[4].body, std::string("line1\nline2\0z", 13));
}

TEST(Multipart, SecondAttemptSendsTheWholeBodyAgain) {
  LoopbackServer server;
  server.on("POST", "/runs", {Reply::json("busy", 503), Reply::json("ok")});
  http::Session s({.base_url = server.url()});
  auto file = std::make_shared<std::istringstream>("attachment bytes");
  const http::RequestOptions options{
      .data = {{"input", "x"}},
      .files = {{.filename = "a.txt", .content = file, .content_type = "text/plain"}}};
  EXPECT_EQ(s.post("/runs", options).status_code(), 503);
  EXPECT_EQ(s.post("/runs", options).status_code(), 200);
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  const auto first = seen[0].multipart();
  const auto second = seen[1].multipart();
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[1].body, "attachment bytes");
  EXPECT_EQ(first[1].body, second[1].body);
}

// A stream that cannot tell its position or seek, like one over a pipe.
class PipeLikeBuf : public std::streambuf {
 public:
  explicit PipeLikeBuf(std::string data) : data_(std::move(data)) {
    setg(data_.data(), data_.data(), data_.data() + data_.size());
  }

 protected:
  pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override {
    return pos_type(off_type(-1));
  }
  pos_type seekpos(pos_type, std::ios_base::openmode) override { return pos_type(off_type(-1)); }

 private:
  std::string data_;
};

TEST(Multipart, UnsizedStreamIsSentChunked) {
  LoopbackServer server;
  server.on("POST", "/runs", Reply::json("ok"));
  PipeLikeBuf buf(std::string(100000, 'q'));
  auto pipe = std::shared_ptr<std::istream>(new std::istream(&buf));
  http::Session s({.base_url = server.url()});
  EXPECT_EQ(s.post("/runs", {.files = {{.filename = "p.bin", .content = pipe}}}).status_code(), 200);
  const auto got = server.last_request();
  EXPECT_EQ(got.header("Transfer-Encoding"), "chunked");
  const auto parts = got.multipart();
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].content_type, "application/octet-stream");
  EXPECT_EQ(parts[0].body, std::string(100000, 'q'));
}

TEST(Multipart, GuessesMediaTypesByExtension) {
  EXPECT_EQ(http::guess_type("docs/report.pdf"), "application/pdf");
  EXPECT_EQ(http::guess_type("notes.TXT"), "text/plain");
  EXPECT_EQ(http::guess_type("Makefile"), std::nullopt);
  EXPECT_EQ(http::guess_type(".bashrc"), std::nullopt);
}

}  // namespace
