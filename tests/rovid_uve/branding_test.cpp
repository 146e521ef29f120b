#include "rovid_uve/branding.hpp"

#include <gtest/gtest.h>

#include "base/env.hpp"
#include "base/errors.hpp"
#include "base/scoped_override.hpp"
#include "base/utf8.hpp"
#include "console/cells.hpp"
#include "console/golden_widths.hpp"
#include "console/markup.hpp"

namespace rovid_uve {
namespace {

using base::env::ScopedVar;
using console::ColorSystem;
using console::Console;

// Clears both colour switches (the test runner sets NO_COLOR) for a test.
struct ColourOn {
  ScopedVar no{"NO_COLOR", std::nullopt};
  ScopedVar zid{"ZID_NO_COLOR", std::nullopt};
};

TEST(Palette, ValuesAndDerivations) {
  const std::pair<std::string_view, std::string_view> expected[] = {
      {PRIMARY, "#004987"}, {SECONDARY_DARK, "#003A5C"}, {SECONDARY_MEDIUM, "#005CB8"},
      {SECONDARY_LIGHT, "#40B4E5"}, {SUCCESS, "#7FA089"}, {WARNING, "#C3A46F"},
      {ERROR, "#C97B6C"}, {INFO, "#9CA3AF"}, {NEUTRAL, "#D1D5DB"},
      {BORDER, "#004987"}, {TITLE_STYLE, "bold #004987"}, {LABEL, "bold"},
      {SUCCESS_STYLE, "bold #7FA089"}, {WARNING_STYLE, "bold #C3A46F"},
      {ERROR_STYLE, "bold #C97B6C"}, {INFO_STYLE, "bold #9CA3AF"}, {ACCENT_STYLE, "#9CA3AF"},
      {HINT_TITLE_STYLE, "bold #40B4E5"}, {HINT_COMMAND_STYLE, "bold #40B4E5"},
      {HINT_DESCRIPTION_COLOR, "#D1D5DB"}, {HINT_PREFIX_STYLE, "bold #9CA3AF"},
      {LogoAnimator::BASE_BLUE, "#005CB8"}, {LogoAnimator::HIGHLIGHT, "#40B4E5"},
      {LogoAnimator::WHITE, "#FFFFFF"},
  };
  for (const auto& [value, text] : expected) {
    EXPECT_EQ(value, text);
    // Usable as a style argument and inside markup, opened and closed by name.
    EXPECT_NO_THROW(console::Style::parse(value)) << value;
    auto t = console::render_markup("[" + std::string(value) + "]x[/" + std::string(value) + "]");
    ASSERT_EQ(t.spans().size(), 1u) << value;
    EXPECT_EQ(t.spans()[0].style, console::Style::parse(value));
  }
  EXPECT_EQ(HINT_TITLE_STYLE, HINT_COMMAND_STYLE);
  EXPECT_EQ(HINT_PREFIX_STYLE, INFO_STYLE);
  EXPECT_EQ(BORDER, PRIMARY);
  EXPECT_EQ(ACCENT_STYLE, INFO);
  EXPECT_EQ(HINT_DESCRIPTION_COLOR, NEUTRAL);
  EXPECT_FALSE(console::Style::parse(ACCENT_STYLE).bold());
  EXPECT_TRUE(console::Style::parse(LABEL).bold());
  EXPECT_FALSE(console::Style::parse(LABEL).color().has_value());
}

TEST(ZIDBrandingVersion, SelectionOrder) {
  ScopedVar zid_version("ZID_VERSION", std::nullopt);
  int lookups = 0;
  base::ScopedOverride lookup(
      distribution_version_lookup(),
      DistributionVersionLookup([&](const std::string& name) -> std::optional<std::string> {
        ++lookups;
        if (name == "installed-dist") return "9.9.9";
        if (name == "broken-dist") throw base::OSError("metadata unreadable");
        return std::nullopt;
      }));
  base::ScopedOverride sdk(SDK_VERSION, std::string("1.0.0-sdk"));

  EXPECT_EQ(ZIDBranding("2.0.0").version, "2.0.0");
  EXPECT_EQ(ZIDBranding("", "installed-dist").version, "9.9.9");  // empty behaves like none
  EXPECT_EQ(ZIDBranding(std::nullopt, "missing-dist").version, "1.0.0-sdk");
  EXPECT_THROW(ZIDBranding(std::nullopt, "broken-dist"), base::OSError);
  lookups = 0;
  EXPECT_EQ(ZIDBranding().version, "1.0.0-sdk");
  EXPECT_EQ(ZIDBranding(std::nullopt, "").version, "1.0.0-sdk");
  EXPECT_EQ(lookups, 0);  // no package name: metadata never consulted
  SDK_VERSION = "1.0.1-upgraded";
  EXPECT_EQ(ZIDBranding().version, "1.0.1-upgraded");
  {
    ScopedVar env("ZID_VERSION", "");
    EXPECT_EQ(ZIDBranding(std::nullopt, "installed-dist").version, "9.9.9");
  }
  {
    ScopedVar env("ZID_VERSION", " 3.0 ");
    EXPECT_EQ(ZIDBranding(std::nullopt, "installed-dist").version, " 3.0 ");
    EXPECT_EQ(ZIDBranding::create_from_sdk(std::nullopt, "rovid-uve").version, " 3.0 ");
  }
  auto b = ZIDBranding::create_from_sdk("4.5.6", "installed-dist");
  EXPECT_EQ(b.version, "4.5.6");
}

TEST(ZIDBrandingVersion, SeamsComeBackAfterTheTest) {
  ScopedVar zid_version("ZID_VERSION", std::nullopt);
  const std::string sdk = SDK_VERSION;
  const auto installed = distribution_version_lookup()("no-such-dist");
  try {
    base::ScopedOverride version(SDK_VERSION, std::string("0.0.0-scoped"));
    base::ScopedOverride lookup(distribution_version_lookup(),
                                DistributionVersionLookup([](const std::string&) -> std::optional<std::string> {
                                  throw base::OSError("scoped lookup");
                                }));
    EXPECT_EQ(ZIDBranding().version, "0.0.0-scoped");
    (void)ZIDBranding(std::nullopt, "any");  // throws
    ADD_FAILURE() << "the scoped lookup was not used";
  } catch (const base::OSError&) {
  }
  EXPECT_EQ(SDK_VERSION, sdk);
  EXPECT_EQ(distribution_version_lookup()("no-such-dist"), installed);
}

TEST(ZIDBrandingConsole, ColourSwitches) {
  ColourOn on;
  ScopedVar term("TERM", "xterm-256color");
  ScopedVar colorterm("COLORTERM", std::nullopt);
  auto coloured = ZIDBranding::make_console(true);
  EXPECT_EQ(coloured->color_system(), ColorSystem::eight_bit);
  EXPECT_FALSE(coloured->no_color());
  EXPECT_TRUE(coloured->soft_wrap());
  EXPECT_FALSE(ZIDBranding::make_console(true, {.soft_wrap = false})->soft_wrap());
  EXPECT_FALSE(ZIDBranding::make_console(false)->is_terminal());
  const std::pair<const char*, const char*> switches[] = {
      {"NO_COLOR", ""}, {"NO_COLOR", "1"}, {"ZID_NO_COLOR", ""}, {"ZID_NO_COLOR", "false"}};
  for (const auto& [name, value] : switches) {
    ScopedVar set(name, value);
    auto plain = ZIDBranding::make_console(true);
    EXPECT_EQ(plain->color_system(), ColorSystem::none) << name << "=" << value;
    EXPECT_TRUE(plain->no_color());
  }
}

TEST(ZIDBrandingLogo, Shapes) {
  auto split = [](std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0, nl;
    while ((nl = text.find('\n', start)) != std::string_view::npos)
      lines.emplace_back(text.substr(start, nl - start)), start = nl + 1;
    lines.emplace_back(text.substr(start));
    return lines;
  };
  auto logo = split(ZIDBranding::ZID_LOGO);
  ASSERT_EQ(logo.size(), 7u);
  const std::size_t widths[] = {38, 39, 39, 38, 34, 34};
  for (int i = 0; i < 6; ++i) {
    auto width = base::utf8::length(logo[i]);
    EXPECT_EQ(width, widths[i]) << "row " << i;
    EXPECT_NE(logo[i].back(), ' ');
    EXPECT_EQ(console::cell_len(logo[i]), static_cast<int>(width));  // one cell per character
  }
  EXPECT_EQ(base::utf8::length(logo[6]), 26u);
  EXPECT_EQ(ZIDBranding::ZID_LOGO.find('['), std::string_view::npos);
  auto robot = split(ZIDBranding::ZID_ROBOT_LOGO);
  ASSERT_EQ(robot.size(), 6u);
  const std::size_t robot_widths[] = {49, 50, 50, 49, 45, 45};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(base::utf8::length(robot[i]), robot_widths[i]) << "row " << i;
    EXPECT_NE(robot[i].back(), ' ');
  }
}

TEST(ZIDBrandingBanner, WelcomeBannerAndVersionInfo) {
  ZIDBranding b("1.2.3");
  EXPECT_EQ(b.get_welcome_banner(),
            "[#004987]" + std::string(ZIDBranding::ZID_LOGO) + "[/#004987]\nVersion: 1.2.3");
  auto text = console::render_markup(b.get_welcome_banner());
  EXPECT_EQ(text.split_lines().size(), 8u);
  EXPECT_EQ(text.split_lines().back().plain(), "Version: 1.2.3");
  auto info = b.get_version_info();
  ASSERT_EQ(info.size(), 4u);
  std::vector<std::string> keys;
  for (auto it = info.begin(); it != info.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"version", "python_version", "platform", "architecture"}));
  auto py = info["python_version"].get<std::string>();
  EXPECT_EQ(std::count(py.begin(), py.end(), '.'), 2);
  EXPECT_EQ(info["architecture"], "64bit");
  EXPECT_FALSE(info["platform"].get<std::string>().empty());
}

