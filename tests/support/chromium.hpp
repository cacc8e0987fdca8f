// Chromium, headless, on a page of a test's scratch folder, its profile
// kept in that folder: the browser the report is checked in.
#pragma once

#include "driver/base/files.hpp"
#include "driver/process/process.hpp"

#include "support/scratch_folder.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

inline constexpr std::string_view no_chromium = "chromium is not installed (tools/install-deps --checks installs it)";

// Chromium on the page with the options given (--screenshot=..., --dump-dom,
// then the page's file:// URL), logging every console message, an uncaught
// error among them, on standard error; none where it is not installed.
inline std::optional<loopwalk::ProcessResult> headless_chromium(const ScratchFolder& scratch,
                                                                std::vector<std::string> options) {
  const std::optional<std::filesystem::path> chromium = loopwalk::find_in_path("chromium");
  if (!chromium) {
    return std::nullopt;
  }
  loopwalk::ProcessOptions run;
  run.arguments = {"--headless", "--disable-gpu", "--no-sandbox", "--no-first-run",
                   "--user-data-dir=" + (scratch.path() / "profile").string(), "--enable-logging=stderr", "--v=0"};
  run.arguments.insert(run.arguments.end(), options.begin(), options.end());
  run.timeout = std::chrono::minutes(2);
  run.capture_limit = 1U << 22U;
  return loopwalk::run_process(*chromium, run);
}

} // namespace testing_support
