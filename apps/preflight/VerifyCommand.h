#pragma once
// `preflight verify`: checks a published folder or a live base address (and
// optionally a device) against the release, prints a progress line while it
// works, then the problems, or with --json one JSON document. Main thread.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "Verifier.h"

namespace preflight {

struct VerifyFlags {
  std::filesystem::path release;  // empty: none
  VerifyOptions given;
  bool json = false;
  CLI::App* command = nullptr;
};

void addVerifyCommand(CLI::App& app, VerifyFlags& flags);

// 0 when everything checks out, kExitFailure when anything is missing or wrong;
// bad options go to badArguments.
int verifyCommand(const VerifyFlags& flags, std::ostream& out, std::ostream& err, bool progressOnTerminal,
                  const std::function<int(const std::string&)>& badArguments);

}  // namespace preflight
