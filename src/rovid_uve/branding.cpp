#include "rovid_uve/branding.hpp"

#include <gnu/libc-version.h>
#include <sys/utsname.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "base/env.hpp"
#include "base/utf8.hpp"
#include "console/markup.hpp"
#include "rovid_uve/detail/version.hpp"
#include "rovid_uve/rich_components.hpp"

namespace rovid_uve {

std::string SDK_VERSION = rovid_uve::version();

DistributionVersionLookup& distribution_version_lookup() {
  static DistributionVersionLookup lookup = [](const std::string& name) -> std::optional<std::string> {
    // The only distribution this build knows is its own.
    if (name != version_resolution::kDistributionName) return std::nullopt;
    auto sources = version_resolution::default_sources();
    return version_resolution::try_get_installed_version(sources);
  };
  return lookup;
}

namespace {

// The full title-case or lower-case mapping of one character, which may be
// longer than the character itself ("ß" title-cases to "Ss").
void append_case_mapped(std::string& out, char32_t cp, bool lower) {
  UChar source[2];
  int32_t source_length = 0;
  U16_APPEND_UNSAFE(source, source_length, static_cast<UChar32>(cp));
  UChar mapped[16];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length =
      lower ? u_strToLower(mapped, 16, source, source_length, "", &status)
            : u_strToTitle(mapped, 16, source, source_length, nullptr, "", &status);
  if (U_FAILURE(status)) {
    base::utf8::append(out, cp);
    return;
  }
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U16_NEXT(mapped, i, length, c);
    base::utf8::append(out, static_cast<char32_t>(c));
  }
}

// Title case as the status banner shows it: a cased character after an
// uncased one starts a word and is title-cased; every other cased character
// is lower-cased.
std::string title_case(std::string_view text) {
  std::string out;
  bool previous_cased = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = base::utf8::decode(text, pos);
    const bool cased = u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_CASED);
    if (cased) {
      append_case_mapped(out, cp, previous_cased);
    } else {
      base::utf8::append(out, cp);
    }
    previous_cased = cased;
  }
  return out;
}

std::string host_platform() {
  utsname u{};
  if (uname(&u) != 0) return "unknown";
  return std::string(u.sysname) + "-" + u.release + "-" + u.machine + "-with-glibc" +
         gnu_get_libc_version();
}

// The toolchain the program runs on, as major.minor.micro.
std::string runtime_version() {
#if defined(__clang__)
  return std::to_string(__clang_major__) + "." + std::to_string(__clang_minor__) + "." +
         std::to_string(__clang_patchlevel__);
#elif defined(__GNUC__)
  return std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) + "." +
         std::to_string(__GNUC_PATCHLEVEL__);
#else
  return "0.0.0";
#endif
}

std::string tag(std::string_view style) { return "[" + std::string(style) + "]"; }
std::string close_tag(std::string_view style) { return "[/" + std::string(style) + "]"; }

}  // namespace

ZIDBranding::ZIDBranding(const std::optional<std::string>& version_arg,
                         const std::optional<std::string>& package_name)
    : version(version_arg && !version_arg->empty() ? *version_arg : auto_version(package_name)),
      console(make_console()) {}

std::string ZIDBranding::auto_version(const std::optional<std::string>& package_name) {
  if (auto env = base::env::get("ZID_VERSION"); env && !env->empty()) return *env;
  if (package_name && !package_name->empty()) {
    if (auto installed = distribution_version_lookup()(*package_name)) return *installed;
  }
  return SDK_VERSION;
}

std::shared_ptr<console::Console> ZIDBranding::make_console(std::optional<bool> force_terminal,
                                                            MakeConsoleOptions options) {
  bool colour_off = base::env::is_set("NO_COLOR") || base::env::is_set("ZID_NO_COLOR");
  console::ConsoleOptions o;
  o.force_terminal = force_terminal;
  o.soft_wrap = options.soft_wrap;
  o.no_color = colour_off;
  if (colour_off) o.color_system = console::ColorSystem::none;
  return std::make_shared<console::Console>(o);
}

std::string ZIDBranding::get_welcome_banner() const {
  return tag(PRIMARY) + std::string(ZID_LOGO) + close_tag(PRIMARY) + "\nVersion: " + version;
}

