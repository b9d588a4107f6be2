// zarn: a command-line host for ZARN.FLT and its image toolkit.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>

#include "host/cli/commands.h"
#include "host/cli/suggest.h"
#include "host/runner/interrupt.h"
#include "host/runner/run.h"
#include "host/runner/sequence.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/win.h"

namespace {

using namespace zarn::host;

// An empty path means the default search. On failure this prints the loader's message and answers
// null, which every caller turns into kExitFailed.
std::unique_ptr<PluginHost> LoadPlugin(const std::string& path) {
  std::string error;
  auto host = PluginHost::Load(path.empty() ? DefaultPluginPath() : path, error);
  if (!host) std::fprintf(stderr, "zarn: %s\n", error.c_str());
  return host;
}

// --max-pixels: a whole number of pixels, 1 or more. False with the message.
bool ParseMaxPixels(const CLI::App& command, const std::string& text, zarn::io::ReadLimits& limits) {
  // When the option was not given, limits keeps its default maxPixels.
  if (command.count("--max-pixels") == 0) return true;
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  bool digits = true;
  bool overflow = false;
  for (char c : text) {
    if (c < '0' || c > '9') {
      digits = false;
      break;
    }
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // value * 10 + digit fits exactly when value <= (max - digit) / 10. After an overflow, value
    // stops growing but scanning continues, so a later non-digit is still caught. For example,
    // "18446744073709551616" overflows on its last digit.
    if (value > (kMost - digit) / 10) overflow = true;
    else value = value * 10 + digit;
  }
  // Malformed is reported before too large, so "99999999999999999999x" is called not a whole
  // number. Empty text, "0" and "000" all end with value 0 and no overflow, and are refused.
  if (!digits || (value == 0 && !overflow)) {
    std::fprintf(stderr, "zarn: --max-pixels '%s': expected a whole number of pixels, 1 or more\n",
                 text.c_str());
    return false;
  }
  if (overflow) {
    std::fprintf(stderr, "zarn: --max-pixels '%s': too large (at most %llu)\n", text.c_str(),
                 static_cast<unsigned long long>(kMost));
    return false;
  }
  limits.maxPixels = value;
  return true;
}

// --jobs: 1 to kMostJobs frames at once, or "auto". False with the message.
bool ParseJobs(const std::string& text, int& jobs) {
  if (text == "auto") {
    jobs = kJobsAuto;
    return true;
  }
  // At most three digits keeps std::stoi from throwing. "0007" is refused for its length, and
  // empty text becomes 0 and is refused by the range check.
  const bool digits = !text.empty() && text.size() <= 3 && text.find_first_not_of("0123456789") == std::string::npos;
  const int value = digits ? std::stoi(text) : 0;
  if (value < 1 || value > kMostJobs) {
    std::fprintf(stderr, "zarn: --jobs '%s': expected a number of parallel frames (1 to %d) or \"auto\"\n",
                 zarn::io::Printable(text).c_str(), kMostJobs);
    return false;
  }
  jobs = value;
  return true;
}

// Empty text means the option was not given, and out stays as it was, unset by default. Any word
// other than on or off answers false.
bool ParseFlag(const std::string& text, std::optional<bool>& out) {
  if (text.empty()) return true;
  if (text == "on") out = true;
  else if (text == "off") out = false;
  else return false;
  return true;
}

// Anything but "camera-z" means distance; IsMember on --depth already limits the words to these
// two.
zarn::io::DepthConvention DepthConvention(const std::string& word) {
  return word == "camera-z" ? zarn::io::DepthConvention::CameraZ : zarn::io::DepthConvention::Distance;
}

bool IsHelpWord(const std::string& word) { return word == "--help" || word == "-h"; }

// The options an app takes, as typed: "--frames", "-h".
std::vector<std::string> OptionNames(const CLI::App& app) {
  // Long names get "--" and short names "-", so the list can be compared with words as typed.
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    for (const std::string& name : option->get_snames()) names.push_back("-" + name);
  }
  return names;
}

