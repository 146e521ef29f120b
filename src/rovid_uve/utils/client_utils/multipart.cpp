#include "rovid_uve/utils/client_utils/multipart.hpp"
#include "rovid_uve/utils/client_utils/detail/multipart_internal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ext/stdio_filebuf.h>

#include "base/errors.hpp"
#include "base/fs.hpp"
#include "base/pyrepr.hpp"
#include "http/mime.hpp"

namespace rovid_uve {
namespace {

constexpr const char* kOctetStream = "application/octet-stream";

// The error a failed system call on `path` gives: its kind by errno and the
// text "[Errno N] <reason>: '<path>'".
[[noreturn]] void raise_os_error(int err, const std::string& path) {
  std::string message = "[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": " + base::py_repr(path);
  switch (err) {
    case ENOENT: throw base::FileNotFoundError(std::move(message));
    case EACCES:
    case EPERM: throw base::PermissionError(std::move(message));
    case EISDIR: throw base::IsADirectoryError(std::move(message));
    case ENOTDIR: throw base::NotADirectoryError(std::move(message));
    default: throw base::OSError(std::move(message));
  }
}

using base::fs::normal_path_text;

// The final component of a path ("" for a root or for "."), like a path
// type's name: "a/b/" names "b".
std::string final_component(std::string_view path) {
  const std::string pure = normal_path_text(path);
  if (pure == ".") return {};
  const std::size_t slash = pure.rfind('/');
  return slash == std::string::npos ? pure : pure.substr(slash + 1);
}

}  // namespace

// ---- ExitStack --------------------------------------------------------------

ExitStack::~ExitStack() {
  try {
    close();
  } catch (...) {
    // A destructor cannot report it; close() explicitly to see failures.
  }
}

void ExitStack::close() {
  std::exception_ptr failure;
  while (!releases_.empty()) {
    auto release = std::move(releases_.back());
    releases_.pop_back();
    try {
      release();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

// ---- UploadFileStream -------------------------------------------------------

struct UploadFileStream::Buffer {
  explicit Buffer(int fd) : filebuf(fd, std::ios::in | std::ios::binary) {}
  __gnu_cxx::stdio_filebuf<char> filebuf;
};

UploadFileStream::UploadFileStream(const std::filesystem::path& path) : std::istream(nullptr) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) raise_os_error(errno, path.string());
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    raise_os_error(EISDIR, path.string());
  }
  buffer_ = std::make_unique<Buffer>(fd);
  rdbuf(&buffer_->filebuf);
}

UploadFileStream::~UploadFileStream() {
  if (buffer_) buffer_->filebuf.close();
}

bool UploadFileStream::is_open() const noexcept { return buffer_ && buffer_->filebuf.is_open(); }

void UploadFileStream::close() {
  if (!is_open()) return;
  if (!buffer_->filebuf.close()) throw base::OSError("[Errno " + std::to_string(errno) + "] " + std::strerror(errno));
}

// ---- MultipartData ----------------------------------------------------------

MultipartData::MultipartData(base::Json data_, std::vector<http::FilePart> files_)
    : data(std::move(data_)), files(std::move(files_)), exit_stack_(std::make_unique<ExitStack>()) {}

MultipartData::~MultipartData() {
  if (!exit_stack_) return;
  try {
    exit_stack_->close();
  } catch (...) {
    // Dropped: a destructor cannot raise.
  }
}

void MultipartData::close() {
  if (exit_stack_) exit_stack_->close();
}

// ---- Preparation ------------------------------------------------------------

base::Json _create_form_data(const std::string& message) {
  base::Json data = base::Json::object();
  data["input"] = message;
  data["message"] = message;
  data["stream"] = true;
  return data;
}

std::string _guess_multipart_content_type(std::string_view filename) {
  const std::optional<std::string> type = http::guess_type(filename);
  if (!type || type->empty()) return kOctetStream;
  return *type;
}

http::FilePart _prepare_path_entry(const std::string& path_str, ExitStack& stack) {
  // Checked and opened as a path type spells it ("docs/a.pdf/" is the file
  // docs/a.pdf, "" is "."); the not-found message names the text as passed.
  const std::string path = normal_path_text(path_str);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR || err == EBADF || err == ELOOP) {
      throw base::FileNotFoundError("File not found: " + path_str);
    }
    raise_os_error(err, path);
  }
  auto handle = std::make_shared<UploadFileStream>(path);
  stack.callback([handle] { handle->close(); });
  const std::string name = final_component(path);
  return http::FilePart{"files", name, handle, _guess_multipart_content_type(name)};
}

http::FilePart _prepare_stream_entry(const UploadStream& file_obj) {
  if (!file_obj.stream) throw base::ValueError("Invalid file object: None");
  const std::string name =
      !file_obj.name || file_obj.name->empty() ? std::string("file") : final_component(*file_obj.name);
  std::string content_type = _guess_multipart_content_type(name);
  std::istream& stream = *file_obj.stream;
  try {
    stream.clear();
    stream.seekg(0, std::ios::beg);
    if (!stream) stream.clear();  // cannot be repositioned (a pipe, a closed file): taken as it is
  } catch (const std::ios_base::failure&) {
    stream.clear();
  }
  return http::FilePart{"files", name, file_obj.stream, std::move(content_type)};
}

http::FilePart _prepare_file_entry(const UploadFile& item, ExitStack& stack) {
  const auto& value = item.value();
  if (const auto* path = std::get_if<std::string>(&value)) return _prepare_path_entry(*path, stack);
  if (const auto* stream = std::get_if<UploadStream>(&value)) return _prepare_stream_entry(*stream);
  // A path value (not a text) is no stream: shown the way it prints.
  throw base::ValueError("Invalid file object: " + normal_path_text(std::get<std::filesystem::path>(value).string()));
}

MultipartData prepare_multipart_data(const std::string& message, const std::vector<UploadFile>& files) {
  MultipartData record(_create_form_data(message), {});
  ExitStack& stack = *record.exit_stack_;
  try {
    std::vector<http::FilePart> entries;
    entries.reserve(files.size());
    for (const auto& item : files) entries.push_back(_prepare_file_entry(item, stack));
    record.files = std::move(entries);
  } catch (...) {
    stack.close();  // a failure here replaces the one in flight
    throw;
  }
  return record;
}

}  // namespace rovid_uve
