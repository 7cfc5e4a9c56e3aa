#pragma once
// `preflight keygen`: makes an Ed25519 key pair for signing releases. The
// private key goes to a file only its owner can read; the public key is
// printed in the form the PUBLICKEYS setting takes. Main thread.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <ostream>

namespace preflight {

struct KeygenOptions {
  std::filesystem::path keyFile;
  bool force = false;  // replace an existing key file
};

void addKeygenCommand(CLI::App& app, KeygenOptions& options);

// 0 when the key was written; kExitFailure when the file exists (without
// --force) or cannot be written, with the reason on err.
int keygenCommand(const KeygenOptions& options, std::ostream& out, std::ostream& err);

}  // namespace preflight
