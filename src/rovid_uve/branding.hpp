// The console look of the whole system: the brand palette and the named
// styles derived from it, the branded banners and version panels
// (ZIDBranding), and the start-up logo animator (LogoAnimator).
//
// Palette values are fixed at build time and never depend on the terminal,
// the environment or the colour switches; the switches NO_COLOR and
// ZID_NO_COLOR act on the consoles made here, which then draw every style
// without colour.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "console/console.hpp"
#include "console/text.hpp"

namespace rovid_uve {

namespace branding_detail {
// Joins constant texts at compile time, so that derived names are defined in
// terms of the colours they come from.
template <const std::string_view&... Parts>
struct Join {
  static constexpr auto storage = [] {
    std::array<char, (Parts.size() + ... + 0) + 1> out{};
    std::size_t i = 0;
    for (std::string_view part : {Parts...})
      for (char c : part) out[i++] = c;
    return out;
  }();
  static constexpr std::string_view value{storage.data(), storage.size() - 1};
};
inline constexpr std::string_view kBold = "bold";
inline constexpr std::string_view kBoldPrefix = "bold ";
}  // namespace branding_detail

// Colours.
inline constexpr std::string_view PRIMARY = "#004987";
inline constexpr std::string_view SECONDARY_DARK = "#003A5C";
inline constexpr std::string_view SECONDARY_MEDIUM = "#005CB8";
inline constexpr std::string_view SECONDARY_LIGHT = "#40B4E5";
inline constexpr std::string_view SUCCESS = "#7FA089";
inline constexpr std::string_view WARNING = "#C3A46F";
inline constexpr std::string_view ERROR = "#C97B6C";
inline constexpr std::string_view INFO = "#9CA3AF";
inline constexpr std::string_view NEUTRAL = "#D1D5DB";

// Named styles derived from the colours.
inline constexpr std::string_view BORDER = PRIMARY;
inline constexpr std::string_view TITLE_STYLE =
    branding_detail::Join<branding_detail::kBoldPrefix, PRIMARY>::value;
inline constexpr std::string_view LABEL = branding_detail::kBold;
inline constexpr std::string_view SUCCESS_STYLE =
    branding_detail::Join<branding_detail::kBoldPrefix, SUCCESS>::value;
inline constexpr std::string_view WARNING_STYLE =
    branding_detail::Join<branding_detail::kBoldPrefix, WARNING>::value;
inline constexpr std::string_view ERROR_STYLE =
    branding_detail::Join<branding_detail::kBoldPrefix, ERROR>::value;
inline constexpr std::string_view INFO_STYLE =
    branding_detail::Join<branding_detail::kBoldPrefix, INFO>::value;
inline constexpr std::string_view ACCENT_STYLE = INFO;
inline constexpr std::string_view HINT_TITLE_STYLE =
    branding_detail::Join<branding_detail::kBoldPrefix, SECONDARY_LIGHT>::value;
inline constexpr std::string_view HINT_COMMAND_STYLE =
    branding_detail::Join<branding_detail::kBoldPrefix, SECONDARY_LIGHT>::value;
inline constexpr std::string_view HINT_DESCRIPTION_COLOR = NEUTRAL;
inline constexpr std::string_view HINT_PREFIX_STYLE = INFO_STYLE;

// The package's own version. Version detection reads it at each call, so a
// replacement (after a self-upgrade) takes effect for every later detection.
extern std::string SDK_VERSION;

// Looks up the version of an installed distribution by name: nothing when
// no distribution of that name is installed; any other failure is thrown.
// Replaceable (tests install their own).
using DistributionVersionLookup = std::function<std::optional<std::string>(const std::string&)>;
DistributionVersionLookup& distribution_version_lookup();

struct MakeConsoleOptions {
  bool soft_wrap = true;
};

struct WelcomePanelOptions {
  std::shared_ptr<console::Console> console;  // default: the instance's console
};

class ZIDBranding {
 public:
  // Seven lines: six rows of block letters and the tagline; no final line feed.
  static constexpr std::string_view ZID_LOGO =
      "██╗   ██╗██╗  ██╗  ███████╗██╗███████╗\n"
      "██║   ██║╚██╗██╔╝  ╚══███╔╝██║██╔═══██╗\n"
      "██║   ██║ ╚███╔╝     ███╔╝ ██║██║   ██║\n"
      "╚██╗ ██╔╝ ██╔██╗    ███╔╝  ██║██║ ██╔╝\n"
      " ╚████╔╝ ██╔╝ ██╗  ███████╗██║████\n"
      "  ╚═══╝  ╚═╝  ╚═╝  ╚══════╝╚═╝╚══╝\n"
      "VX Systems - ZID AI Agents";
  // The lettering with a small robot in place of the middle letter.
  static constexpr std::string_view ZID_ROBOT_LOGO =
      "██╗   ██╗██╗  ██╗  ███████╗     ╭─@─╮    ███████╗\n"
      "██║   ██║╚██╗██╔╝  ╚══███╔╝    ╭┻━━━┻╮   ██╔═══██╗\n"
      "██║   ██║ ╚███╔╝     ███╔╝   ━┫ ● ≋ ● ┣━ ██║   ██║\n"
      "╚██╗ ██╔╝ ██╔██╗    ███╔╝      ┃ (↺) ┃   ██║ ██╔╝\n"
      " ╚████╔╝ ██╔╝ ██╗  ███████╗    ╰┳━!━┳╯   ████\n"
      "  ╚═══╝  ╚═╝  ╚═╝  ╚══════╝     ┻   ┻    ╚══╝";

