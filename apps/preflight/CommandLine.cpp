/*
 * Turns the arguments into one command's options and runs that command. Each add function
 * registers a subcommand with CLI11 and ties its options to a struct in runCommandLine, which
 * parsing then fills in. Help and version requests come out of the parser as exceptions, as do bad
 * arguments, and are sorted by type and exit code. Problems with arguments go through
 * badArguments, so they share one layout and one exit code. A new command needs an add call, an
 * entry in kUsage and a branch in the dispatch at the end.
 */
#include "CommandLine.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <map>

#ifndef PREFLIGHT_VERSION
// Used when the build defines no version; --version then prints "preflight 0.0.0".
#define PREFLIGHT_VERSION "0.0.0"
#endif

#include "DemoCommand.h"
#include "KeygenCommand.h"
#include "PublishCommand.h"
#include "RunCommand.h"
#include "ServeCommand.h"
#include "VerifyCommand.h"
#include "platform/ScriptHost.h"

namespace preflight {

namespace {

// The footer of the top-level help and of the run and demo help. It is plain text, so a change to
// an exit code has to be repeated here.
constexpr const char* kExitCodes =
    "Exit codes:\n"
    "  0  the game ended the process normally (or help was shown)\n"
    "  1  any other failure\n"
    "  2  bad arguments, a bad settings file or an unreadable CA source\n"
    "  3  a dialog ended the process (\"Quit\", \"Confirm\", \"Download\", \"Update\")\n"
    "  4  a dialog came up with no terminal and no --answer left to give\n"
    "  5  the game did not start in a run without a window\n"
    "  6  --strict: a file was given up or the game did not start\n"
    "  130  SIGINT, or the window was closed\n"
    "  143  SIGTERM";

// One line per command, the form a message about a bad argument ends with.
const std::map<std::string, std::string> kUsage = {
    {"preflight", "preflight run|publish|verify|serve|demo|keygen [OPTIONS]"},
    {"run",
     "preflight run --package DIR --writable DIR [--settings FILE] "
     "[--platform windows|linux|mac|android|iphone|ipad] [--network wifi|mobile|offline] [--answer LABEL]... "
     "[--frame WxH] [--screenshot FILE [--screenshot-at SECONDS]] [--frames DIR [--frame-every SECONDS]] "
     "[--window] [--verbose] "
     "[--ca-file FILE]... [--strict]"},
    {"publish",
     "preflight publish [--release FILE] --out DIR [--from DIR] [--appversion A] [--resversion V] [--mirror "
     "URL]... "
     "[--locale L] [--host-dir NAME] [--bundle-id ID] [--announce A [--forced-upgrade] [--upgrade-url URL]] "
     "[--exclude PATTERN]... [--include PATTERN]... [--sign-key FILE] [--verify-files] [--force] [--dry-run] "
     "[--json]"},
    {"keygen", "preflight keygen KEYFILE [--force]"},
    {"serve", "preflight serve DIR [--port P] [--bind ADDR]"},
    {"verify",
     "preflight verify DIR|URL [--release FILE] [--appversion A] [--bundle-id ID] [--host-dir NAME] "
     "[--locale L] "
     "[--resversion V] [--announce A] [--mirrors] [--device DIR] [--public-key HEX]... [--jobs N] [--json]"},
    {"demo", "preflight demo [--files N] [--writable DIR] [--fresh] [--verbose]"},
};

// Registers `run`. CLI11 keeps references to the fields of o and writes them during the parse, so
// o must outlive that parse. Rules that the option checks here don't express are left to
// validateRunOptions, which runs afterwards.
void addRun(CLI::App& app, RunOptions& o) {
  auto* c = app.add_subcommand("run",
                               "Run a whole launch of an app package on this desktop, headless: "
                               "loading screen on the terminal, area list, version check, downloads, game.");
  c->add_option("--package", o.package,
                "The app package folder; its files are under DIR/res/ (config/config.txt, "
                "md5.txt, code archives, loading artwork)")
      ->required()
      ->type_name("DIR");
  c->add_option("--writable", o.writable,
                "The writable directory; the download root and the stored keys go here "
                "(created when missing)")
      ->required()
      ->type_name("DIR");
  c->add_option("--settings", o.settingsFile,
                "A JSON object of setting name -> value that replaces the build's "
                "defaults (HOSTS, LOCALETYPE, ...)")
      ->type_name("FILE");
  // The membership check makes an unknown name a parse error before anything is launched.
  // capture_default_str copies the field's present value into the help text, so the struct's
  // initial value is the one place where the default is set.
  c->add_option("--platform", o.platform, "The target platform the engine reports")
      ->check(CLI::IsMember(kPlatforms))
      ->capture_default_str()
      ->type_name("NAME");
  c->add_option("--network", o.network,
                "The connection the device reports: wifi, mobile (asks before "
                "downloading) or offline")
      ->check(CLI::IsMember(kNetworks))
      ->capture_default_str()
      ->type_name("KIND");
  c->add_option("--answer", o.answers,
                "A dialog button to press, by label in any case; repeat for later dialogs "
                "(unattended runs)")
      ->type_name("LABEL");
  c->add_option("--frame", o.frame, "The window's frame size in pixels")
      ->capture_default_str()
      ->type_name("WxH");
  auto* screenshot =
      c->add_option("--screenshot", o.screenshot,
                    "Write a picture of the loading scene to this PNG file as the downloads end (or as the "
                    "run ends, if sooner); the opening video playing over it is left out. Its folder must "
                    "exist and be writable")
          ->type_name("FILE");
  // needs makes this option without --screenshot a parse error, instead of a time that would have
  // no picture to apply to.
  c->add_option("--screenshot-at", o.screenshotAt,
                "Take the --screenshot picture this many seconds after the start of the run instead")
      ->needs(screenshot)
      ->type_name("SECONDS");
  auto* frames = c->add_option("--frames", o.frames,
                               "Write a numbered PNG picture of the screen (loading scene, dialogs, video) "
                               "every --frame-every seconds into this folder (created when missing)")
                     ->type_name("DIR");
  // The default interval is shown in the help, but giving an interval is accepted only together
  // with --frames.
  c->add_option("--frame-every", o.frameEvery, "Seconds between the pictures of --frames")
      ->capture_default_str()
      ->needs(frames)
      ->type_name("SECONDS");
  c->add_flag("--window", o.window,
              "Show the loading screen in a window (without a display the run goes on headless and says "
              "why); clicks are taps, closing it ends the run");
  c->add_flag("--verbose", o.verbose, "Keep the log that the build settings otherwise silence");
  c->add_option("--ca-file", o.caFiles,
                "A PEM file of certificate authorities to trust beside the system's, such as a studio's own "
                "CA; repeat for more (CURL_CA_BUNDLE, SSL_CERT_FILE and SSL_CERT_DIR add to it too)")
      ->type_name("FILE");
  c->add_flag("--strict", o.strict,
              "For smoke tests: a run that gave up any file (the mirror answered 400 or more) or whose game "
              "did not start exits with code 6");
  c->footer(kExitCodes);
}

void addServe(CLI::App& app, ServeOptions& o) {
  auto* c = app.add_subcommand("serve",
                               "Serve a folder over HTTP for trying a release locally, one log line per "
                               "request (method, path, status, bytes).");
  // A name without dashes makes a positional argument, so the folder is given as `preflight serve
  // DIR`. The folder must already exist when the arguments are parsed. The empty description keeps
  // the validator's own text out of the help, which then shows just the type name.
  c->add_option("DIR", o.root, "The folder to serve, usually publish's --out")
      ->required()
      ->check(CLI::ExistingDirectory.description(""))
      ->type_name("DIR");
  // Both ends are included, so 0 and 65535 pass while 65536 is refused as a bad argument.
  c->add_option("--port", o.port, "The port, 0 to 65535; 0 picks a free one")
      ->check(CLI::Range(0, 65535).description(""))
      ->capture_default_str()
      ->type_name("P");
  c->add_option("--bind", o.bind, "The address to listen on")->capture_default_str()->type_name("ADDR");
}

void addDemo(CLI::App& app, DemoOptions& o) {
  auto* c = app.add_subcommand("demo",
                               "Publish the sample release, serve it on loopback (the first area-list host "
                               "down, the first mirror without the manifest) and run the sample app against "
                               "it.");
  // The bounds are inclusive: 0 publishes the sample release without extra files, and 10001 is a
  // parse error.
  c->add_option("--files", o.files,
                "Extra generated text files (0 to 10000) to publish beside the sample release")
      ->check(CLI::Range(0, 10000).description(""))
      ->capture_default_str()
      ->type_name("N");
  // No default is captured here because an empty path is what makes demoCommand choose its own
  // folder.
  c->add_option("--writable", o.writable,
                "The writable directory (default: demo/writable in the build folder, "
                "kept between runs)")
      ->type_name("DIR");
  c->add_flag("--fresh", o.fresh, "Empty the writable directory first, as on a new install");
  c->add_flag("--verbose", o.verbose,
              "List every request the servers answered (otherwise a table per server), and keep the "
              "launch's log as `run --verbose` does");
  // demoCommand returns the launch's own exit code, so the codes listed for `run` apply here as
  // well.
  c->footer(kExitCodes);
}

// Prints the message, the usage line and a hint at --help, then returns the exit code for the
// caller to pass on. The root app has no parent, which is how its name and usage are told from a
// subcommand's: a problem in `run` starts with "preflight run: ", one at the top level with
// "preflight: ".
int badArguments(const CLI::App& command, const std::string& message, std::ostream& err) {
  std::string name = command.get_parent() ? "preflight " + command.get_name() : "preflight";
  // at throws for a name that has no entry, so every registered subcommand needs a line in kUsage.
  err << name << ": " << message << "\n"
      << "Usage: " << kUsage.at(command.get_parent() ? command.get_name() : "preflight") << "\n"
      << "Run `" << name << " --help` for every option.\n";
  return kExitBadArguments;
}

}  // namespace

// Registers the commands, parses, then dispatches. The option structs are locals declared before
// the parse and live until the command returns, as the parser writes into them by reference.
int runCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{
      "Preflight: the launcher and resource updater of a landscape 2D game, with the tools to publish, "
      "serve and try its releases.",
      "preflight"};
  // Exactly one subcommand has to be given; this is what lets the dispatch below take the front of
  // the parsed list without testing it for empty.
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("preflight ") + PREFLIGHT_VERSION);
  app.footer(kExitCodes);
  RunOptions run;
  PublishFlags pub;
  ServeOptions serve;
  DemoOptions demo;
  VerifyFlags verify;
  KeygenOptions keygen;
  addRun(app, run);
  addPublishCommand(app, pub);
  addVerifyCommand(app, verify);
  addServe(app, serve);
  addDemo(app, demo);
  addKeygenCommand(app, keygen);

  // Catches a mistyped command before the parser does, so the message can name it. A first
  // argument that starts with "-" is left to the parser, since it may be --help or --version. No
  // arguments at all also go to the parser, which reports the missing subcommand.
  if (argc > 1 && argv[1][0] != '-' && !kUsage.count(argv[1]))
    return badArguments(app, "unknown command \"" + std::string(argv[1]) + "\"", err);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForVersion& e) {
    // CallForVersion derives from ParseError, so its handler has to stand first. Its text is the
    // version string set above.
    out << e.what() << "\n";
    return kExitNormal;
  } catch (const CLI::ParseError& e) {
    // A request for help also arrives as a ParseError, but with exit code 0. app.help() passes the
    // request on to the subcommand when one was parsed, so `preflight run --help` shows the
    // options of `run`.
    if (e.get_exit_code() == 0) {
      out << app.help();
      return kExitNormal;
    }
    // An error after a subcommand was recognised is reported with that command's usage: `preflight
    // serve` without a folder shows the serve line. Without a subcommand the top-level usage is
    // shown.
    const CLI::App* command = &app;
    if (!app.get_subcommands().empty()) command = app.get_subcommands().back();
    return badArguments(*command, e.what(), err);
  }

  // The list is a temporary, but the App it points to belongs to app, so the reference stays
  // valid.
  const CLI::App& command = *app.get_subcommands().front();
  if (command.get_name() == "run") {
    // Checked before the launch starts, so a bad combination of options is reported like a parse
    // error, with the usage of `run`.
    if (auto problem = validateRunOptions(run)) return badArguments(command, *problem, err);
    return runLaunch(run);
  }
  // The callback binds badArguments to this command and err, so publishCommand can reject a value
  // in the same form as the parser does.
  if (command.get_name() == "publish")
    return publishCommand(pub, out, err, [&](const std::string& m) { return badArguments(command, m, err); });
  // The fourth argument is true only when err is std::cerr itself and standard error is a
  // terminal; another stream gives false even when the program runs in a terminal.
  if (command.get_name() == "verify")
    return verifyCommand(verify, out, err, isatty(STDERR_FILENO) && &err == &std::cerr,
                         [&](const std::string& m) { return badArguments(command, m, err); });
  if (command.get_name() == "keygen") return keygenCommand(keygen, out, err);
  if (command.get_name() == "serve") return serveCommand(serve, out, err);
  // With one subcommand required and the others handled above, only `demo` is left.
  return demoCommand(demo, out, err);
}

}  // namespace preflight
