#include "rovid_uve/utils/validation.hpp"

#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "support/temp_dir.hpp"
#include "support/outcome.hpp"

namespace {

using base::Json;
using zid_test::error_of;
using zid_test::outcome_of;

TEST(NameValidators, ReservedAndFormat) {
  struct Case {
    std::function<std::string(const std::optional<std::string>&)> fn;
    std::optional<std::string> name;
    std::string expected;  // result or message
  };
  const Case cases[] = {
      {rovid_uve::validate_agent_name, "  Admin ", "Agent name 'Admin' is reserved and cannot be used"},
      {rovid_uve::validate_mcp_name, "ROOT", "Mcp name 'ROOT' is reserved and cannot be used"},
      {rovid_uve::validate_tool_name, "Demo", "Tool name 'Demo' is reserved and cannot be used"},
      {rovid_uve::validate_tool_name, "admin-tool", "admin-tool"},
      {rovid_uve::validate_agent_name, "  helper_1 ", "helper_1"},
      {rovid_uve::validate_agent_name, "", "Agent name cannot be empty"},
      {rovid_uve::validate_agent_name, std::nullopt, "Agent name cannot be empty"},
      {rovid_uve::validate_mcp_name, "a b", "MCP name can only contain letters, numbers, hyphens, and underscores"},
      {rovid_uve::validate_tool_name, std::string(101, 'x'), "Tool name cannot be longer than 100 characters"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome_of([&] { return c.fn(c.name); }), c.expected);
}

TEST(InstructionValidator, LimitsAndTrimming) {
  EXPECT_EQ(rovid_uve::validate_agent_instruction("\u3000 do things \n"), "do things");
  const std::string max(100000, 'x');
  EXPECT_EQ(rovid_uve::validate_agent_instruction("  " + max + "\n"), max);
  EXPECT_EQ(error_of([&] { rovid_uve::validate_agent_instruction(max + "y"); }),
            "Agent instruction cannot be longer than 100,000 characters");
  for (const std::optional<std::string>& blank :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>(" \t\n\u00a0")}) {
    EXPECT_EQ(error_of([&] { rovid_uve::validate_agent_instruction(blank); }),
              "Agent instruction cannot be empty or whitespace");
  }
}

TEST(TimeoutValidator, Range) {
  EXPECT_EQ(rovid_uve::validate_timeout(1), 1);
  EXPECT_EQ(rovid_uve::validate_timeout(86400), 86400);
  EXPECT_EQ(error_of([] { rovid_uve::validate_timeout(0); }), "Timeout must be at least 1 second");
  EXPECT_EQ(error_of([] { rovid_uve::validate_timeout(-5); }), "Timeout must be at least 1 second");
  EXPECT_EQ(error_of([] { rovid_uve::validate_timeout(86401); }),
            "Timeout cannot be longer than 24 hours (86400 seconds)");
}

TEST(CoerceTimeout, Table) {
  const std::string low = "Timeout must be at least 1 second";
  const std::string high = "Timeout cannot be longer than 24 hours (86400 seconds)";
  struct Case {
    Json value;
    std::string expected;  // seconds as text, or the message
  };
  const Case cases[] = {
      {nullptr, "86400"},
      {300, "300"},
      {300.0, "300"},
      {300.7, "300"},
      {1.9, "1"},
      {0.5, low},
      {-0.5, low},
      {90000.0, high},
      {1e300, high},
      {true, "1"},
      {false, low},
      {"300", "300"},
      {"300.9", "300"},
      {"3e2", "300"},
      {" 300 ", "300"},
      {"+3_00", "300"},
      {"abc", "Invalid timeout value: abc"},
      {"0", "Invalid timeout value: 0"},
      {"90000", "Invalid timeout value: 90000"},
      {"nan", "Invalid timeout value: nan"},
      {"inf", "Invalid timeout value: inf"},
      {"0x10", "Invalid timeout value: 0x10"},
      {"", "Invalid timeout value: "},
      {Json::array({1, 2}), "Invalid timeout value: [1, 2]"},
      {Json{{"a", 1}}, "Invalid timeout value: {'a': 1}"},
      {18446744073709551615ULL, high},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome_of([&] { return rovid_uve::coerce_timeout(c.value); }), c.expected)
        << base::dumps(c.value);
  }
  // Texts keep the underlying failure as the cause.
  try {
    rovid_uve::coerce_timeout("0");
    FAIL();
  } catch (const base::ValueError& e) {
    ASSERT_TRUE(e.cause());
    try {
      std::rethrow_exception(e.cause());
    } catch (const base::ValueError& cause) {
      EXPECT_EQ(std::string(cause.what()), low);
    }
  }
  EXPECT_THROW(rovid_uve::coerce_timeout(std::numeric_limits<double>::quiet_NaN()), base::ValueError);
  // Other values keep the integer conversion's failure as the cause.
  try {
    rovid_uve::coerce_timeout(Json::array({1}));
    FAIL();
  } catch (const base::ValueError& e) {
    ASSERT_TRUE(e.cause());
    try {
      std::rethrow_exception(e.cause());
    } catch (const base::TypeError& cause) {
      EXPECT_STREQ(cause.what(), "int() argument must be a string, a bytes-like object or a real number, not 'list'");
    }
  }
}

