/*
 * Loads the plug-in module, resolves its four exports as function pointers, checks the interface
 * version it reports, and makes filters from its first class descriptor; it also picks the module
 * path when none is named. Load fails in a fixed order (file missing, module will not open, an
 * export absent, version mismatch), each time with a message that starts with the path.
 */
#include "host/runner/plugin_host.h"

#include <cstdlib>
#include <filesystem>

#include "frame/exports.h"
#include "platform/files.h"

namespace zarn::host {

std::unique_ptr<PluginHost> PluginHost::Load(const std::string& path, std::string& error) {
  std::error_code ec;
  // Checked first, so that a file that is not there is told apart from one that is there but will
  // not load.
  if (!std::filesystem::exists(platform::PathFromUtf8(path), ec)) {
    error = path + ": no plug-in module here (build it, or name one with --plugin PATH)";
    return nullptr;
  }
  std::string why;
  auto module = platform::Module::Open(path, why);
  if (!module) {
    error = path + ": cannot load the plug-in module (" + why + ")";
    return nullptr;
  }
  std::unique_ptr<PluginHost> host(new PluginHost);
  host->path_ = path;
  host->description_ = reinterpret_cast<LibDescriptionFn>(module->Symbol("LibDescription"));
  host->numberClasses_ = reinterpret_cast<LibNumberClassesFn>(module->Symbol("LibNumberClasses"));
  host->classDesc_ = reinterpret_cast<LibClassDescFn>(module->Symbol("LibClassDesc"));
  host->version_ = reinterpret_cast<LibVersionFn>(module->Symbol("LibVersion"));
  // Only the first absent export is named; the local module and the half-filled host are both
  // freed on return.
  const char* missing = !host->description_     ? "LibDescription"
                        : !host->numberClasses_ ? "LibNumberClasses"
                        : !host->classDesc_     ? "LibClassDesc"
                        : !host->version_       ? "LibVersion"
                                                : nullptr;
  if (missing) {
    error = path + ": not a plug-in module (no export " + missing + ")";
    return nullptr;
  }
  // From here the host owns the module, so the resolved function pointers stay valid for as long
  // as the host lives.
  host->module_ = std::move(module);
  const std::uint32_t version = host->Version();
  if (version != kInterfaceVersion) {
    error = path + ": plug-in interface version " + std::to_string(version) +
            "; this runner hosts version " + std::to_string(kInterfaceVersion) + " only";
    return nullptr;
  }
  return host;
}

FilterPtr PluginHost::CreateFilter(std::string& error) const {
  if (NumberClasses() < 1) {
    error = path_ + ": the module offers no classes";
    return nullptr;
  }
  // Only class 0 is used, however many classes NumberClasses reports.
  ClassDescriptor* descriptor = ClassDesc(0);
  if (!descriptor) {
    error = path_ + ": the module gives no class descriptor for class 0";
    return nullptr;
  }
  void* made = descriptor->Create(0);
  if (!made) {
    error = path_ + ": the class descriptor created no filter";
    return nullptr;
  }
  // The descriptor's result is taken to be an ImageFilter, and FilterPtr later deletes it through
  // FilterDeleter.
  return FilterPtr(static_cast<ImageFilter*>(made));
}

std::string DefaultPluginPath() {
  // A ZARN_PLUGIN that is set but empty counts as unset.
  if (const char* chosen = std::getenv("ZARN_PLUGIN"); chosen && *chosen) return chosen;
  const std::filesystem::path folder = platform::PathFromUtf8(platform::ExecutablePath()).parent_path();
  const std::filesystem::path beside = folder / "ZARN.FLT";
  // Installed, zarn is in PREFIX/bin and the module in PREFIX/lib/zarn.
  const std::filesystem::path installed = folder.parent_path() / "lib" / "zarn" / "ZARN.FLT";
  std::error_code ec;
  // The installed location wins only when nothing is beside the executable; when neither exists,
  // the path beside it is returned, so Load reports that path as missing.
  if (!std::filesystem::exists(beside, ec) && std::filesystem::exists(installed, ec))
    return platform::Utf8FromPath(installed);
  return platform::Utf8FromPath(beside);
}

}  // namespace zarn::host