TEST(ZIDBrandingBanner, StatusBannerTitleCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"ready", "ZID - Ready\n"}, {"all systems go", "ZID - All Systems Go\n"},
      {"hELLO wORLD", "ZID - Hello World\n"}, {"", "ZID - \n"},
      // Words start after any uncased character; full case mappings apply.
      {"they're 2nd", "ZID - They'Re 2Nd\n"}, {"\uFB01ne straße", "ZID - Fine Straße\n"},
      {"\u01C6ungla", "ZID - \u01C5ungla\n"}};
  for (const auto& [status, expected] : cases) {
    ZIDBranding b("1.0");
    b.console = Console::capture(80);
    b.display_status_banner(status);
    EXPECT_EQ(b.console->captured(), expected);
  }
  ZIDBranding b("1.0");
  b.console = Console::capture(80, ColorSystem::truecolor);
  b.display_status_banner();
  EXPECT_EQ(b.console->captured(), "\x1b[1mZID\x1b[0m - Ready\n");
}

TEST(ZIDBrandingBanner, WelcomePanelGoesToTheGivenConsole) {
  ZIDBranding b("1.0");
  b.console = Console::capture(80);
  auto other = Console::capture(80);
  b.display_welcome_panel("Hi", {.console = other});
  EXPECT_EQ(b.console->captured(), "");
  EXPECT_NE(other->captured().find(" Hi "), std::string::npos);
  EXPECT_NE(other->captured().find("Version: 1.0"), std::string::npos);
}