class PathValidators : public ::testing::Test {
 protected:
  void SetUp() override {
    file = dir / "f.txt";
    std::ofstream(file) << "x";
    std::filesystem::create_symlink(file, dir / "link");
    std::filesystem::create_symlink(dir / "missing", dir / "dangling");
  }
  zid_test::TempDir tmp_{"zid-validation"};
  std::filesystem::path dir = tmp_.path();
  std::filesystem::path file;
};

TEST_F(PathValidators, FilesAndDirectories) {
  const std::string d = dir.string(), f = file.string();
  EXPECT_EQ(rovid_uve::validate_file_path(f), file);
  EXPECT_EQ(rovid_uve::validate_file_path(d + "/link"), dir / "link");
  EXPECT_EQ(rovid_uve::validate_directory_path(dir), dir);
  EXPECT_EQ(error_of([&] { rovid_uve::validate_file_path(d); }), "Path is not a file: " + d);
  EXPECT_EQ(error_of([&] { rovid_uve::validate_file_path(d + "/nope"); }),
            "File does not exist: " + d + "/nope");
  EXPECT_EQ(error_of([&] { rovid_uve::validate_file_path(d + "/dangling"); }),
            "File does not exist: " + d + "/dangling");
  EXPECT_EQ(rovid_uve::validate_file_path(d + "/nope", false), dir / "nope");
  EXPECT_EQ(rovid_uve::validate_file_path("~/x", false), std::filesystem::path("~/x"));
  EXPECT_EQ(error_of([&] { rovid_uve::validate_directory_path(f); }), "Path is not a directory: " + f);
  EXPECT_EQ(error_of([&] { rovid_uve::validate_directory_path(d + "/nope"); }),
            "Directory does not exist: " + d + "/nope");
}

// The returned path is spelled as a path type spells it, and checked in that
// form; messages still quote the argument as passed.
TEST_F(PathValidators, ReturnedPathsAreNormalised) {
  const std::string d = dir.string();
  EXPECT_EQ(rovid_uve::validate_directory_path(""), std::filesystem::path("."));
  EXPECT_EQ(rovid_uve::validate_file_path("", false), std::filesystem::path("."));
  EXPECT_EQ(error_of([&] { rovid_uve::validate_file_path(""); }), "Path is not a file: ");
  EXPECT_EQ(rovid_uve::validate_file_path(d + "//f.txt/"), file);
  EXPECT_EQ(rovid_uve::validate_file_path(d + "/./link"), dir / "link");
  EXPECT_EQ(rovid_uve::validate_directory_path(d + "/"), dir);
  EXPECT_EQ(rovid_uve::validate_file_path("a//b/./c/", false), std::filesystem::path("a/b/c"));
  EXPECT_EQ(error_of([&] { rovid_uve::validate_file_path(d + "//nope/"); }), "File does not exist: " + d + "//nope/");
}

