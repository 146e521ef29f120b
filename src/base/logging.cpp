#include "base/logging.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>

#include "base/pyrepr.hpp"

namespace base::logging {

std::string level_name(int level) {
  switch (level) {
    case NOTSET: return "NOTSET";
    case DEBUG: return "DEBUG";
    case INFO: return "INFO";
    case WARNING: return "WARNING";
    case ERROR: return "ERROR";
    case CRITICAL: return "CRITICAL";
    default: return "Level " + std::to_string(level);
  }
}

std::string Record::message() const {
  if (args.empty()) return msg;
  try {
    return percent_format(msg, args);
  } catch (const std::exception&) {
    // A bad format never takes the caller down; show what we have.
    std::string out = msg;
    for (const auto& a : args) out += " " + py_str(a);
    return out;
  }
}

void Handler::add_filter(Filter filter) {
  std::lock_guard lock(mutex_);
  filters_.push_back(std::move(filter));
}

std::vector<Filter> Handler::filters() const {
  std::lock_guard lock(mutex_);
  return filters_;
}

void Handler::handle(const Record& record) {
  if (record.level < level_) return;
  {
    std::lock_guard lock(mutex_);
    for (const auto& f : filters_) {
      if (!f(record)) return;
    }
  }
  emit(record);
}

StreamHandler::StreamHandler(std::FILE* stream, std::string format)
    : stream_(stream), format_(std::move(format)) {}

void StreamHandler::emit(const Record& record) {
  const std::string line = format_record(format_, record) + "\n";
  std::lock_guard lock(write_mutex_);
  std::fwrite(line.data(), 1, line.size(), stream_);
  std::fflush(stream_);
}

void CaptureHandler::emit(const Record& record) {
  std::lock_guard lock(mutex_);
  entries_.push_back({record.name, record.level, record.message()});
}

std::vector<CaptureHandler::Entry> CaptureHandler::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::vector<std::string> CaptureHandler::messages() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& e : entries_) out.push_back(e.message);
  return out;
}

void CaptureHandler::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

std::string format_record(std::string_view format, const Record& record) {
  Json fields = Json::object();
  fields["name"] = record.name;
  fields["levelname"] = record.levelname();
  fields["levelno"] = record.level;
  fields["message"] = record.message();
  if (format.find("%(asctime)") != std::string_view::npos) {
    const std::time_t t = std::chrono::system_clock::to_time_t(record.created);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        record.created.time_since_epoch()).count() % 1000;
    char full[48];
    std::snprintf(full, sizeof full, "%s,%03d", buf, static_cast<int>(ms));
    fields["asctime"] = full;
  }
  try {
    return percent_format(format, {fields});
  } catch (const std::exception&) {
    return record.message();
  }
}

int Logger::effective_level() const {
  for (const Logger* l = this; l; l = l->parent_) {
    const int level = l->level_;
    if (level != NOTSET) return level;
  }
  return NOTSET;
}

bool Logger::is_enabled_for(int level) const {
  return !disabled_ && level >= effective_level();
}

void Logger::add_handler(std::shared_ptr<Handler> handler) {
  std::lock_guard lock(mutex_);
  if (std::find(handlers_.begin(), handlers_.end(), handler) == handlers_.end()) {
    handlers_.push_back(std::move(handler));
  }
}

void Logger::remove_handler(const std::shared_ptr<Handler>& handler) {
  std::lock_guard lock(mutex_);
  std::erase(handlers_, handler);
}

std::vector<std::shared_ptr<Handler>> Logger::handlers() const {
  std::lock_guard lock(mutex_);
  return handlers_;
}

void Logger::clear_handlers() {
  std::lock_guard lock(mutex_);
  handlers_.clear();
}

void Logger::add_filter(Filter filter) {
  std::lock_guard lock(mutex_);
  filters_.push_back(std::move(filter));
}

void Logger::clear_filters() {
  std::lock_guard lock(mutex_);
  filters_.clear();
}

void Logger::emit(int level, std::string msg, std::vector<Json> args) {
  Record record;
  record.name = name_;
  record.level = level;
  record.msg = std::move(msg);
  record.args = std::move(args);
  handle(record);
}

void Logger::handle(const Record& record) {
  {
    std::lock_guard lock(mutex_);
    for (const auto& f : filters_) {
      if (!f(record)) return;
    }
  }
  bool found = false;
  for (Logger* l = this; l; l = l->propagate_ ? l->parent_ : nullptr) {
    for (const auto& h : l->handlers()) {
      found = true;
      h->handle(record);
    }
  }
  if (!found && record.level >= WARNING) {
    const std::string line = record.message() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}

Logger& get_logger(std::string_view name) {
  static std::mutex registry_mutex;
  static std::map<std::string, std::unique_ptr<Logger>, std::less<>> registry;
  std::lock_guard lock(registry_mutex);
  auto make = [&](auto& self, std::string_view n) -> Logger& {
    if (auto it = registry.find(n); it != registry.end()) return *it->second;
    Logger* parent = nullptr;
    if (!n.empty()) {
      const auto dot = n.rfind('.');
      parent = &self(self, dot == std::string_view::npos ? std::string_view{} : n.substr(0, dot));
    }
    auto logger = std::unique_ptr<Logger>(new Logger(std::string(n), parent));
    if (n.empty()) logger->set_level(WARNING);
    auto& ref = *logger;
    registry.emplace(std::string(n), std::move(logger));
    return ref;
  };
  return make(make, name);
}

void basic_config(int level, std::FILE* stream) {
  Logger& root = get_logger();
  if (!root.handlers().empty()) return;
  root.add_handler(std::make_shared<StreamHandler>(stream, "%(levelname)s:%(name)s:%(message)s"));
  root.set_level(level);
}

std::optional<int> level_from_name(std::string_view name) {
  static constexpr std::pair<std::string_view, int> kLevels[] = {
      {"NOTSET", NOTSET}, {"DEBUG", DEBUG}, {"INFO", INFO},         {"WARNING", WARNING},
      {"WARN", WARNING},  {"ERROR", ERROR}, {"CRITICAL", CRITICAL}, {"FATAL", CRITICAL}};
  for (const auto& [level_name, level] : kLevels)
    if (level_name == name) return level;
  return std::nullopt;
}

Capture::Capture(std::string_view logger_name, int level)
    : logger_(get_logger(logger_name)),
      previous_level_(logger_.level()),
      handler_(std::make_shared<CaptureHandler>()) {
  logger_.set_level(level);
  logger_.add_handler(handler_);
}

Capture::~Capture() {
  logger_.remove_handler(handler_);
  logger_.set_level(previous_level_);
}

}  // namespace base::logging
