// The console layer: rich terminal output for every console view.
//
// It knows nothing of the platform. The pieces, bottom up:
//   color.hpp, style.hpp  colours (16 standard and bright, the 256-colour
//                         names such as grey42, #rrggbb) and styles ("bold
//                         #004987", "dim", "white on red", "not bold");
//   cells.hpp             terminal cell widths (wide East Asian and emoji 2,
//                         marks and joiners 0, VS16 widens), cropping;
//   segment.hpp           a line of styled segments, the rendered form;
//   text.hpp, markup.hpp  text with styled spans, "[bold]x[/bold]" markup,
//                         wrapping, cropping with an ellipsis, justification;
//   renderable.hpp        the interface: render(options) -> lines and
//                         measure(options) -> {minimum, maximum};
//   panel.hpp, rule.hpp, group.hpp, table.hpp, box.hpp
//                         the renderables built on it, with border sets;
//   io.hpp                IOStreams: the output (data), error (status) and
//                         input streams with the terminal facts behind them;
//                         the process's own, a scoped replacement, string
//                         buffers for tests;
//   console.hpp           the console on an IOStreams: width, height,
//                         terminal test, colour system detection and
//                         down-sampling, NO_COLOR and ZID_NO_COLOR, capture
//                         for tests;
//   live.hpp, spinner.hpp a live region redrawn in place (only its changed
//                         lines) while output prints above it; spinners
//                         drawn at the time they are rendered at; a
//                         status line (spinner and message) during work;
//   syntax.hpp            code highlighted in the "monokai" and "github"
//                         themes, JSON highlighting for data views;
//   markdown.hpp          markdown documents in the console's look.
//
// Typical use:
//   console::Console out;
//   console::Table table;
//   table.add_column("Name");
//   table.add_row({"[bold]weather[/bold]"});
//   out.print(console::Panel(table, {.title = console::Text("Agents")}));
//
#pragma once

#include "console/box.hpp"
#include "console/cells.hpp"
#include "console/color.hpp"
#include "console/console.hpp"
#include "console/group.hpp"
#include "console/io.hpp"
#include "console/live.hpp"
#include "console/markdown.hpp"
#include "console/markup.hpp"
#include "console/panel.hpp"
#include "console/renderable.hpp"
#include "console/rule.hpp"
#include "console/segment.hpp"
#include "console/spinner.hpp"
#include "console/status.hpp"
#include "console/style.hpp"
#include "console/syntax.hpp"
#include "console/table.hpp"
#include "console/text.hpp"
