// Starting one program as a child process, feeding its standard input,
// capturing its output and reading the kernel's accounting of its resources.
//
// Each program runs in a process group of its own, under a small launcher
// (loopwalk-launch) that starts it, blocks in wait4 for it and reports its
// wall time, CPU times and peak resident set: figures of the program alone,
// neither the driver's memory nor any polling in them. A run ends when the
// program ends; whatever it left running in its group is ended with it.
#pragma once

#include "driver/process/child.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

namespace loopwalk {

// Runs the program to its end, its timeout or a termination signal (see
// termination.hpp). Safe to call from several threads at once.
ProcessResult run_process(const std::filesystem::path& program, const ProcessOptions& options = {});

// The launcher every program is started through: beside the running
// executable, in the installed programs folder, else where this build put it.
const std::filesystem::path& launcher_path();

// The executable of that name in a folder of PATH, as a shell would find it.
std::optional<std::filesystem::path> find_in_path(std::string_view name);

} // namespace loopwalk
