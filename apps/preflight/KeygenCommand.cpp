/*
 * Registers the keygen subcommand and runs it: a key pair is generated in memory, the private half
 * is written to a temporary file beside KEYFILE, and that file is then put under its final name in
 * one step. The public half is printed only once the private key is in place, so a failed run
 * never shows a public key whose private key was not kept. Failures leave their reason on err and
 * return kExitFailure.
 */
#include "KeygenCommand.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ScriptHost.h"
#include "platform/desktop/Ed25519Signer.h"

namespace preflight {
namespace fs = std::filesystem;

namespace {

// Writes content to a new file beside target, readable by its owner only, and
// makes it durable. False with errno set on failure (nothing left behind).
bool writePrivate(const fs::path& file, const std::string& content) {
  // O_EXCL refuses a name that exists already, so the 0600 mode is sure to apply: open() sets a
  // mode only on a file it creates.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  bool ok = done == content.size() && ::fsync(fd) == 0;
  // close() and unlink() may change errno, so the value left by a failed write or fsync is kept
  // for the caller's message.
  int saved = errno;
  // close() stands first in the condition so that the descriptor is released even when ok is
  // already false.
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlink(file.c_str());
    errno = saved;
  }
  return ok;
}

}  // namespace

void addKeygenCommand(CLI::App& app, KeygenOptions& o) {
  auto* c = app.add_subcommand("keygen",
                               "Make an Ed25519 key pair for signing releases (publish --sign-key): the "
                               "private key goes to KEYFILE, the public key for PUBLICKEYS is printed.");
  c->add_option("KEYFILE", o.keyFile, "Where to write the private key (PEM); only its owner can read it")
      ->required()
      ->type_name("KEYFILE");
  c->add_flag("--force", o.force, "Replace an existing KEYFILE (the key in it is lost)");
}

int keygenCommand(const KeygenOptions& o, std::ostream& out, std::ostream& err) {
  const std::string name = o.keyFile.string();
  Ed25519KeyPair pair;
  try {
    pair = Ed25519Signer::generate();
  } catch (const SigningError& e) {
    err << "preflight keygen: " << e.what() << "\n";
    return kExitFailure;
  }
  // The whole key lands under a temporary name first; link() then refuses to
  // replace an existing key, rename() replaces it with --force.
  fs::path temp = o.keyFile;
  // A name in the same folder keeps both names on one file system, which link() and rename() need;
  // the process id keeps two runs at once apart.
  temp += ".new-" + std::to_string(::getpid());
  if (!writePrivate(temp, pair.privateKeyPem)) {
    err << "preflight keygen: cannot write \"" << name << "\": " << std::strerror(errno) << "\n";
    return kExitFailure;
  }
  int placed = o.force ? ::rename(temp.c_str(), o.keyFile.c_str()) : ::link(temp.c_str(), o.keyFile.c_str());
  // Read before unlink(), which fails after a successful rename() because the temporary name is
  // gone, and would overwrite the reason.
  int saved = errno;
  ::unlink(temp.c_str());
  if (placed != 0) {
    if (saved == EEXIST) {
      err << "preflight keygen: \"" << name
          << "\" exists; releases signed with the key in it would no longer be trusted by a new key. "
             "Give another file, or --force to replace it\n";
    } else {
      err << "preflight keygen: cannot write \"" << name << "\": " << std::strerror(saved) << "\n";
    }
    return kExitFailure;
  }
  out << "Wrote the private key to " << name << " (readable by you only; keep it off the servers).\n"
      << "Public key, for the PUBLICKEYS setting of the builds that should trust it:\n"
      << "  " << pair.publicKeyHex << "\n"
      << "Sign a release with: preflight publish --sign-key " << name << " ...\n";
  return kExitNormal;
}

}  // namespace preflight
