// A tool client of the loopback platform, with the temporary folder moved
// into a scratch folder of the test so that every file an upload makes can
// be seen (and missed) there.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/env.hpp"
#include "base/json.hpp"
#include "rovid_uve/client/fake_timing.hpp"
#include "rovid_uve/client/tools.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"

namespace zid_test {

inline base::Json tool_record(const std::string& id, const std::string& name,
                              const base::Json& extra = base::Json::object()) {
  base::Json record = {{"id", id}, {"name", name}};
  for (const auto& [key, value] : extra.items()) record[key] = value;
  return record;
}

// The files of a folder, by name, sorted.
inline std::vector<std::string> folder_names(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) out.push_back(entry.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

// The text fields of a multipart body, in order.
inline std::vector<std::pair<std::string, std::string>> form_fields(const RecordedRequest& request) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& part : request.multipart()) {
    if (!part.filename) out.emplace_back(part.name, part.body);
  }
  return out;
}

// The file parts of a multipart body.
inline std::vector<RecordedRequest::Part> file_parts(const RecordedRequest& request) {
  std::vector<RecordedRequest::Part> out;
  for (const auto& part : request.multipart()) {
    if (part.filename) out.push_back(part);
  }
  return out;
}

class ToolClientFixture : public ::testing::Test {
 protected:
  struct SeenFile {
    std::string name;
    unsigned mode = 0;
  };

  ToolClientFixture() { std::filesystem::create_directory(tmp_); }

  // Answers `reply` to uploads, noting what the temporary folder held while
  // the request was being served.
  Handler watching(Reply reply) {
    return [this, reply](const RecordedRequest&) {
      std::lock_guard lock(seen_mutex_);
      seen_.emplace_back();
      for (const auto& entry : std::filesystem::directory_iterator(tmp_)) {
        struct stat info {};
        ::stat(entry.path().c_str(), &info);
        seen_.back().push_back({entry.path().filename(), static_cast<unsigned>(info.st_mode & 07777)});
      }
      return reply;
    };
  }
  std::vector<std::vector<SeenFile>> seen() {
    std::lock_guard lock(seen_mutex_);
    return seen_;
  }

  std::string write_file(const std::string& relative, const std::string& bytes) {
    const auto path = scratch_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  TempDir root_{"zid-tools"};
  std::filesystem::path tmp_ = root_ / "tmp";
  std::filesystem::path scratch_ = root_ / "files";
  base::env::ScopedVar tmpdir_{"TMPDIR", tmp_.string()};
  LoopbackServer server_;
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
  rovid_uve::ToolClient client_{
      {.api_url = server_.url(), .api_key = "k", .load_env = false, .timing = fake_timing(clock_)}};

 private:
  std::mutex seen_mutex_;
  std::vector<std::vector<SeenFile>> seen_;
};

}  // namespace zid_test
