#include "rovid_uve/cli/context.hpp"

#include "base/ascii.hpp"

namespace rovid_uve::cli {

const std::any* get_ctx_value(const Context* ctx, std::string_view key) {
  if (!ctx || !ctx->obj) return nullptr;
  return ctx->obj->find(key);
}

std::string get_view(const Context* ctx) {
  const std::string view = get_ctx_value<std::string>(ctx, "view", {});
  return view.empty() ? "rich" : view;
}

void set_view(Context& ctx, const ParamValue& value) {
  const auto* view = std::get_if<std::string>(&value);
  if (!view || view->empty()) return;
  ctx.ensure_object().set("view", *view);
}

void set_json(Context& ctx, const ParamValue& value) {
  const auto* on = std::get_if<bool>(&value);
  if (!on || !*on) return;
  ctx.ensure_object().set("view", std::string("json"));
}

void output_flags(Command& command) {
  command.options.push_back(OptionSpec{{"-o", "--output", "--view"},
                                       ParamType::choice,
                                       false,
                                       {.help = "Output format",
                                        .choices = {"rich", "plain", "json", "md"},
                                        .callback = set_view},
                                       {}});
  command.options.push_back(OptionSpec{
      {"--json"}, ParamType::flag, false, {.help = "Shortcut for --view json", .callback = set_json}, {}});
}

std::string detect_export_format(const std::filesystem::path& file_path) {
  const std::string ext = base::ascii::lower(file_path.extension().string());
  return ext == ".yaml" || ext == ".yml" ? "yaml" : "json";
}

}  // namespace rovid_uve::cli