base::Json ZIDBranding::get_version_info() const {
  base::Json info = base::Json::object();
  info["version"] = version;
  info["python_version"] = runtime_version();
  info["platform"] = host_platform();
  info["architecture"] = std::to_string(sizeof(void*) * 8) + "bit";
  return info;
}

void ZIDBranding::display_welcome_panel(std::string_view title, WelcomePanelOptions options) const {
  console::PanelOptions panel;
  panel.border_style = console::Style::parse(BORDER);
  panel.padding = console::Padding(1, 2);
  panel.title = console::render_markup(tag(TITLE_STYLE) + std::string(title) + close_tag(TITLE_STYLE));
  ZIDPanel welcome(console::render_markup(get_welcome_banner()), std::move(panel));
  (options.console ? options.console : console)->print(welcome);
}

void ZIDBranding::display_version_panel() const {
  base::Json info = get_version_info();
  std::string body = tag(TITLE_STYLE) + "ZID SDK Version Information" + close_tag(TITLE_STYLE) +
                     "\n\n" + tag(LABEL) + "Version:[/] " + info["version"].get<std::string>() +
                     "\n" + tag(LABEL) + "Python:[/] " + info["python_version"].get<std::string>() +
                     "\n" + tag(LABEL) + "Platform:[/] " + info["platform"].get<std::string>() +
                     "\n" + tag(LABEL) + "Architecture:[/] " +
                     info["architecture"].get<std::string>();
  console::PanelOptions panel;
  panel.border_style = console::Style::parse(BORDER);
  panel.padding = console::Padding(1, 2);
  panel.title = console::render_markup(tag(TITLE_STYLE) + "Version Details" + close_tag(TITLE_STYLE));
  console->print(ZIDPanel(console::render_markup(body), std::move(panel)));
}

void ZIDBranding::display_status_banner(std::string_view status) const {
  console->print(tag(LABEL) + "ZID" + close_tag(LABEL) + " - " + title_case(status));
}

// --- LogoAnimator ---------------------------------------------------------

LogoAnimator::LogoAnimator(std::shared_ptr<console::Console> console_arg)
    : console(console_arg ? std::move(console_arg) : ZIDBranding::make_console()),
      logo(ZIDBranding::ZID_LOGO) {
  std::size_t start = 0;
  while (true) {
    std::size_t nl = logo.find('\n', start);
    lines.push_back(logo.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  for (const auto& line : lines) {
    std::vector<std::string> chars;
    std::size_t pos = 0;
    while (pos < line.size()) {
      std::size_t begin = pos;
      base::utf8::decode(line, pos);
      chars.push_back(line.substr(begin, pos - begin));
    }
    max_width = std::max(max_width, static_cast<int>(chars.size()));
    characters_.push_back(std::move(chars));
  }
}

console::Text LogoAnimator::generate_frame(int step, std::string_view status_text) const {
  static const console::Style kCentre = console::Style::parse(
      std::string(branding_detail::kBoldPrefix) + std::string(WHITE));
  static const console::Style kFlank = console::Style::parse(
      std::string(branding_detail::kBoldPrefix) + std::string(HIGHLIGHT));
  static const console::Style kBase = console::Style::parse(BASE_BLUE);
  console::Text frame;
  for (const auto& chars : characters_) {
    for (std::size_t x = 0; x < chars.size(); ++x) {
      long distance = std::labs(static_cast<long>(x) - step);
      frame.append(chars[x], distance == 0 ? kCentre : distance <= 3 ? kFlank : kBase);
    }
    frame.append("\n");
  }
  if (!status_text.empty()) {
    frame.append("\n");
    frame.append(status_text);
    frame.append("\n");
  }
  return frame;
}

bool LogoAnimator::should_animate() const {
  if (base::env::is_set("NO_COLOR") || base::env::is_set("ZID_NO_COLOR")) return false;
  if (!console->is_terminal()) return false;
  if (console->no_color()) return false;
  return true;
}

console::Text LogoAnimator::static_frame(std::string_view status_text) const {
  console::Text frame(logo, console::Style::parse(BASE_BLUE));
  if (!status_text.empty()) {
    frame.append("\n");
    frame.append(status_text);
  }
  return frame;
}

void LogoAnimator::display_static_logo(std::string_view status_text) const {
  console->print(static_frame(status_text));
}

}  // namespace rovid_uve
