// The flags that choose and run the programs, shared by the timed run, verify
// and counters: the programs, the orders, where the programs come from and
// the time limit of one run; and the number of processes run at once.
#pragma once

#include "driver/cli/command_options.hpp"

#include <CLI/CLI.hpp>

#include <string>
#include <string_view>

namespace loopwalk {

// The time limit of one run, in the seconds the flag takes.
std::string default_timeout_text();

// The flags' text as given, converted by selection_of once parsed.
struct SelectionText {
  std::string programs;
  std::string orders;
  std::string bin_dir; // empty: found from the driver's own folder
  std::string target;  // empty: the best installed level the CPU runs
  std::string timeout = default_timeout_text();
};

void add_selection_options(CLI::App& app, SelectionText& text, const std::string& orders_help);

Selection selection_of(const SelectionText& text, const CLI::App& app);

// Declares -j on `app`, taking its default from the processors the driver
// may run on; `what` names what runs at once.
void add_jobs_option(CLI::App& app, std::string& text, std::string_view what);

unsigned jobs_of(const std::string& text);

} // namespace loopwalk
