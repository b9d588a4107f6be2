/*
 * Runs the command-line subcommands that work on a loaded filter module or on the registered
 * operations, and hands main an exit code for each. info prints the module's exports and its first
 * class's filter. configure, about and configure-font open dialogs and save what they return.
 * apply reads an image, checks the operation's arguments, the scene and the part, runs the
 * operation over every layer and writes the result. Every failure prints one "zarn: " line to
 * stderr and returns kExitUsage for a bad command line, kExitAborted for a cancel or interrupt, or
 * kExitFailed for anything else.
 */
#include "host/cli/commands.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "canvas/canvas.h"
#include "host/io/codec.h"
#include "host/io/image_io.h"
#include "host/runner/frame.h"
#include "host/runner/interrupt.h"
#include "host/runner/message_window.h"
#include "host/ops/registry.h"
#include "host/runner/progress.h"
#include "host/runner/run.h"
#include "host/runner/scene_file.h"
#include "host/cli/suggest.h"
#include "platform/files.h"
#include "platform/module.h"
#include "resources/zarn_resources.h"
#include "util/messages.h"

namespace zarn::host {
namespace {

constexpr int kAboutDialogId = ZARN_ABOUT_DIALOG;
constexpr int kControlDialogId = ZARN_CONTROL_DIALOG;

// Pads the key to 12 columns so that the values line up, for example "version      110".
void Line(const char* key, const std::string& value) { std::printf("%-12s %s\n", key, value.c_str()); }

std::string HexWord(std::uint32_t v) {
  char text[16];
  // "0x" and eight digits take 10 characters plus the terminator, which fits in 16; for example,
  // 3584 prints as 0x00000E00.
  std::snprintf(text, sizeof(text), "0x%08X", v);
  return text;
}

std::string HexBytes(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  char b[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Only the first byte has no leading space, and " %02X" needs at most 4 bytes with the
    // terminator; for example, {0x01, 0xAB} gives "01 AB".
    std::snprintf(b, sizeof(b), i ? " %02X" : "%02X", bytes[i]);
    text += b;
  }
  return text;
}

// The module's text exports may return null, and printf must not get a null string.
const char* Or(const char* text, const char* fallback) { return text ? text : fallback; }

}  // namespace

int InfoCommand(const PluginHost& host) {
  Line("module", host.Path());
  Line("host", "zarn " ZARN_VERSION);
  Line("description", Or(host.Description(), "(none)"));
  Line("version", std::to_string(host.Version()));
  const int classes = host.NumberClasses();
  Line("classes", std::to_string(classes));
  // At most 64 classes are listed, however many the module claims; a zero or negative count lists
  // none.
  for (int i = 0; i < classes && i < 64; ++i) {
    ClassDescriptor* descriptor = host.ClassDesc(i);
    std::printf("class %d\n", i);
    if (!descriptor) {
      std::printf("  (no descriptor)\n");
      continue;
    }
    const ClassId id = descriptor->ClassID();
    char family[32];
    std::snprintf(family, sizeof(family), "%u (0x%X)", descriptor->FamilyCode(), descriptor->FamilyCode());
    Line("  name", Or(descriptor->ClassName(), "(none)"));
    Line("  family", family);
    Line("  class id", HexWord(id.a) + " " + HexWord(id.b));
    Line("  category", Or(descriptor->Category(), "(none)"));
    // Only class 0 goes on to create a filter and print its details; the other classes show their
    // descriptor alone.
    if (i != 0) continue;
    std::string error;
    FilterPtr filter = host.CreateFilter(error);
    if (!filter) {
      std::fprintf(stderr, "zarn: %s\n", error.c_str());
      // A failed creation ends the command with kExitFailed, after the lines printed so far.
      return kExitFailed;
    }
    Line("  filter", Or(filter->FilterName(), "(none)"));
    Line("  author", Or(filter->AuthorText(), "(none)"));
    Line("  copyright", Or(filter->CopyrightText(), "(none)"));
    Line("  ident", HexWord(filter->FilterIdent()));
    Line("  flags", std::to_string(filter->FilterFlags()));
    const std::uint32_t size = filter->EvaluateConfigure();
    std::vector<std::uint8_t> block(size);
    // The block bytes are shown only for sizes from 1 to 65536 when the save answers 1; otherwise
    // only the size is shown.
    if (size > 0 && size <= 65536 && filter->SaveConfigure(block.data()) == 1)
      Line("  config", std::to_string(size) + " bytes: " + HexBytes(block));
    else
      Line("  config", std::to_string(size) + " bytes");
    if (platform::HasModuleResources()) {
      std::string dialogs;
      if (host.HasDialog(kAboutDialogId)) dialogs += "about " + std::to_string(kAboutDialogId);
      if (host.HasDialog(kControlDialogId))
        dialogs += (dialogs.empty() ? "" : ", ") + std::string("control ") + std::to_string(kControlDialogId);
      Line("  dialogs", dialogs.empty() ? "none" : dialogs);
    } else {
      Line("  dialogs", "none in the native build (use ./zarn --win32)");
    }
  }
  return kExitOk;
}

// An answer of 1 from the control dialog saves the block, 0 is a cancel, kDialogFailed means this
// build has no dialogs, and any other value fails.
int ConfigureCommand(const PluginHost& host, const std::string& configPath) {
  std::string error;
  FilterPtr filter = host.CreateFilter(error);
  if (!filter) {
    std::fprintf(stderr, "zarn: %s\n", error.c_str());
    return kExitFailed;
  }
  // With an error_code, exists returns false instead of throwing, so an unreadable path counts as
  // absent and the dialog opens on the filter's defaults.
  std::error_code ec;
  // The dialog opens on the saved choice when there is one.
  if (!configPath.empty() && std::filesystem::exists(platform::PathFromUtf8(configPath), ec) &&
      !LoadConfigurationFile(*filter, configPath, error)) {
    std::fprintf(stderr, "zarn: %s\n", error.c_str());
    return kExitFailed;
  }
  const int answer = filter->ShowControl(nullptr);
  if (answer == static_cast<int>(platform::kDialogFailed)) {
    std::fprintf(stderr,
                 "zarn: this build of the filter has no dialogs; use the Windows runner "
                 "(./zarn configure forwards there)\n");
    return kExitFailed;
  }
  if (answer == 0) {
    std::fprintf(stderr, "zarn: cancelled; %s\n",
                 configPath.empty() ? "nothing written" : (configPath + " left as it was").c_str());
    // On a cancel nothing is written and the existing file stays as it was.
    return kExitAborted;
  }
  if (answer != 1) {
    std::fprintf(stderr, "zarn: the control dialog answered %d\n", answer);
    return kExitFailed;
  }
  const std::uint32_t size = filter->EvaluateConfigure();
  std::vector<std::uint8_t> block(size);
  // A zero size, or a save that does not answer 1, is an error even though the dialog was
  // accepted.
  if (size == 0 || filter->SaveConfigure(block.data()) != 1) {
    std::fprintf(stderr, "zarn: %s: the filter saves no configuration\n", host.Path().c_str());
    return kExitFailed;
  }
  if (configPath.empty()) {
    // With no path, the block goes to stdout as hex, so it can be piped; messages go to stderr.
    std::printf("%s\n", HexBytes(block).c_str());
    return kExitOk;
  }
  if (!WriteFileAtomically(configPath, block, error)) {
    std::fprintf(stderr, "zarn: %s: %s\n", configPath.c_str(), error.c_str());
    return kExitFailed;
  }
  std::fprintf(stderr, "zarn: wrote %s (%s)\n", configPath.c_str(), HexBytes(block).c_str());
  return kExitOk;
}

// Starts from the canvas's default font, or from a saved record when the file exists, then writes
// the chosen LOGFONTA back as raw bytes.
int ConfigureFontCommand(const std::string& fontPath) {
  if (!platform::HasCommonDialogs()) {
    std::fprintf(stderr,
                 "zarn: this build has no font dialog; use the Windows runner, or give "
                 "text a face name: zarn apply text font=NAME height=N\n");
    return kExitFailed;
  }
  // The toolkit's default font, unless a saved one is there to start from.
  auto sample = std::make_unique<Bitmap>(MemoryStorage::Create(1, 1, 0));
  // The 1x1 bitmap exists only so that a Canvas can be built and its default font read.
  LOGFONTA font = Canvas(nullptr, nullptr, sample.get()).font;
  std::error_code ec;
  const std::filesystem::path fontFile = platform::PathFromUtf8(fontPath);
  if (std::filesystem::exists(fontFile, ec)) {
    std::FILE* file = platform::OpenUtf8(fontPath, "rb");
    // The size is checked before reading, so a file of the wrong length is refused without being
    // read.
    const bool read = file && std::filesystem::file_size(fontFile, ec) == sizeof(font) &&
                      std::fread(&font, sizeof(font), 1, file) == 1;
    if (file) std::fclose(file);
    // A file that exists but cannot be used is an error, not a fresh start; only a missing file
    // starts from the default.
    if (!read) {
      std::fprintf(stderr, "zarn: %s: not a saved font record (60 bytes)\n", fontPath.c_str());
      return kExitFailed;
    }
  }
  // Any answer other than 1 is treated as a cancel.
  if (ChooseFontDialog(nullptr, &font) != 1) {
    std::fprintf(stderr, "zarn: cancelled; %s left as it was\n", fontPath.c_str());
    return kExitAborted;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&font);
  std::string error;
  if (!WriteFileAtomically(fontPath, std::vector<std::uint8_t>(bytes, bytes + sizeof(font)), error)) {
    std::fprintf(stderr, "zarn: %s: %s\n", fontPath.c_str(), error.c_str());
    return kExitFailed;
  }
  std::fprintf(stderr, "zarn: wrote %s (%s, height %d)\n", fontPath.c_str(), font.lfFaceName,
               static_cast<int>(font.lfHeight));
  return kExitOk;
}

int AboutCommand(const PluginHost& host) {
  std::string error;
  FilterPtr filter = host.CreateFilter(error);
  if (!filter) {
    std::fprintf(stderr, "zarn: %s\n", error.c_str());
    return kExitFailed;
  }
  // Only kDialogFailed is an error here; any other answer from the about box counts as success.
  if (filter->ShowAbout(nullptr) == platform::kDialogFailed) {
    std::fprintf(stderr,
                 "zarn: this build of the filter has no dialogs; use the Windows runner "
                 "(./zarn about forwards there)\n");
    return kExitFailed;
  }
  return kExitOk;
}

namespace {

void ListOperation(const ops::Operation& op) {
  std::printf("%-22s %s\n", op.name.c_str(), op.summary.c_str());
  for (const ops::Param& p : op.params) {
    const std::string range = p.RangeText();
    // An optional parameter's default is what its absence means.
    const std::string shown = p.optional ? "(" + p.defaultValue + ")" : p.defaultValue;
    std::printf("    %s=%s  %s%s\n", p.name.c_str(), shown.c_str(), p.help.c_str(),
                range.empty() ? "" : (" (" + range + ")").c_str());
  }
}

}  // namespace

int ApplyListCommand(const std::string& filter) {
  int shown = 0;
  for (const ops::Operation& op : ops::Operations().All()) {
    // An empty filter lists everything; otherwise the operation shows when the text is a substring
    // of its name or equals its family exactly.
    if (!filter.empty() && op.name.find(filter) == std::string::npos && op.family != filter) continue;
    ListOperation(op);
    ++shown;
  }
  if (shown == 0) {
    std::fprintf(stderr, "zarn: no operation's name or family matches \"%s\"\n", filter.c_str());
    // A filter that matches nothing is a usage error, not an empty listing.
    return kExitUsage;
  }
  return kExitOk;
}

int ApplyHelpCommand(const ops::Operation& op) {
  std::printf("%s: %s\n", op.name.c_str(), op.summary.c_str());
  std::printf("usage: zarn apply %s%s [key=value...] IN OUT\n", op.name.c_str(),
              op.needsScene ? " --scene FILE" : "");
  std::printf("family: %s\n", op.family.c_str());
  if (op.params.empty()) std::printf("parameters: none\n");
  else std::printf("parameters:\n");
  for (const ops::Param& p : op.params) {
    std::string line = std::string(ops::KindName(p.kind)) + ", " +
                       (p.optional ? "when not given: " : "default ") + p.defaultValue;
    const std::string range = p.RangeText();
    if (!range.empty()) line += "; " + range;
    std::printf("  %s: %s\n      %s\n", p.name.c_str(), line.c_str(), p.help.c_str());
  }
  return kExitOk;
}

const ops::Operation* FindOperation(const std::string& name) {
  // On a miss, the message suggests names from the full list through DidYouMean, and nullptr tells
  // the caller to return kExitUsage.
  if (const ops::Operation* op = ops::Operations().Find(name)) return op;
  std::vector<std::string> names;
  for (const ops::Operation& op : ops::Operations().All()) names.push_back(op.name);
  std::fprintf(stderr, "zarn: unknown operation '%s' (see zarn apply --list)%s\n", io::Printable(name).c_str(),
               DidYouMean(name, names).c_str());
  return nullptr;
}

int ApplyCommand(const std::vector<std::string>& words, bool progressOn, const std::string& scenePath,
                 long long frame, const io::ReadLimits& limits, const std::string& part) {
  // The minimum is OP, IN and OUT; everything between OP and the last two words is parsed as
  // key=value.
  if (words.size() < 3) {
    std::fprintf(stderr, "zarn: apply needs OP [key=value...] IN OUT (see zarn apply --list)\n");
    return kExitUsage;
  }
  const ops::Operation* op = FindOperation(words[0]);
  if (!op) return kExitUsage;
  const std::string& in = words[words.size() - 2];
  const std::string& out = words[words.size() - 1];
  ops::Args args;
  std::string error;
  if (!ops::ParseArgs(*op, std::vector<std::string>(words.begin() + 1, words.end() - 2), args, error)) {
    std::fprintf(stderr, "zarn: %s\n", error.c_str());
    return kExitUsage;
  }
  // Checked before any file is read, so a missing --scene is reported as a usage error at once.
  if (op->needsScene && scenePath.empty()) {
    std::fprintf(stderr, "zarn: %s needs --scene FILE (a camera and named nodes, see the README)\n",
                 op->name.c_str());
    return kExitUsage;
  }
  std::unique_ptr<SceneFile> scene;
  // A scene is read whenever a path is given, even when the operation does not need one.
  if (!scenePath.empty() && !(scene = SceneFile::Read(scenePath, error))) {
    std::fprintf(stderr, "zarn: %s\n", error.c_str());
    return kExitFailed;
  }
  io::FileType outType;
  // The output type comes from OUT's name and is checked before IN is read, so a bad extension
  // fails quickly.
  if (!io::TypeFromName(out, outType)) {
    std::fprintf(stderr, "zarn: %s: %s\n", out.c_str(), io::UnknownTypeMessage().c_str());
    return kExitUsage;
  }
  // Declared first, so the image lets go of them before they go.
  std::vector<std::unique_ptr<RenderInfo>> rendered;
  io::Image image;
  if (!io::Read(in, image, error, limits)) {
    std::fprintf(stderr, "zarn: %s: %s\n", in.c_str(), error.c_str());
    return kExitFailed;
  }
  if (!part.empty()) {
    const std::vector<std::string> names = PartNames(image);
    // The part must name one of the file's parts exactly; the message lists them all, with an
    // empty name shown as "(unnamed)".
    if (std::find(names.begin(), names.end(), part) == names.end()) {
      std::string there;
      // Appended piece by piece: MinGW's restrict check takes a string sum
      // here for an overlapping copy.
      for (const std::string& name : names) {
        if (!there.empty()) there.append(", ");
        if (name.empty()) {
          there.append("(unnamed)");
        } else {
          there.append("'");
          there.append(io::Printable(name));
          there.append("'");
        }
      }
      std::fprintf(stderr, "zarn: %s: --part '%s': no such part; the parts are %s\n", in.c_str(), part.c_str(),
                   there.c_str());
      return kExitUsage;
    }
  }
  // Uses the frame chosen on the command line; the RenderInfo objects it makes are kept in
  // rendered.
  if (scene && !AttachScene(image, *scene, frame, rendered, error)) {
    std::fprintf(stderr, "zarn: %s: %s\n", in.c_str(), error.c_str());
    return kExitFailed;
  }
  const std::string notHeld = NotHeldMessage(in, out, image);
  // Only a warning: the run goes on and the output is still written.
  if (!notHeld.empty()) std::fprintf(stderr, "%s\n", notHeld.c_str());
  std::unique_ptr<Progress> progress;
  MessageWindow window;
  window.onProgress = [&](long long row, long long last) {
    // Progress starts on the first report, sized last + 1 rows; reports are ignored when progress
    // is off or when last is outside 1 to 1 << 20, which keeps the int cast in range. For example,
    // last = 1079 gives 1080 rows.
    if (!progressOn || last <= 0 || last > 1 << 20) return;
    if (!progress) progress = std::make_unique<Progress>(stderr, true, static_cast<int>(last + 1), "rows");
    progress->Set(static_cast<int>(row + 1));
  };
  ops::Context context;
  context.window = window.Handle();
  if (scene) context.scene = &scene->Nodes();
  // Every part (and level) of the file gets the operation; what only moves
  // pixels moves everything the file holds with them.
  ops::Status status = ops::Status::Done;
  // Coordinates are the file's: each layer's bitmap starts at its origin.
  const RenderBitmap render = [&](Bitmap& bitmap, const io::Image& layer, std::string& why) {
    // A layer with origin (100, 50) gets its coordinate arguments shifted by (-100, -50) before
    // the operation sees them.
    const ops::Args here = args.Moved(*op, -layer.origin[0], -layer.origin[1]);
    // Kept in the outer status so that, after RenderLayers returns, an Aborted from any layer can
    // be told apart from an ordinary failure.
    status = ops::Apply(*op, bitmap, here, context, why);
    return status == ops::Status::Done;
  };
  PixelMoves moves;
  // Operations whose output is Moves pass true, so RenderLayers collects the pixel moves in moves.
  const bool done = RenderLayers(render, image, op->output == ops::Output::Moves, moves, part, error);
  if (progress) progress->Finish();
  // Checked before done, so an interrupted run is reported as interrupted even when it also made
  // RenderLayers fail.
  if (status == ops::Status::Aborted || Interrupted()) {
    FreshLineAfterInterrupt(stderr, progressOn);
    std::fprintf(stderr, "zarn: interrupted; %s not written\n", out.c_str());
    return kExitAborted;
  }
  if (!done) {
    std::fprintf(stderr, "zarn: %s\n", error.c_str());
    return kExitFailed;
  }
  if (!WriteImage(out, image, error)) {
    // Cleared after any failed write, whether or not it was caused by an interrupt.
    RemoveTemporaries();
    // Ctrl-C while writing says the same as Ctrl-C before it.
    if (Interrupted()) {
      FreshLineAfterInterrupt(stderr, progressOn);
      std::fprintf(stderr, "zarn: interrupted; %s not written\n", out.c_str());
      return kExitAborted;
    }
    std::fprintf(stderr, "zarn: %s: %s\n", out.c_str(), error.c_str());
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace zarn::host
