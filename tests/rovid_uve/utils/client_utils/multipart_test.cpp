// Preparing a run's multipart upload: text fields, file parts, ownership of
// the handles opened for them.
#include "rovid_uve/utils/client_utils/multipart.hpp"
#include "rovid_uve/utils/client_utils/detail/multipart_internal.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>

#include "base/errors.hpp"
#include "support/temp_dir.hpp"

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace rovid_uve {
namespace {

namespace fs = std::filesystem;

// Descriptors of this process open on `path`.
int open_descriptors_on(const fs::path& path) {
  int count = 0;
  const fs::path target = fs::canonical(path);
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const fs::path link = fs::read_symlink(entry.path(), ec);
    if (!ec && link == target) ++count;
  }
  return count;
}

class MultipartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "docs");
    write("docs/report.pdf", "%PDF-1.4 report");
    write("docs/notes", "plain notes");
  }

  void write(const std::string& rel, const std::string& bytes) { std::ofstream(dir_ / rel, std::ios::binary) << bytes; }
  std::string path(const std::string& rel) const { return (dir_ / rel).string(); }

  static std::string read_all(std::istream& in) {
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  zid_test::TempDir tmp_{"zid-multipart"};
  fs::path dir_ = tmp_.path();
};

TEST_F(MultipartTest, TextFieldsInOrder) {
  auto upload = prepare_multipart_data("hello", {});
  EXPECT_EQ(base::dumps(upload.data), R"({"input": "hello", "message": "hello", "stream": true})");
  EXPECT_TRUE(upload.files.empty());
  EXPECT_NO_THROW(upload.close());
}

TEST_F(MultipartTest, PathsAreOpenedNamedTypedAndClosedByTheRecord) {
  auto upload = prepare_multipart_data("m", {path("docs/report.pdf"), path("docs/notes"), path("docs/report.pdf")});
  ASSERT_EQ(upload.files.size(), 3u);
  EXPECT_EQ(upload.files[0].field, "files");
  EXPECT_EQ(upload.files[0].filename, "report.pdf");
  EXPECT_EQ(upload.files[0].content_type, "application/pdf");
  EXPECT_EQ(upload.files[1].filename, "notes");
  EXPECT_EQ(upload.files[1].content_type, "application/octet-stream");
  EXPECT_NE(upload.files[0].content, upload.files[2].content) << "the same path is opened twice";
  EXPECT_EQ(read_all(*upload.files[0].content), "%PDF-1.4 report");
  EXPECT_EQ(open_descriptors_on(path("docs/report.pdf")), 2);
  EXPECT_EQ(open_descriptors_on(path("docs/notes")), 1);

  upload.close();
  EXPECT_EQ(open_descriptors_on(path("docs/report.pdf")), 0);
  EXPECT_EQ(open_descriptors_on(path("docs/notes")), 0);
  EXPECT_EQ(upload.files.size(), 3u) << "entries stay listed after closing";
  EXPECT_FALSE(dynamic_cast<UploadFileStream&>(*upload.files[0].content).is_open());
  EXPECT_NO_THROW(upload.close());
}

TEST_F(MultipartTest, RelativePathFromTheWorkingDirectory) {
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  auto upload = prepare_multipart_data("m", {"docs/report.pdf"});
  fs::current_path(before);
  ASSERT_EQ(upload.files.size(), 1u);
  EXPECT_EQ(upload.files[0].filename, "report.pdf");
  EXPECT_EQ(upload.files[0].content_type, "application/pdf");
}

TEST_F(MultipartTest, MissingSecondPathClosesTheFirstBeforeFailing) {
  const std::string missing = "missing/../nothing.txt";
  try {
    prepare_multipart_data("m", {path("docs/report.pdf"), missing});
    ADD_FAILURE() << "no failure";
  } catch (const base::FileNotFoundError& e) {
    EXPECT_EQ(std::string(e.what()), "File not found: " + missing);
    EXPECT_EQ(open_descriptors_on(path("docs/report.pdf")), 0);
  }
}

TEST_F(MultipartTest, DanglingLinkCountsAsMissing) {
  fs::create_symlink(dir_ / "gone", dir_ / "link");
  EXPECT_THROW(prepare_multipart_data("m", {path("link")}), base::FileNotFoundError);
}

TEST_F(MultipartTest, UnopenablePathPropagatesTheOpenError) {
  EXPECT_THAT([&] { prepare_multipart_data("m", {path("docs/report.pdf"), path("docs")}); },
              ThrowsMessage<base::IsADirectoryError>(
                  StrEq("[Errno 21] Is a directory: '" + path("docs") + "'")));
  EXPECT_EQ(open_descriptors_on(path("docs/report.pdf")), 0);
}

TEST_F(MultipartTest, PathsAreTakenAsAPathTypeSpellsThem) {
  // Repeated separators, "." parts and a trailing separator do not count.
  auto upload = prepare_multipart_data("m", {path("docs") + "//./report.pdf/"});
  ASSERT_EQ(upload.files.size(), 1u);
  EXPECT_EQ(upload.files[0].filename, "report.pdf");
  EXPECT_EQ(upload.files[0].content_type, "application/pdf");
  upload.close();

  struct Case {
    std::string given, shown;
  } cases[] = {{path("docs") + "/", path("docs")}, {path("docs") + "/./", path("docs")}, {"", "."}};
  for (const auto& c : cases) {
    EXPECT_THAT([&] { prepare_multipart_data("m", {c.given}); },
                ThrowsMessage<base::IsADirectoryError>(
                    StrEq("[Errno 21] Is a directory: '" + c.shown + "'"))) << "a directory was accepted: " << c.given;
  }
}