// The words of the command line that name options of neither the command
// nor zarn itself, with the nearest known one; CLI11 would say only that
// they were not expected. False, having said so, at the first such word.
bool CheckOptionWords(const CLI::App& app, const CLI::App& command, const std::vector<std::string>& words,
                      std::size_t commandIndex) {
  // The command's own names come first, then zarn's, as candidates for the nearest-name
  // suggestion.
  std::vector<std::string> known = OptionNames(command);
  for (const std::string& name : OptionNames(app)) known.push_back(name);
  for (std::size_t i = commandIndex + 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    // Everything after "--" is positional, so nothing beyond it is checked.
    if (word == "--") return true;
    // "-5" and a lone "-" are not taken as options, so negative numbers and "-" pass through as
    // values.
    const bool looksLikeOption =
        word.size() > 1 && word[0] == '-' && (word[1] == '-' || std::isalpha(static_cast<unsigned char>(word[1])));
    if (!looksLikeOption) continue;
    // "--jobs=4" is looked up as "--jobs".
    const std::string name = word.substr(0, word.find('='));
    const CLI::Option* option = command.get_option_no_throw(name);
    if (!option) option = app.get_option_no_throw(name);
    if (!option) {
      std::fprintf(stderr, "zarn: unknown option '%s' for %s%s\n", zarn::io::Printable(name).c_str(),
                   command.get_name().c_str(), DidYouMean(name, known).c_str());
      return false;
    }
    // Its value is the next word unless given with '=' (it may begin with '-').
    if (option->get_type_size() != 0 && name.size() == word.size()) ++i;
  }
  return true;
}

// The first word from `from` on that is neither an option of `app` nor the
// value of one (the command word, or apply's OP); words.size() when none is.
std::size_t FirstPositional(const CLI::App& app, const std::vector<std::string>& words, std::size_t from) {
  // An empty word counts as positional. An unknown option word is passed over by itself, without a
  // value.
  for (std::size_t i = from; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word.empty() || word[0] != '-') return i;
    const CLI::Option* option = app.get_option_no_throw(word);
    if (option && option->get_type_size() != 0) ++i;
  }
  return words.size();
}

