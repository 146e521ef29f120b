// The IOStreams a console and every printing path write through: string
// buffers with terminal facts set by hand, the process default and its
// scoped replacement.
#include <gtest/gtest.h>

#include <iostream>
#include <stdexcept>

#include "base/env.hpp"
#include "console/console.hpp"
#include "console/io.hpp"

namespace console {
namespace {

using base::env::ScopedVar;

TEST(IOStreams, StringBuffersAreNoTerminalUntilSetSo) {
  ScopedVar columns("COLUMNS", std::nullopt);
  ScopedVar term("TERM", "xterm-256color");
  ScopedVar colorterm("COLORTERM", std::nullopt);
  StringIO io("yes\n");
  for (Stream s : {Stream::in, Stream::out, Stream::err}) EXPECT_FALSE(io.is_terminal(s));
  EXPECT_EQ(io.terminal_width(), 80);
  EXPECT_EQ(io.color_system(), ColorSystem::none);
  EXPECT_FALSE(io.can_prompt());
  std::string answer;
  std::getline(io.in(), answer);
  EXPECT_EQ(answer, "yes");
  io.out() << "data";
  io.err() << "status";
  EXPECT_EQ(io.out_text(), "data");
  EXPECT_EQ(io.err_text(), "status");

  io.set_terminal(Stream::out, true);
  EXPECT_EQ(io.color_system(), ColorSystem::eight_bit);  // detected once a terminal
  io.set_color_system(ColorSystem::truecolor);
  EXPECT_EQ(io.color_system(), ColorSystem::truecolor);
  EXPECT_EQ(io.color_system(Stream::err), ColorSystem::none);
  EXPECT_FALSE(io.can_prompt());  // input is still no terminal
  io.set_terminal(Stream::in, true);
  EXPECT_TRUE(io.can_prompt());
  io.set_never_prompt(true);
  EXPECT_FALSE(io.can_prompt());
  io.set_terminal_width(33);
  EXPECT_EQ(io.terminal_width(), 33);
}

TEST(IOStreams, ColourSwitchFromTheEnvironmentUnlessSet) {
  ScopedVar zid("ZID_NO_COLOR", std::nullopt);
  ScopedVar no("NO_COLOR", "");
  StringIO io;
  EXPECT_TRUE(io.no_color());
  io.set_no_color(false);
  EXPECT_FALSE(io.no_color());
}

TEST(IOStreams, ConsoleWritesThroughItsStreamsAndFacts) {
  auto io = std::make_shared<StringIO>();
  io->set_terminal(Stream::out, true);
  io->set_terminal_width(12);
  io->set_color_system(ColorSystem::standard);
  io->set_no_color(false);
  Console out(ConsoleOptions{.io = io});
  EXPECT_TRUE(out.is_terminal());
  EXPECT_EQ(out.width(), 12);
  EXPECT_EQ(out.color_system(), ColorSystem::standard);
  out.print("[bold]data[/]");
  Console err(ConsoleOptions{.to_stderr = true, .io = io});
  EXPECT_FALSE(err.is_terminal());  // standard error was left no terminal
  EXPECT_EQ(err.color_system(), ColorSystem::none);
  err.print("[bold]status[/]");
  EXPECT_EQ(io->out_text(), "\x1b[1mdata\x1b[0m\n");
  EXPECT_EQ(io->err_text(), "status\n");
}

TEST(IOStreams, ScopedReplacementOfTheProcessDefault) {
  auto system = process_io();
  auto io = std::make_shared<StringIO>();
  try {
    ScopedIO scoped(io);
    EXPECT_EQ(process_io(), io);
    Console(ConsoleOptions{.width = 20}).print("to the buffer");
    {
      ScopedIO inner(std::make_shared<StringIO>());
      EXPECT_NE(process_io(), io);
    }
    EXPECT_EQ(process_io(), io);
    throw std::runtime_error("test failed midway");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(process_io(), system);  // back, though the scope was left by an exception
  EXPECT_EQ(io->out_text(), "to the buffer\n");
  EXPECT_EQ(&system->out(), &std::cout);
  EXPECT_EQ(&system->err(), &std::cerr);
}

}  // namespace
}  // namespace console
