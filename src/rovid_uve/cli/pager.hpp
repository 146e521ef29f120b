// Long console tables shown in the system pager: the decision whether a
// table is long enough, its rendering with colour escapes, and a run of
// `less` (else `more`) on a private temporary file that is removed after.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.hpp"
#include "console/renderable.hpp"

namespace rovid_uve::cli {

// Whether a table of `row_count` rows is to be paged (the paging mode word,
// then the size rule: rows + 5 at least half the terminal's height).
bool should_page_output(int row_count, bool is_tty);

// The renderable as the shared output console would print it on a terminal,
// escapes included.
std::string render_ansi(const console::Renderable& renderable);

// Shows the text in the system pager; false when none may or could run.
bool page_with_system_pager(const std::string& ansi_text);

namespace pager_detail {
// Mode word instead of the configured one (tests); nothing restores it.
void set_mode_override(std::optional<std::string> mode);
bool should_use_pager();
// The words of a PAGER that names less, and the less on the search path.
std::pair<std::optional<std::vector<std::string>>, std::optional<std::string>> resolve_pager_command();
// Sets LESS when absent. LESSSECURE is left as it is.
void prepare_pager_env(bool clear_on_exit = true);
std::string pager_header();
// Writes header and text to a new owner-only temporary file, runs the
// runner on its path and removes the file; true when the runner returned.
bool run_pager_with_temp_file(const std::function<void(const std::string&)>& runner, const std::string& ansi_text);
void run_less_pager(const std::optional<std::vector<std::string>>& pager_cmd, const std::optional<std::string>& less_path,
                    const std::string& tmp_path);
void run_more_pager(const std::string& tmp_path);
}  // namespace pager_detail

}  // namespace rovid_uve::cli