// Only a regular file is a file: devices, named pipes and sockets exist but
// are refused, and no check opens them (a pipe with no writer would block).
TEST_F(PathValidators, SpecialFilesAreNotFiles) {
  const std::string fifo = (dir / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string sock = (dir / "sock").string();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(sock.size(), sizeof addr.sun_path);
  std::copy(sock.begin(), sock.end(), addr.sun_path);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  for (const std::string& path : {std::string("/dev/null"), fifo, sock}) {
    EXPECT_EQ(error_of([&] { rovid_uve::validate_file_path(path); }), "Path is not a file: " + path);
    EXPECT_EQ(error_of([&] { rovid_uve::validate_directory_path(path); }), "Path is not a directory: " + path);
  }
  ::close(fd);
}

TEST(UrlValidator, Table) {
  const std::string bad = "API URL must be a valid host (use https:// or http:// for localhost).";
  const std::string http = "http:// is only allowed for localhost or 127.0.0.1. Use https:// for other hosts.";
  const std::pair<std::string, std::string> cases[] = {
      {"https://API.Example.com:8443/v1/Path", "https://API.Example.com:8443/v1/Path"},
      {"https://example.com", "https://example.com"},
      {"https://example.com/", "https://example.com/"},
      {"https://example.com.?q=1", "https://example.com.?q=1"},
      {"HTTPS://localhost", "HTTPS://localhost"},
      {"https://10.0.0.1:9000", "https://10.0.0.1:9000"},
      {"http://LocalHost:8000/api", "http://LocalHost:8000/api"},
      {"http://127.0.0.1", "http://127.0.0.1"},
      {"http://127.0.0.1:5000/x?y=1", "http://127.0.0.1:5000/x?y=1"},
      {"http://10.0.0.1", http},
      {"http://example.com", http},
      {"ftp://example.com", bad},
      {"example.com", bad},
      {" https://example.com", bad},
      {"https://example.com ", bad},
      {"https://example.com\n", bad},
      {"https://example.com/\n", bad},
      {"https://intranet", bad},
      {"https://example.abcdefg", bad},
      {"https://user@example.com", bad},
      {"https://[::1]", bad},
      {"https://example.com/a b", bad},
      {"https://" + std::string(63, 'a') + ".example.com", "https://" + std::string(63, 'a') + ".example.com"},
      {"https://" + std::string(64, 'a') + ".example.com", bad},
      {"https://a" + std::string(61, '-') + "b.com", "https://a" + std::string(61, '-') + "b.com"},
      {"https://-a.com", bad},
      {"", bad},
  };
  for (const auto& [url, expected] : cases) {
    EXPECT_EQ(outcome_of([&target = url] { return rovid_uve::validate_url(target); }), expected) << url;
  }
}

TEST(ApiKeyValidator, Table) {
  const std::string chars =
      "API key contains invalid characters. Only letters, numbers, hyphens, and underscores are allowed.";
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"abcd", "abcd"},
      {"  zid_key-123\n", "zid_key-123"},
      {std::string(200, 'k'), std::string(200, 'k')},
      {"abc", "API key appears to be too short (minimum 4 characters)"},
      {std::string(201, 'k'), "API key appears to be too long"},
      {"ab.cd", chars},
      {"ab cd", chars},
      {"abcé", chars},
      {"   ", "API key cannot be empty"},
      {std::nullopt, "API key cannot be empty"},
  };
  for (const auto& [key, expected] : cases) {
    EXPECT_EQ(outcome_of([&api_key = key] { return rovid_uve::validate_api_key(api_key); }), expected) << key.value_or("None");
  }
}

}  // namespace
