/*
 * Binds the flags of the verify subcommand to text fields and, once CLI11 has parsed the command
 * line, turns those fields into VerifyOptions.
 */
#include "driver/cli/verify_flags.hpp"

namespace loopwalk {

// The parser fills the fields of `text` later, during the parse, so `text` has to outlive it.
CLI::App* add_verify_command(CLI::App& app, VerifyText& text) {
  CLI::App* verify = app.add_subcommand(
      "verify", "Checks without timing every order from 1 to the capacity of the 500-capacity "
                "programs and a spread of orders up to 2000 for the character programs, on every "
                "core, and reports each mismatch.");
  add_selection_options(*verify, text.selection,
                        "explicit orders, comma-separated decimal integers, instead of the full spread");
  add_jobs_option(*verify, text.workers, "programs");
  return verify;
}

VerifyOptions verify_options_of(const VerifyText& text, const CLI::App& verify) {
  return VerifyOptions{selection_of(text.selection, verify), jobs_of(text.workers)};
}

} // namespace loopwalk