void PointToHelp(const std::string& command) {
  if (command.empty()) std::fprintf(stderr, "Run 'zarn --help' for the commands.\n");
  else std::fprintf(stderr, "Run 'zarn %s --help' for its options.\n", command.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // Every word in UTF-8 from here on, paths included; on Windows the narrow
  // argv has lost whatever the ANSI code page cannot hold.
  const std::vector<std::string> words = platform::CommandLineUtf8(argc, argv);
  platform::UseUtf8Console();
  CLI::App app{"zarn: runs the Zarn image filter (ZARN.FLT) and its toolkit over images"};
  app.name("zarn");
  app.set_version_flag("--version", "zarn " ZARN_VERSION);
  // This footer is the top-level help's; each subcommand gets a shorter one below.
  app.footer(
      "Exit codes: 0 done; 1 some frame or file failed (an input missing, a file unreadable or\n"
      "unwritable, an argument only the operation can judge refused); 2 usage (an unknown option, a\n"
      "malformed or out-of-range value); 130 interrupted. 'zarn help COMMAND' is 'zarn COMMAND --help'.");
  // Options are the words that begin with '-': /data/in.exr is a path on
  // every platform, never a Windows-style /option (the subcommands take
  // this setting from the app as they are made).
  app.allow_windows_style_options(false);
  // Exactly one command must be given; CLI11 refuses none or two.
  app.require_subcommand(1);
  // The app's own options, such as --plugin, are still accepted when they come after the command
  // word.
  app.fallthrough();
  std::string pluginPath;
  app.add_option("--plugin", pluginPath, "plug-in module to load (default: $ZARN_PLUGIN, else ZARN.FLT beside zarn, else ../lib/zarn/ZARN.FLT)");

  CLI::App* info = app.add_subcommand("info", "print what the host reads from the plug-in");

  RunOptions run;
  std::string horizontal, vertical, frames;
  CLI::App* runCmd = app.add_subcommand("run", "mirror frames: files, folders or patterns like shot.%04d.exr, shot.####.exr or shot.@@@@.exr");
  runCmd->add_option("IN", run.in, "input file, folder or pattern")->required();
  runCmd->add_option("OUT", run.out, "output file, folder or pattern")->required();
  runCmd->add_option("--horizontal", horizontal, "mirror left-right: on or off")
      ->check(CLI::IsMember({"on", "off"}));
  runCmd->add_option("--vertical", vertical, "mirror top-bottom: on or off")
      ->check(CLI::IsMember({"on", "off"}));
  runCmd->add_option("--config", run.config, "saved 12-byte configuration (from zarn configure)");
  runCmd->add_option("--frames", frames,
                     "frames to process: 1001-1100, 1001,1005,1010-1020 or 1001-1100x2 (every 2nd); "
                     "every frame named must exist");
  // Parsed by ParseJobs only in Dispatch; CLI11 sees it as any string.
  std::string runJobs = "auto";
  runCmd
      ->add_option("--jobs", runJobs,
                   "frames processed at once: 1 to 256, or auto (the default): one per processor this "
                   "process may run on (its CPU affinity, as taskset and Slurm set it, and its cgroup's CPU "
                   "quota), and no more than fit in the memory it may take (its cgroup's memory limit, else "
                   "the memory available), a frame counted as the first input's pixels times 45 bytes "
                   "(PNG) or 90 (OpenEXR)")
      ->option_text("N|auto");
  runCmd->add_flag("--resume", run.resume, "skip frames whose output is complete (a PNG whole to IEND with every CRC right, an OpenEXR with every chunk of its offset table in the file); incomplete ones are redone and named");
  runCmd->add_option("--report", run.report,
                     "append one JSON object per frame to FILE as it finishes (input, output, frame, status "
                     "done/skipped/failed/interrupted, seconds, peak_memory_bytes, error), then a summary "
                     "object; each a whole line")
      ->option_text("FILE");
  runCmd->add_option("--scene", run.scene, "scene file (JSON): camera and nodes the frames were rendered with");
  const std::string maxPixelsHelp =
      "refuse, before reading it, a frame whose header claims more than N pixels "
      "(default " +
      std::to_string(zarn::io::kDefaultMaxPixels) + ", 16384 x 8192)";
  std::string runMaxPixels;
  runCmd->add_option("--max-pixels", runMaxPixels, maxPixelsHelp)->option_text("N");
  const std::string depthHelp =
      "what an OpenEXR's Z holds: distance (positive in front, as renderers write it; the default) "
      "or camera-z (camera-space z, negative in front)";
  std::string runDepth = "distance";
  runCmd->add_option("--depth", runDepth, depthHelp)->check(CLI::IsMember({"distance", "camera-z"}));

  std::string configurePath;
  CLI::App* configure = app.add_subcommand("configure", "choose the mirror axes in the filter's dialog");
  configure->add_option("--config", configurePath, "file to write the configuration to");
  std::string fontPath;
  configure->add_option("--font", fontPath,
                        "choose a font in the font dialog and save it to this file, for "
                        "apply text font=FILE (Windows runner)");

  CLI::App* about = app.add_subcommand("about", "show the filter's About box");

  std::vector<std::string> applyWords;
  bool applyList = false;
  CLI::App* apply = app.add_subcommand("apply", "run one toolkit operation: OP [key=value...] IN OUT");
  apply->add_flag("--list", applyList,
                  "list the operations and their parameters; --list WORD only those whose name holds "
                  "WORD or whose family it is (zarn apply OP --help: one operation)");
  apply->add_option("WORDS", applyWords, "OP [key=value...] IN OUT");
  std::string applyScene;
  long long applyFrame = 0;
  apply->add_option("--scene", applyScene, "scene file (JSON): camera and nodes the image was rendered with");
  apply->add_option("--frame", applyFrame, "the image's frame number in the scene (default 0)");
  std::string applyMaxPixels;
  apply->add_option("--max-pixels", applyMaxPixels, maxPixelsHelp)->option_text("N");
  std::string applyDepth = "distance";
  apply->add_option("--depth", applyDepth, depthHelp)->check(CLI::IsMember({"distance", "camera-z"}));
  std::string applyPart;
  apply->add_option("--part", applyPart, "only this part of a multi-part OpenEXR (default: every part)")
      ->option_text("NAME");

  std::string galleryOut;
  CLI::App* gallery = app.add_subcommand("gallery", "one labelled tile per toolkit operation");
  gallery->add_option("OUT", galleryOut, "PNG file to write")->required();

  std::string demoDir = "zarn-demo";
  CLI::App* demo = app.add_subcommand("demo", "make a sample sequence, mirror it, write a contact sheet");
  demo->add_option("OUTDIR", demoDir, "folder for the results (default ./zarn-demo)");

  // An empty filter lists every subcommand added above.
  for (CLI::App* command : app.get_subcommands({})) {
    // Every command's help states the one table of exit codes.
    command->footer("Exit codes: 0 done, 1 some frame or file failed, 2 usage error, 130 interrupted.");
  }

  // `zarn help` and `zarn help COMMAND` are --help by another name.
  std::vector<std::string> line = words;
  // A first word is needed because scanning starts at index 1 and CLI11's parse skips the first
  // word.
  if (line.empty()) line.push_back("zarn");
  // Skips --plugin and its value, so "zarn --plugin X help run" still finds "help".
  std::size_t commandIndex = FirstPositional(app, line, 1);
  // "zarn help run" becomes "zarn run --help", and "zarn help" becomes "zarn --help", which leaves
  // no command word.
  if (commandIndex < line.size() && line[commandIndex] == "help") {
    line.erase(line.begin() + static_cast<std::ptrdiff_t>(commandIndex));
    line.push_back("--help");
    commandIndex = FirstPositional(app, line, 1);
  }
  std::string commandName;
  if (commandIndex < line.size()) {
    const std::string& word = line[commandIndex];
    CLI::App* command = nullptr;
    std::vector<std::string> names;
    for (CLI::App* sub : app.get_subcommands({})) {
      names.push_back(sub->get_name());
      if (sub->get_name() == word) command = sub;
    }
    if (!command) {
      std::fprintf(stderr, "zarn: unknown command \"%s\"%s\n", zarn::io::Printable(word).c_str(),
                   DidYouMean(word, names).c_str());
      PointToHelp("");
      return kExitUsage;
    }
    commandName = word;
    // Only words from the command on count, so "--help" as the value of an earlier zarn option is
    // still seen; any such word skips the option check.
    const bool helpAsked = std::any_of(line.begin() + static_cast<std::ptrdiff_t>(commandIndex), line.end(),
                                       IsHelpWord);
    // "zarn apply OP --help" describes that one operation instead of CLI11's apply help. Without
    // an OP, CLI11's help for apply is shown.
    if (command == apply && helpAsked) {
      const std::size_t opIndex = FirstPositional(*apply, line, commandIndex + 1);
      if (opIndex < line.size()) {
        // FindOperation has already printed the unknown name and any near match.
        const zarn::ops::Operation* op = FindOperation(line[opIndex]);
        if (!op) {
          PointToHelp(commandName);
          return kExitUsage;
        }
        return ApplyHelpCommand(*op);
      }
    }
    // Unknown options are caught here, with a suggestion, before CLI11 parses.
    if (!helpAsked && !CheckOptionWords(app, *command, line, commandIndex)) {
      PointToHelp(commandName);
      return kExitUsage;
    }
  }

  try {
    std::vector<const char*> pointers;
    for (const std::string& word : line) pointers.push_back(word.c_str());
    // Parses the rewritten line, so a "help" word is never seen by CLI11.
    app.parse(static_cast<int>(pointers.size()), pointers.data());
  } catch (const CLI::CallForHelp& e) {
    // app.exit prints the help or version and answers its exit code.
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "zarn: %s\n", e.what());
    PointToHelp(commandName);
    return kExitUsage;
  }
  // The command asked for; its answer is the exit code.
  const auto Dispatch = [&]() -> int {
    // Set up only after a successful parse, so help, version and usage errors never install the
    // handler.
    InstallInterruptHandler();
    platform::KeepFrameBuffersMapped();
    const bool tty = platform::IsTerminal(stderr);

    // A subcommand converts to true only when it was the one parsed.
    if (*info) {
      auto host = LoadPlugin(pluginPath);
      return host ? InfoCommand(*host) : kExitFailed;
    }
    if (*runCmd) {
      if (!ParseFlag(horizontal, run.horizontal) || !ParseFlag(vertical, run.vertical)) return kExitUsage;
      if (!ParseMaxPixels(*runCmd, runMaxPixels, run.limits)) return kExitUsage;
      if (!ParseJobs(runJobs, run.jobs)) return kExitUsage;
      run.limits.depth = DepthConvention(runDepth);
      // Without --frames, run.frames keeps its default.
      if (!frames.empty()) {
        FrameList list;
        if (!ParseFrameList(frames, list)) {
          std::fprintf(stderr,
                       "zarn: --frames '%s': expected ranges A-B (A <= B) or frames A, separated by commas, "
                       "each with an optional step xN\n",
                       frames.c_str());
          return kExitUsage;
        }
        run.frames = list;
      }
      // Progress is shown only when stderr is a terminal, and the same test drives apply and demo.
      run.progress = tty;
      auto host = LoadPlugin(pluginPath);
      return host ? Run(*host, run) : kExitFailed;
    }
    // --font goes to the font dialog and loads no plug-in; --config is then ignored.
    if (*configure && !fontPath.empty()) return ConfigureFontCommand(fontPath);
    if (*configure) {
      auto host = LoadPlugin(pluginPath);
      return host ? ConfigureCommand(*host, configurePath) : kExitFailed;
    }
    if (*about) {
      auto host = LoadPlugin(pluginPath);
      return host ? AboutCommand(*host) : kExitFailed;
    }
    if (*apply) {
      // Only the first word is used as the filter; any others are ignored.
      if (applyList) return ApplyListCommand(applyWords.empty() ? "" : applyWords.front());
      zarn::io::ReadLimits limits;
      if (!ParseMaxPixels(*apply, applyMaxPixels, limits)) return kExitUsage;
      limits.depth = DepthConvention(applyDepth);
      return ApplyCommand(applyWords, tty, applyScene, applyFrame, limits, applyPart);
    }
    if (*gallery) return GalleryCommand(galleryOut);
    if (*demo) {
      auto host = LoadPlugin(pluginPath);
      return host ? DemoCommand(*host, demoDir, tty) : kExitFailed;
    }
    // Not reached after a successful parse, because one command is required.
    return kExitUsage;
  };

  const int code = Dispatch();
  // Every usage code gets the pointer to help, including codes answered by the commands
  // themselves.
  if (code == kExitUsage) PointToHelp(commandName);
  return code;
}