// Version details fixed, so that the panel renders the same everywhere.
class FixedBranding : public ZIDBranding {
 public:
  using ZIDBranding::ZIDBranding;
  base::Json get_version_info() const override {
    base::Json info = base::Json::object();
    info["version"] = version;
    info["python_version"] = "3.12.1";
    info["platform"] = "Linux-6.1.0-x86_64-with-glibc2.36";
    info["architecture"] = "64bit";
    return info;
  }
};

using zid_test::GoldenWidth;

class BrandingGolden : public testing::TestWithParam<GoldenWidth> {};

TEST_P(BrandingGolden, Banners) {
  const auto& g = GetParam();
  FixedBranding b("1.2.3");
  b.console = Console::capture(g.width, g.colors);
  b.display_welcome_panel();
  zid_test::expect_console_golden("welcome_panel" + g.suffix(), b.console->captured());
  b.console->clear_captured();
  b.display_version_panel();
  zid_test::expect_console_golden("version_panel" + g.suffix(), b.console->captured());
  b.console->clear_captured();
  b.display_status_banner("all systems go");
  zid_test::expect_console_golden("status_banner" + g.suffix(), b.console->captured());
}

TEST_P(BrandingGolden, LogoFrames) {
  const auto& g = GetParam();
  auto console = Console::capture(g.width, g.colors);
  LogoAnimator animator(console);
  std::string frames;
  for (int step : {-3, 0, 12, 25, animator.max_width}) {
    frames += "-- step " + std::to_string(step) + "\n";
    console->clear_captured();
    console->print(animator.generate_frame(step, step == 12 ? "Initializing..." : ""));
    frames += console->captured();
  }
  zid_test::expect_console_golden("logo_pulse" + g.suffix(), frames);
  console->clear_captured();
  animator.display_static_logo("Loading agents...");
  zid_test::expect_console_golden("logo_static" + g.suffix(), console->captured());
}

INSTANTIATE_TEST_SUITE_P(Widths, BrandingGolden, zid_test::golden_widths(),
                         zid_test::golden_test_name);

}  // namespace
}  // namespace rovid_uve
