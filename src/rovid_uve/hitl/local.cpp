#include "rovid_uve/hitl/local.hpp"

#include <istream>
#include <ostream>

#include "base/errors.hpp"
#include "base/pyrepr.hpp"
#include "base/pytext.hpp"
#include "console/console.hpp"
#include "console/markup.hpp"
#include "console/style.hpp"
#include "rovid_uve/hitl/detail/local_runtime_internal.hpp"
#include "rovid_uve/hitl/remote.hpp"

namespace rovid_uve {

using base::pytext::text_form;

namespace {
constexpr std::string_view kQuestion = "\n[yellow]Approve this tool call?[/yellow] [dim](y/n/s)[/dim]";
constexpr std::string_view kDefaultAnswer = "y";
}  // namespace

LocalPromptHandler::LocalPromptHandler(LocalPromptHandlerOptions options)
    : symbols_(detail::local_module().load()), pause_resume_(std::move(options.pause_resume_callback)) {
  symbols_->base->construct(*this);
  console_ = std::make_unique<console::Console>(
      console::ConsoleOptions{.io = options.io ? std::move(options.io) : console::process_io()});
}

LocalPromptHandler::~LocalPromptHandler() = default;

zid_runtime::Symbol LocalPromptHandler::prompt_for_decision(const zid_runtime::ApprovalRequest& request,
                                                            int /*timeout_seconds*/,
                                                            const std::optional<std::vector<std::string>>&) {
  if (hitl_auto_approve_from_env()) return symbols_->make(request.request_id(), "APPROVED", "auto-approved");

  if (pause_resume_) pause_resume_->pause();
  zid_runtime::Symbol result;
  try {
    print_request_info(request);
    const std::string answer = base::pytext::strip(base::pytext::lower(ask()));
    if (answer == "y" || answer == "yes") {
      result = symbols_->make(request.request_id(), "APPROVED", answer);
    } else if (answer == "n" || answer == "no") {
      result = symbols_->make(request.request_id(), "REJECTED", answer);
    } else {
      result = symbols_->make(request.request_id(), "SKIPPED", std::nullopt);
    }
  } catch (...) {
    if (pause_resume_) pause_resume_->resume();
    throw;
  }
  if (pause_resume_) pause_resume_->resume();
  return result;
}

void LocalPromptHandler::print_request_info(const zid_runtime::ApprovalRequest& request) {
  console_->line();
  console_->rule("[yellow]HITL Approval Request[/yellow]", console::Style::parse("yellow"));
  const base::Json tool = request.tool_name();
  const std::string tool_text = base::py_truthy(tool) ? text_form(tool) : std::string("unknown");
  console_->print("[cyan]Tool:[/cyan] " + console::escape(tool_text));
  if (const auto preview = request.arguments_preview(); preview && base::py_truthy(*preview)) {
    console_->print("[cyan]Arguments:[/cyan] " + console::escape(text_form(*preview)));
  }
  const base::Json context = request.context();
  if (base::py_truthy(context)) console_->print("[dim]Context: " + console::escape(text_form(context)) + "[/dim]");
}

std::string LocalPromptHandler::ask() {
  console_->print(std::string(kQuestion) + " [bold cyan](" + std::string(kDefaultAnswer) + ")[/bold cyan]: ",
                  {.end = ""});
  console_->io()->out().flush();
  std::string line;
  if (!std::getline(console_->io()->in(), line)) throw base::EOFError();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line.empty() ? std::string(kDefaultAnswer) : line;
}

}  // namespace rovid_uve
