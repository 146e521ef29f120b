// The console, text and panel factories behind the agent console messages, and
// the check that decides RICH_AVAILABLE.
//
// Internal to the SDK: its other modules and the tests include this header;
// users of the SDK reach these steps through display.hpp.
#pragma once

#include "rovid_uve/utils/display.hpp"

namespace rovid_uve {

bool _check_rich_available();

// Factories: each fails with RuntimeError while RICH_AVAILABLE is false.
std::shared_ptr<console::Console> _create_console();
console::Text _create_text(std::string text, console::Style style = {});
console::Panel _create_panel(console::Content content, console::PanelOptions options = {});

}  // namespace rovid_uve
