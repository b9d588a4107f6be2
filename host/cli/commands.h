// The runner's commands; each answers the process exit code.
#pragma once
#include <string>
#include <vector>

#include "host/io/image_io.h"
#include "host/ops/registry.h"
#include "host/runner/plugin_host.h"

namespace zarn::host {

int InfoCommand(const PluginHost& host);
int ConfigureCommand(const PluginHost& host, const std::string& configPath);
int AboutCommand(const PluginHost& host);
// The font dialog, starting from the record saved in fontPath or the
// toolkit's default font; OK saves the 60-byte record there for
// `zarn apply text font=FILE`, Cancel writes nothing.
int ConfigureFontCommand(const std::string& fontPath);
// words: OP [key=value...] IN OUT. With a scene file the picture is frame
// `frame` of that scene, rendered by its camera. IN is refused when it
// claims more than limits allow. Every part of a multi-part file gets the
// operation, or only the part named `part`.
int ApplyCommand(const std::vector<std::string>& words, bool progress, const std::string& scenePath = "",
                 long long frame = 0, const io::ReadLimits& limits = {}, const std::string& part = "");
// The operations whose name holds `filter` or whose family it is (all of
// them when it is empty), with their parameters.
int ApplyListCommand(const std::string& filter = "");
// One operation's summary and parameters: kind, default, accepted values.
int ApplyHelpCommand(const ops::Operation& op);
// The operation of that name, or null after saying so (with the nearest
// name when one is near).
const ops::Operation* FindOperation(const std::string& name);
int GalleryCommand(const std::string& out);
int DemoCommand(const PluginHost& host, const std::string& outDir, bool progress);

// The picture the gallery and the demo start from, drawn with the toolkit.
bool DrawSample(Bitmap& bitmap, int frame, int frames);

}  // namespace zarn::host