  explicit ZIDBranding(const std::optional<std::string>& version = std::nullopt,
                       const std::optional<std::string>& package_name = std::nullopt);
  virtual ~ZIDBranding() = default;

  // A console honouring the colour switches (the interactive session builds
  // its console with it too).
  static std::shared_ptr<console::Console> make_console(std::optional<bool> force_terminal = std::nullopt,
                                                        MakeConsoleOptions options = {});

  std::string get_welcome_banner() const;
  // "version", "python_version", "platform", "architecture".
  virtual base::Json get_version_info() const;
  void display_welcome_panel(std::string_view title = "Welcome to ZID",
                             WelcomePanelOptions options = {}) const;
  void display_version_panel() const;
  void display_status_banner(std::string_view status = "ready") const;

  template <typename Self = ZIDBranding>
  static Self create_from_sdk(const std::optional<std::string>& sdk_version = std::nullopt,
                              const std::optional<std::string>& package_name = std::nullopt) {
    return Self(sdk_version, package_name);
  }

  std::string version;
  std::shared_ptr<console::Console> console;

 private:
  // ZID_VERSION when non-empty, else the installed distribution's version
  // (when a package name is given and it is installed), else SDK_VERSION.
  static std::string auto_version(const std::optional<std::string>& package_name);
};

// Draws the plain logo with a bright pulse at a chosen column, so a driver
// can sweep a light across it; decides whether animation suits the output
// and gives a static frame when it does not. Frames are computed from fields
// fixed at construction, so any thread may generate them.
class LogoAnimator {
 public:
  static constexpr std::string_view BASE_BLUE = SECONDARY_MEDIUM;
  static constexpr std::string_view HIGHLIGHT = SECONDARY_LIGHT;
  static constexpr std::string_view WHITE = "#FFFFFF";

  explicit LogoAnimator(std::shared_ptr<console::Console> console = nullptr);

  // The logo, each character styled by its distance from column `step`
  // (0: bold WHITE; 1 to 3: bold HIGHLIGHT; further: BASE_BLUE), every line
  // ending in a line feed, then an empty line and the status when given.
  console::Text generate_frame(int step, std::string_view status_text = "") const;
  // False when NO_COLOR or ZID_NO_COLOR is present, when the console is no
  // terminal, or when its no-colour flag is on.
  bool should_animate() const;
  // The whole logo in BASE_BLUE, with the status on the next line when given.
  console::Text static_frame(std::string_view status_text = "") const;
  void display_static_logo(std::string_view status_text = "") const;

  std::shared_ptr<console::Console> console;
  std::string logo;
  std::vector<std::string> lines;
  int max_width = 0;

 private:
  std::vector<std::vector<std::string>> characters_;  // per line, one entry per code point
};

}  // namespace rovid_uve
