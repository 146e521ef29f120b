// The multipart/form-data body of a run with attached files.
//
//   auto upload = rovid_uve::prepare_multipart_data("Summarise these", {"docs/q3.pdf", stream});
//   upload.data["chat_history"] = "...";                 // optional run fields
//   session.stream("POST", url, {.data = upload.data, .files = upload.files});
//   upload.close();                                      // after the request, always
//
// Text fields: "input" and "message" (both the message) and "stream" (true).
// File parts: one per attachment, in order, all under the field "files",
// with the file's name and a media type guessed from it
// ("application/octet-stream" when none). A path is opened here and owned
// by the record: close() (or the record's end) closes it. A stream the
// caller passes stays the caller's, is rewound to its start when it can be,
// and is never closed here. Nothing is read: the HTTP layer reads the files
// while it writes the body.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "http/request.hpp"

namespace rovid_uve {

// Handles to release, last registered first. A failure to release one does
// not stop the others; the last failure is rethrown once all were tried.
// A closed stack is empty, so closing again does nothing.
class ExitStack {
 public:
  ExitStack() = default;
  ExitStack(ExitStack&&) noexcept = default;
  ExitStack& operator=(ExitStack&&) = delete;
  ~ExitStack();

  void callback(std::function<void()> release) { releases_.push_back(std::move(release)); }
  void close();
  std::size_t size() const noexcept { return releases_.size(); }

 private:
  std::vector<std::function<void()>> releases_;
};

// A file opened from a path for an upload: read-only, raw bytes.
class UploadFileStream : public std::istream {
 public:
  // Fails like opening a file does: PermissionError, IsADirectoryError,
  // FileNotFoundError or OSError, "[Errno N] <reason>: '<path>'".
  explicit UploadFileStream(const std::filesystem::path& path);
  ~UploadFileStream() override;

  bool is_open() const noexcept;
  // Closes the descriptor; base::OSError when the system refuses. Closing
  // a closed stream does nothing.
  void close();

 private:
  struct Buffer;
  std::unique_ptr<Buffer> buffer_;
};

// A stream the caller supplies, with the name it was opened under, if any
// (only its final component is sent).
struct UploadStream {
  std::shared_ptr<std::istream> stream;
  std::optional<std::string> name;
};

// One attachment: a path given as text, or an open stream. A
// std::filesystem::path is not a path text: it is refused, like a null
// stream ("Invalid file object: ...").
class UploadFile {
 public:
  UploadFile(std::string path) : value_(std::move(path)) {}  // NOLINT: implicit by design
  UploadFile(const char* path) : value_(std::string(path)) {}  // NOLINT
  UploadFile(UploadStream stream) : value_(std::move(stream)) {}  // NOLINT
  template <class S>
    requires std::is_base_of_v<std::istream, S>
  UploadFile(std::shared_ptr<S> stream) : value_(UploadStream{std::move(stream), std::nullopt}) {}  // NOLINT
  explicit UploadFile(std::filesystem::path path) : value_(std::move(path)) {}

  const std::variant<std::string, UploadStream, std::filesystem::path>& value() const noexcept { return value_; }

 private:
  std::variant<std::string, UploadStream, std::filesystem::path> value_;
};

class MultipartData {
 public:
  static constexpr std::string_view doc = "Container for multipart form data with automatic file handle cleanup.";

  // Keeps both as given, with an empty clean-up stack of its own.
  MultipartData(base::Json data, std::vector<http::FilePart> files);
  MultipartData(MultipartData&&) noexcept = default;
  MultipartData& operator=(MultipartData&&) = delete;
  // Closes what the record still owns (a failure to close is dropped here;
  // call close() to see it).
  ~MultipartData();

  base::Json data;                   // the text fields; callers may add more
  std::vector<http::FilePart> files;  // ("files", name, stream, type) per attachment

  // Closes every handle the record opened, last opened first; the entries
  // stay listed. Closing twice does nothing.
  void close();

  // Runs body(record) and closes the record afterwards, also when body
  // throws (that failure goes on unless close() fails too, whose failure
  // then wins). Returns what body returns.
  template <class F>
  decltype(auto) scoped(F&& body);

 private:
  friend MultipartData prepare_multipart_data(const std::string& message, const std::vector<UploadFile>& files);
  std::unique_ptr<ExitStack> exit_stack_;
};

MultipartData prepare_multipart_data(const std::string& message, const std::vector<UploadFile>& files);

template <class F>
decltype(auto) MultipartData::scoped(F&& body) {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<F, MultipartData&>>) {
      std::forward<F>(body)(*this);
      close();
    } else {
      decltype(auto) result = std::forward<F>(body)(*this);
      close();
      return result;
    }
  } catch (...) {
    // Reached by a failure of body or of the close() above; closing again
    // is harmless, and a failure of it replaces the one in flight.
    close();
    throw;
  }
}

}  // namespace rovid_uve
