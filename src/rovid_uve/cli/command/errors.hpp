// The failures a command ends with, and the exit status each one gives.
//
//   CommandError  "Error: <message>" on standard error, status 1
//   UsageError    usage line, help hint and "Error: <message>", status 2
//                 (unknown option or command, missing argument, bad value)
//   Abort         "Aborted!" on standard error, status 1
//   Exit          no output, the status it carries
//
// run_command() (run.hpp) is the one place that turns them into statuses; a
// command invoked from another command lets them through to its caller.
#pragma once

#include <string>

#include "base/errors.hpp"

namespace rovid_uve::cli {

class Context;

class CommandError : public base::Exception {
 public:
  using base::Exception::Exception;
  std::string_view type_name() const noexcept override { return "CommandError"; }
  virtual int exit_code() const noexcept { return 1; }
};

// A wrong command line. The context, when known, decides which usage line
// and help hint are shown.
class UsageError : public CommandError {
 public:
  explicit UsageError(std::string message, const Context* ctx = nullptr)
      : CommandError(std::move(message)), ctx_(ctx) {}
  std::string_view type_name() const noexcept override { return "UsageError"; }
  int exit_code() const noexcept override { return 2; }
  const Context* context() const noexcept { return ctx_; }
  void set_context(const Context* ctx) noexcept { ctx_ = ctx; }

 private:
  const Context* ctx_;
};

// The user stopped (a declined confirmation, an interrupt at a prompt).
class Abort : public base::Exception {
 public:
  Abort() : base::Exception("Aborted!") {}
  std::string_view type_name() const noexcept override { return "Abort"; }
};

// Ends the invocation with a status and nothing printed.
class Exit : public base::Exception {
 public:
  explicit Exit(int code = 0) : base::Exception("exit " + std::to_string(code)), code_(code) {}
  std::string_view type_name() const noexcept override { return "Exit"; }
  int code() const noexcept { return code_; }

 private:
  int code_;
};

}  // namespace rovid_uve::cli