TEST_F(MultipartTest, CallerStreamsAreRewoundNamedAndLeftOpen) {
  auto named = std::make_shared<std::ifstream>(path("docs/report.pdf"), std::ios::binary);
  read_all(*named);  // positioned at its end
  auto anonymous = std::make_shared<std::istringstream>("in memory");
  auto empty_name = std::make_shared<std::istringstream>("x");

  auto upload = prepare_multipart_data(
      "m", {UploadStream{named, "/tmp/reports/q3.pdf"}, anonymous, UploadStream{empty_name, ""}});
  ASSERT_EQ(upload.files.size(), 3u);
  EXPECT_EQ(upload.files[0].filename, "q3.pdf");
  EXPECT_EQ(upload.files[0].content_type, "application/pdf");
  EXPECT_EQ(upload.files[0].content, named) << "the caller's stream itself";
  EXPECT_EQ(read_all(*named), "%PDF-1.4 report") << "rewound to its start";
  EXPECT_EQ(upload.files[1].filename, "file");
  EXPECT_EQ(upload.files[1].content_type, "application/octet-stream");
  EXPECT_EQ(upload.files[2].filename, "file");

  upload.close();
  EXPECT_TRUE(named->is_open()) << "the caller's stream stays open";
  EXPECT_EQ(open_descriptors_on(path("docs/report.pdf")), 1);
}

// A stream that cannot be repositioned, like one reading a pipe.
class PipeLikeBuffer : public std::streambuf {
 public:
  explicit PipeLikeBuffer(std::string data) : data_(std::move(data)) {
    setg(data_.data(), data_.data(), data_.data() + data_.size());
  }
  // seekoff/seekpos keep the default: they fail.
 private:
  std::string data_;
};

TEST_F(MultipartTest, UnseekableStreamIsTakenWhereItIs) {
  PipeLikeBuffer buffer("abcdef");
  auto stream = std::make_shared<std::istream>(&buffer);
  char first[2];
  stream->read(first, 2);
  auto upload = prepare_multipart_data("m", {stream});
  ASSERT_EQ(upload.files.size(), 1u);
  EXPECT_EQ(read_all(*upload.files[0].content), "cdef");
}

TEST_F(MultipartTest, InvalidFileObjects) {
  EXPECT_THAT([&] { prepare_multipart_data("m", {UploadFile(fs::path("./docs//report.pdf"))}); },
              ThrowsMessage<base::ValueError>(StrEq("Invalid file object: docs/report.pdf")));
  EXPECT_THAT([&] { prepare_multipart_data("m", {path("docs/notes"), UploadStream{nullptr, "x.pdf"}}); },
              ThrowsMessage<base::ValueError>(StrEq("Invalid file object: None")));
  EXPECT_EQ(open_descriptors_on(path("docs/notes")), 0);
}

TEST_F(MultipartTest, ScopedUseClosesOnEveryOutcome) {
  auto upload = prepare_multipart_data("m", {path("docs/notes")});
  const std::size_t parts = upload.scoped([](MultipartData& record) { return record.files.size(); });
  EXPECT_EQ(parts, 1u);
  EXPECT_EQ(open_descriptors_on(path("docs/notes")), 0);

  auto failing = prepare_multipart_data("m", {path("docs/notes")});
  EXPECT_THROW(failing.scoped([](MultipartData&) { throw base::RuntimeError("request failed"); }),
               base::RuntimeError);
  EXPECT_EQ(open_descriptors_on(path("docs/notes")), 0);

  auto closed_first = prepare_multipart_data("m", {path("docs/notes")});
  EXPECT_NO_THROW(closed_first.scoped([](MultipartData& record) { record.close(); }));

  {
    auto dropped = prepare_multipart_data("m", {path("docs/notes")});
    EXPECT_EQ(open_descriptors_on(path("docs/notes")), 1);
  }
  EXPECT_EQ(open_descriptors_on(path("docs/notes")), 0) << "the record's end closes what it owns";
}

TEST_F(MultipartTest, PlainRecordOwnsNothing) {
  auto stream = std::make_shared<std::istringstream>("x");
  MultipartData record(base::Json{{"a", "b"}}, {http::FilePart{"files", "x", stream, "text/plain"}});
  record.close();
  EXPECT_TRUE(stream->good());
  EXPECT_EQ(record.data, (base::Json{{"a", "b"}}));
}

TEST(ExitStack, ReleasesLastFirstAndReportsAfterTryingAll) {
  std::vector<int> order;
  ExitStack stack;
  stack.callback([&] { order.push_back(1); });
  stack.callback([&] {
    order.push_back(2);
    throw base::OSError("second");
  });
  stack.callback([&] { order.push_back(3); });
  EXPECT_THROW(stack.close(), base::OSError);
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(stack.size(), 0u);
  EXPECT_NO_THROW(stack.close());
}

TEST(ContentType, GuessOrOctetStream) {
  EXPECT_EQ(_guess_multipart_content_type("report.pdf"), "application/pdf");
  EXPECT_EQ(_guess_multipart_content_type("archive.gz"), "application/octet-stream");
  EXPECT_EQ(_guess_multipart_content_type("file"), "application/octet-stream");
  EXPECT_EQ(_guess_multipart_content_type(""), "application/octet-stream");
}

}  // namespace
}  // namespace rovid_uve
