// Prompts on a real pseudo-terminal: defaults, hidden input, Ctrl+C and
// Ctrl+D, the key decoder, and an editor round trip.
#include <sys/stat.h>
#include <termios.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "../../support/pseudo_terminal.hpp"
#include "../../support/temp_dir.hpp"
#include "console/terminal_input.hpp"
#include "rovid_uve/cli/command/errors.hpp"
#include "rovid_uve/cli/prompts.hpp"

namespace rovid_uve::cli {
namespace {

using console::Key;

// Prompt streams and options over the terminal's program side.
struct Terminal {
  Terminal() : pty(24, 80), io(pty.in(), pty.out(), pty.out()) { options = {.io = &io, .terminal_fd = pty.slave_fd()}; }
  zid_test::PseudoTerminal pty;
  console::IOStreams io;
  PromptOptions options;
};

template <class F>
auto ask(Terminal& t, F&& question, std::string_view wait_for, std::string_view keys) {
  auto answer = std::async(std::launch::async, std::forward<F>(question));
  EXPECT_TRUE(t.pty.wait_for_output(wait_for)) << t.pty.output();
  t.pty.type(keys);
  EXPECT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  return answer;
}

TEST(PromptPtyTest, ConfirmDefaultsAndAnswers) {
  const std::tuple<bool, const char*, bool> cases[] = {
      {false, "\r", false}, {true, "\r", true}, {false, "y\r", true}, {true, "No\r", false}};
  for (const auto& [def, keys, expected] : cases) {
    Terminal t;
    const bool default_answer = def;  // a lambda may not capture a structured binding (clang 14)
    auto answer = ask(t, [&] { return confirm("Delete it?", default_answer, t.options); }, "Delete it?", keys);
    EXPECT_EQ(answer.get(), expected) << keys;
    EXPECT_NE(t.pty.output().find(def ? "[Y/n]: " : "[y/N]: "), std::string::npos);
  }
}

TEST(PromptPtyTest, HiddenInputIsNotEchoedAndTheModeComesBack) {
  Terminal t;
  termios before{};
  ::tcgetattr(t.pty.slave_fd(), &before);
  auto answer = ask(t, [&] { return prompt_hidden("API key", t.options); }, "API key: ", "s3cr\x7fret\r");
  EXPECT_EQ(answer.get(), "s3cret");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(t.pty.output().find("s3c"), std::string::npos) << t.pty.output();
  termios after{};
  ::tcgetattr(t.pty.slave_fd(), &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
}

TEST(PromptPtyTest, TextEchoesAndTakesItsDefault) {
  Terminal t;
  auto typed = ask(t, [&] { return prompt_text("Name", std::string("demo"), t.options); }, "Name [demo]: ", "caf\xC3\xA9\r");
  EXPECT_EQ(typed.get(), "caf\xC3\xA9");
  EXPECT_TRUE(t.pty.wait_for_output("caf\xC3\xA9"));
  Terminal t2;
  auto def = ask(t2, [&] { return prompt_text("Name", std::string("demo"), t2.options); }, "Name [demo]: ", "\r");
  EXPECT_EQ(def.get(), "demo");
  Terminal t3;
  auto choice = ask(t3, [&] { return prompt_choice("Pick", {"json", "yaml"}, 0, t3.options); }, "Pick [1]: ", "2\r");
  EXPECT_EQ(choice.get(), 1u);
}

TEST(PromptPtyTest, ALineIsTakenAsTypedBlanksAndEmptyIncluded) {
  const struct {
    bool hidden;
    const char* keys;
    const char* answer;
  } cases[] = {{false, "  a b \r", "  a b "}, {false, "\r", ""}, {true, " k3y \r", " k3y "}, {true, "\r", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    Terminal t;
    const bool hidden = c.hidden;
    auto answer = ask(t, [&] { return prompt_line("> ", hidden, t.options); }, "> ", c.keys);
    EXPECT_EQ(answer.get(), c.answer);
    // Nothing is added to the prompt; a hidden answer is never shown.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::string shown = t.pty.output();
    EXPECT_EQ(shown.rfind("> ", 0), 0u) << shown;
    if (c.hidden && *c.answer) {
      EXPECT_EQ(shown.find("k3y"), std::string::npos) << shown;
    }
    if (!c.hidden && *c.answer) {
      EXPECT_NE(shown.find("  a b "), std::string::npos) << shown;
    }
  }
}

TEST(PromptPtyTest, CtrlCAndCtrlDAbort) {
  for (const char* keys : {"ab\x03", "\x04"}) {
    Terminal t;
    auto answer = ask(t, [&] { return prompt_text("Name", std::nullopt, t.options); }, "Name: ", keys);
    EXPECT_THROW(answer.get(), Abort) << keys;
  }
  // Ctrl+D with text typed is ignored; Enter then answers.
  Terminal t;
  auto answer = ask(t, [&] { return prompt_text("Name", std::nullopt, t.options); }, "Name: ", "ab\x04\r");
  EXPECT_EQ(answer.get(), "ab");
  Terminal k;
  auto key = ask(k, [&] { return read_single_key(k.options); }, "", "\x03");
  EXPECT_THROW(key.get(), Abort);
}

TEST(KeyDecoderTest, SequencesAndLoneEscape) {
  const std::vector<Key> keys = console::decode_keys("a\x1b[A\x1b[B\x1bOC\x1b[3~\x1b[5~\r\t\x7f\x01\xC3\xA9\x1b");
  const std::vector<Key> expected = {
      {Key::Kind::text, "a"},  {Key::Kind::up, ""},        {Key::Kind::down, ""},      {Key::Kind::right, ""},
      {Key::Kind::delete_key, ""}, {Key::Kind::page_up, ""}, {Key::Kind::enter, ""},    {Key::Kind::tab, ""},
      {Key::Kind::backspace, ""}, {Key::Kind::ctrl, "a"},   {Key::Kind::text, "\xC3\xA9"}, {Key::Kind::escape, ""}};
  EXPECT_EQ(keys, expected);
}

TEST(KeyDecoderTest, EscapeAloneAfterItsTimeOut) {
  zid_test::PseudoTerminal pty(24, 80);
  console::TerminalMode mode(pty.slave_fd());
  console::KeyReader reader(pty.slave_fd(), 30);
  pty.type("\x1b");
  EXPECT_EQ(reader.read(2000).kind, Key::Kind::escape);
  EXPECT_EQ(reader.read(50).kind, Key::Kind::timeout);
  pty.type("\x1b[D");
  EXPECT_EQ(reader.read(2000).kind, Key::Kind::left);
}

TEST(ResizeWatcherTest, NoticesSigwinch) {
  console::ResizeWatcher watcher;
  EXPECT_FALSE(watcher.take_resize());
  ::raise(SIGWINCH);
  EXPECT_TRUE(watcher.take_resize());
  EXPECT_FALSE(watcher.take_resize());
}

TEST(EditorTest, RoundTripThroughAScriptEditor) {
  zid_test::TempDir dir;
  const auto script = dir.path() / "editor.sh";
  std::ofstream(script) << "#!/bin/sh\nstat -c %a \"$1\" > '" << (dir.path() / "mode").string() << "'\n"
                        << "printf '%s' \"$1\" > '" << (dir.path() / "path").string() << "'\n"
                        << "sed -i 's/draft/final/' \"$1\"\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const char* saved_visual = std::getenv("VISUAL");
  const char* saved_editor = std::getenv("EDITOR");
  const std::string keep_visual = saved_visual ? saved_visual : "", keep_editor = saved_editor ? saved_editor : "";
  ::unsetenv("VISUAL");
  ::setenv("EDITOR", script.c_str(), 1);
  EXPECT_EQ(edit_in_editor("a draft\n", ".md"), "a final\n");
  std::ifstream mode(dir.path() / "mode"), path_in(dir.path() / "path");
  std::string m, p;
  std::getline(mode, m);
  std::getline(path_in, p);
  EXPECT_EQ(m, "600");
  EXPECT_TRUE(p.ends_with(".md")) << p;
  EXPECT_FALSE(std::filesystem::exists(p));
  ::setenv("EDITOR", "false", 1);
  EXPECT_THROW(edit_in_editor("x"), CommandError);
  if (saved_visual) ::setenv("VISUAL", keep_visual.c_str(), 1);
  if (saved_editor) ::setenv("EDITOR", keep_editor.c_str(), 1); else ::unsetenv("EDITOR");
}

}  // namespace
}  // namespace rovid_uve::cli
