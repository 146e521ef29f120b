// Named loggers with a dotted hierarchy, levels, handlers, filters and
// propagation. Messages use %-style placeholders and are formatted only when
// a record is actually emitted:
//
//   static auto& log = base::logging::get_logger("rovid_uve.client.base");
//   log.debug("Retry scheduled error_code=%s attempt=%s", code, attempt);
//
// When no handler is found for a record at WARNING or above, its message is
// written to standard error (the last-resort handler).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace base::logging {

enum Level : int { NOTSET = 0, DEBUG = 10, INFO = 20, WARNING = 30, ERROR = 40, CRITICAL = 50 };

// "DEBUG", "INFO", ...; "Level N" for others.
std::string level_name(int level);

struct Record {
  std::string name;
  int level = NOTSET;
  std::string msg;
  std::vector<Json> args;
  Json extra = Json::object();
  std::chrono::system_clock::time_point created = std::chrono::system_clock::now();

  // msg with args applied; msg unchanged when there are no args.
  std::string message() const;
  std::string levelname() const { return level_name(level); }
};

using Filter = std::function<bool(const Record&)>;

class Handler {
 public:
  virtual ~Handler() = default;
  void set_level(int level) { level_ = level; }
  int level() const { return level_; }
  void add_filter(Filter filter);
  std::vector<Filter> filters() const;
  // Applies level and filters, then emits.
  void handle(const Record& record);

 protected:
  virtual void emit(const Record& record) = 0;

 private:
  std::atomic<int> level_{NOTSET};
  mutable std::mutex mutex_;
  std::vector<Filter> filters_;
};

// Writes "%(message)s"-style lines (see format_record) to a stdio stream.
class StreamHandler : public Handler {
 public:
  explicit StreamHandler(std::FILE* stream = stderr, std::string format = "%(message)s");

 protected:
  void emit(const Record& record) override;

 private:
  std::FILE* stream_;
  std::string format_;
  std::mutex write_mutex_;
};

// Keeps every record it is handed, for tests.
class CaptureHandler : public Handler {
 public:
  struct Entry {
    std::string name;
    int level;
    std::string message;
  };
  std::vector<Entry> entries() const;
  std::vector<std::string> messages() const;
  void clear();

 protected:
  void emit(const Record& record) override;

 private:
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

// Supports %(name)s, %(levelname)s, %(message)s, %(asctime)s.
std::string format_record(std::string_view format, const Record& record);

class Logger {
 public:
  const std::string& name() const { return name_; }
  Logger* parent() const { return parent_; }

  void set_level(int level) { level_ = level; }
  int level() const { return level_; }
  int effective_level() const;
  bool is_enabled_for(int level) const;

  void add_handler(std::shared_ptr<Handler> handler);
  void remove_handler(const std::shared_ptr<Handler>& handler);
  std::vector<std::shared_ptr<Handler>> handlers() const;
  void clear_handlers();

  void set_propagate(bool propagate) { propagate_ = propagate; }
  bool propagate() const { return propagate_; }
  void set_disabled(bool disabled) { disabled_ = disabled; }
  bool disabled() const { return disabled_; }
  void add_filter(Filter filter);
  void clear_filters();

  template <class... A>
  void log(int level, std::string_view msg, const A&... args) {
    if (!is_enabled_for(level)) return;
    emit(level, std::string(msg), {to_arg(args)...});
  }
  template <class... A> void debug(std::string_view msg, const A&... a) { log(DEBUG, msg, a...); }
  template <class... A> void info(std::string_view msg, const A&... a) { log(INFO, msg, a...); }
  template <class... A> void warning(std::string_view msg, const A&... a) { log(WARNING, msg, a...); }
  template <class... A> void error(std::string_view msg, const A&... a) { log(ERROR, msg, a...); }
  template <class... A> void critical(std::string_view msg, const A&... a) { log(CRITICAL, msg, a...); }

  // Passes a ready record through filters and handlers (with propagation).
  void handle(const Record& record);

 private:
  friend Logger& get_logger(std::string_view name);
  Logger(std::string name, Logger* parent) : name_(std::move(name)), parent_(parent) {}

  template <class T>
  static Json to_arg(const T& value) {
    if constexpr (requires { value.has_value(); *value; }) {
      return value.has_value() ? to_arg(*value) : Json(nullptr);
    } else if constexpr (std::is_base_of_v<std::exception, T>) {
      return Json(std::string(value.what()));
    } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
      return Json(nullptr);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
      return Json(std::string(std::string_view(value)));
    } else {
      return Json(value);
    }
  }

  void emit(int level, std::string msg, std::vector<Json> args);

  std::string name_;
  Logger* parent_;
  std::atomic<int> level_{NOTSET};
  std::atomic<bool> propagate_{true};
  std::atomic<bool> disabled_{false};
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Handler>> handlers_;
  std::vector<Filter> filters_;
};

// The logger of that dotted name; "" is the root (level WARNING). Loggers live
// for the whole process, so the reference stays valid.
Logger& get_logger(std::string_view name = "");

// The basic set-up: when the root logger has no handler yet, gives it one on
// standard error writing "LEVEL:name:message" lines and sets its level;
// otherwise changes nothing.
void basic_config(int level, std::FILE* stream = stderr);

// The level of a name: NOTSET, DEBUG, INFO, WARNING, WARN, ERROR, CRITICAL
// or FATAL (exactly); nothing for any other text.
std::optional<int> level_from_name(std::string_view name);

// Attaches a CaptureHandler to a logger (the root by default) and sets the
// logger's level while it lives; restores both afterwards.
class Capture {
 public:
  explicit Capture(std::string_view logger_name = "", int level = DEBUG);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<CaptureHandler::Entry> entries() const { return handler_->entries(); }
  std::vector<std::string> messages() const { return handler_->messages(); }
  void clear() { handler_->clear(); }

 private:
  Logger& logger_;
  int previous_level_;
  std::shared_ptr<CaptureHandler> handler_;
};

}  // namespace base::logging
