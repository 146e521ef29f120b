#include "rovid_uve/transcript/payload.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>

#if defined(__linux__)
#include <sys/random.h>
#else
#include <stdlib.h>
#endif

#include "base/errors.hpp"
#include "base/pyrepr.hpp"

namespace rovid_uve {
namespace {

void secure_random_bytes(unsigned char* out, std::size_t n) {
#if defined(__linux__)
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::getrandom(out + done, n - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      std::ifstream urandom("/dev/urandom", std::ios::binary);
      if (!urandom.read(reinterpret_cast<char*>(out + done), static_cast<std::streamsize>(n - done))) {
        throw base::OSError("no source of secure random bytes");
      }
      return;
    }
    done += static_cast<std::size_t>(got);
  }
#else
  arc4random_buf(out, n);
#endif
}

// Set: not null, not empty text, not zero, not an empty container.
bool is_set(const base::Json& v) {
  if (v.is_null()) return false;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0.0;
  if (v.is_string()) return !v.get_ref<const std::string&>().empty();
  if (v.is_array() || v.is_object()) return !v.empty();
  return true;
}

const base::Json& member(const base::Json& meta, const char* key) {
  static const base::Json kNull;
  if (!meta.is_object()) return kNull;
  const auto it = meta.find(key);
  return it == meta.end() ? kNull : *it;
}

}  // namespace

std::string generate_run_id(std::optional<long long> length) {
  const long long wanted = std::clamp(length.value_or(0), 4LL, 16LL);
  constexpr std::size_t kAlphabetSize = kRunIdAlphabet.size();  // 31
  constexpr unsigned kLimit = 256 - 256 % kAlphabetSize;        // unbiased bytes: 0..247
  std::string id = "run_";
  while (id.size() < 4 + static_cast<std::size_t>(wanted)) {
    unsigned char buf[32];
    secure_random_bytes(buf, sizeof buf);
    for (const unsigned char b : buf) {
      if (b >= kLimit) continue;
      id += kRunIdAlphabet[b % kAlphabetSize];
      if (id.size() == 4 + static_cast<std::size_t>(wanted)) break;
    }
  }
  return id;
}

std::string suggest_filename(const base::Json& meta) {
  const base::Json& run_value = member(meta, "run_id");
  std::string run = is_set(run_value) ? base::py_str(run_value) : generate_run_id();
  std::replace(run.begin(), run.end(), '/', '-');
  std::replace(run.begin(), run.end(), ' ', '-');

  std::string source;
  if (const auto& started = member(meta, "started_at"); is_set(started)) {
    source = base::py_str(started);
  } else if (const auto& created = member(meta, "created_at"); is_set(created)) {
    source = base::py_str(created);
  } else {
    source = base::DateTime::now_utc().isoformat();
  }
  std::string time;
  for (const char c : source) {
    if (c == '+') break;
    if (c == ':' || c == '-') continue;
    time += c == 'T' ? '_' : c;
  }
  return "zid-run-" + time + "-" + run + ".jsonl";
}

}  // namespace rovid_uve
