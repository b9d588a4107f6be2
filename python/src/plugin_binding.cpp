// zarn.Plugin and zarn.Filter: ZARN.FLT loaded through its exports as the
// runner loads it, and its filter rendering images in place.
#include <pybind11/stl.h>

#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <vector>

#include "host/runner/frame.h"
#include "host/runner/plugin_host.h"
#include "host/runner/run.h"
#include "py_image.h"

namespace zarn::python {
namespace {

// Python's _Plugin; held by shared_ptr so each Filter made from it can share ownership of the
// loaded host.
struct PyPlugin {
  std::unique_ptr<host::PluginHost> host;
};
using PluginPtr = std::shared_ptr<PyPlugin>;

// A filter keeps its module loaded; one render at a time per filter.
struct PyFilter {
  // Declared before filter: members are destroyed in reverse order, so the filter object is
  // released before this member can drop the last hold on the host that made it.
  PluginPtr plugin;
  host::FilterPtr filter;
  // Render takes this before the image's own lock, always in that order.
  std::mutex lock;
};
using FilterPtr = std::shared_ptr<PyFilter>;

// The path is checked with stat first, so a missing or unreachable file raises OSError built from
// errno and the path; Python picks the subclass from errno, e.g. ENOENT gives FileNotFoundError.
// Only a file that exists reaches the host's loader, whose refusals become zarn.Error.
PluginPtr LoadPlugin(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) RaiseOsError(errno, path);
  auto plugin = std::make_shared<PyPlugin>();
  std::string error;
  plugin->host = host::PluginHost::Load(path, error);
  if (!plugin->host) RaiseError(error);
  return plugin;
}

// Asks the filter how many bytes its configuration takes and refuses 0 or anything above 1 << 20
// (1,048,576 bytes). It then has the filter fill a zeroed block of that size; any answer but 1
// from SaveConfigure counts as no configuration.
std::vector<std::uint8_t> Save(PyFilter& f) {
  const std::uint32_t size = f.filter->EvaluateConfigure();
  if (size == 0 || size > (1u << 20)) RaiseError(f.plugin->host->Path() + ": the filter saves no configuration");
  std::vector<std::uint8_t> block(size, 0);
  if (f.filter->SaveConfigure(block.data()) != 1)
    RaiseError(f.plugin->host->Path() + ": the filter saves no configuration");
  return block;
}

// The bytes must match the filter's own size exactly: 10 bytes for a 12-byte configuration raises
// ValueError 'a configuration is 12 bytes, not 10' before the filter sees them. Only an answer of
// 1 from LoadConfigure is accepted.
void Load(PyFilter& f, const std::string& bytes) {
  const std::uint32_t size = f.filter->EvaluateConfigure();
  if (bytes.size() != size)
    throw py::value_error("config: a configuration is " + std::to_string(size) + " bytes, not " +
                          std::to_string(bytes.size()));
  std::vector<std::uint8_t> block(bytes.begin(), bytes.end());
  if (f.filter->LoadConfigure(block.data()) != 1)
    RaiseError(f.plugin->host->Path() + ": the filter refuses this configuration");
}

// Builds in a fixed order: the filter's default configuration, then config loaded over it, then
// the flags applied to a block saved from that result.
FilterPtr Create(const PluginPtr& plugin, std::optional<bool> horizontal, std::optional<bool> vertical,
                 const py::object& config) {
  auto f = std::make_shared<PyFilter>();
  f->plugin = plugin;
  std::string error;
  f->filter = plugin->host->CreateFilter(error);
  if (!f->filter) RaiseError(error);
  if (!config.is_none()) Load(*f, config.cast<std::string>());
  // This tests presence, not value: horizontal=False still counts as given and goes through
  // ApplyFlags; only both None skips it.
  if (horizontal || vertical) {
    std::vector<std::uint8_t> block = Save(*f);
    if (!host::ApplyFlags(*plugin->host, *f->filter, block, horizontal, vertical, error)) RaiseError(error);
  }
  return f;
}

// Renders every part and level of the image in place; answers what the
// render slot answered (1 done). What only moves pixels moves everything
// the file holds with them, as in the runner.
int Render(PyFilter& f, const ImagePtr& image) {
  if (!image) throw py::type_error("render: expected a zarn.Image");
  int answer = 1;
  std::string error;
  bool done;
  {
    // The GIL is let go before waiting on either mutex, so a thread that holds them and needs the
    // GIL to finish is not left waiting on this one.
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> holdFilter(f.lock);
    std::lock_guard<std::mutex> holdImage(image->lock);
    ImageFilterInfo info;
    host::PixelMoves moves;
    done = host::RenderFrame(*f.filter, image->image, &info, nullptr, moves, error, &answer);
  }
  // Any answer but 1 goes back to Python as that number, not as an exception, even when the frame
  // was not done; only answer 1 together with a failure raises.
  if (answer != 1) return answer;
  if (!done) RaiseFailure(error);
  return answer;
}

// A sequence through the plug-in, as `zarn run` runs it; the exit code and
// each frame's record, in the order the frames finished.
py::tuple RunSequence(const PluginPtr& plugin, const std::string& in, const std::string& out,
                      const py::object& frames, const py::object& jobs, bool resume,
                      std::optional<bool> horizontal, std::optional<bool> vertical, const std::string& config,
                      const std::string& scene, const py::object& maxPixels, const std::string& depth) {
  host::RunOptions options;
  options.in = in;
  options.out = out;
  options.config = config;
  options.scene = scene;
  options.horizontal = horizontal;
  options.vertical = vertical;
  options.resume = resume;
  options.quiet = true;
  if (!frames.is_none()) {
    host::FrameList list;
    // frames is passed through str(), so 1001 and '1001-1100x2' are both read as frame-list text.
    const std::string text = py::str(frames).cast<std::string>();
    if (!host::ParseFrameList(text, list))
      throw py::value_error("frames: '" + io::Printable(text) +
                            "' is not a frame list (1001-1100, 1001,1005,1010-1020 or 1001-1100x2)");
    options.frames = list;
  }
  if (!jobs.is_none()) {
    // None leaves options.jobs unset; a number must lie in 1..kMostJobs, so 0 is refused.
    const long long n = jobs.cast<long long>();
    if (n < 1 || n > host::kMostJobs)
      throw py::value_error("jobs: expected a number of parallel frames (1 to " + std::to_string(host::kMostJobs) +
                            ") or None for as many as this process may run");
    options.jobs = static_cast<int>(n);
  }
  if (!maxPixels.is_none()) {
    const long long n = maxPixels.cast<long long>();
    if (n < 1) throw py::value_error("max_pixels: expected a positive number of pixels");
    options.limits.maxPixels = static_cast<std::uint64_t>(n);
  }
  // 'distance' leaves options.limits.depth as RunOptions sets it; any word other than 'camera-z'
  // or 'distance' is refused.
  if (depth == "camera-z") options.limits.depth = io::DepthConvention::CameraZ;
  else if (depth != "distance") throw py::value_error("depth: expected 'distance' or 'camera-z'");
  // onFrame may be called from several frames at once when jobs run in parallel, so pushes are
  // serialised; records keep the order in which frames finished.
  std::mutex recordsMutex;
  std::vector<host::FrameRecord> records;
  options.onFrame = [&](const host::FrameRecord& r) {
    std::lock_guard<std::mutex> hold(recordsMutex);
    records.push_back(r);
  };
  int code;
  {
    py::gil_scoped_release release;
    // The whole run goes without the GIL; onFrame touches only C++ records, which become Python
    // dicts after the GIL is back.
    code = host::Run(*plugin->host, options);
  }
  py::list results;
  for (const host::FrameRecord& r : records) {
    py::dict d;
    d["input"] = r.input;
    d["output"] = r.output;
    d["frame"] = r.frame;
    d["status"] = r.status;
    d["seconds"] = r.seconds;
    d["error"] = r.error;
    results.append(d);
  }
  return py::make_tuple(code, results);
}

}  // namespace

void BindPlugin(py::module_& m) {
  // No constructor is bound: a Filter is made only by the plug-in's create.
  py::class_<PyFilter, FilterPtr>(m, "Filter", "A filter object made by Plugin.create().")
      .def("save_config", [](PyFilter& f) { auto b = Save(f); return py::bytes(reinterpret_cast<const char*>(b.data()), b.size()); },
           "the configuration block the host would store (12 bytes)")
      .def("load_config", [](PyFilter& f, py::bytes config) { Load(f, config.cast<std::string>()); },
           py::arg("config"))
      .def("render", &Render, py::arg("image"),
           "Renders the image in place (every part and level); answers what the filter's render answered, 1 when done.");
  py::class_<PyPlugin, PluginPtr>(m, "_Plugin")
      .def(py::init(&LoadPlugin), py::arg("path"))
      .def_property_readonly("path", [](PyPlugin& p) { return p.host->Path(); })
      .def_property_readonly("description",
                             [](PyPlugin& p) { return io::Printable(p.host->Description() ? p.host->Description() : ""); })
      .def_property_readonly("version", [](PyPlugin& p) { return p.host->Version(); })
      .def_property_readonly("classes",
                             [](PyPlugin& p) {
                               py::list classes;
                               // Reads at most 256 classes whatever NumberClasses reports and
                               // skips null descriptors; a null name or category becomes an empty
                               // string, and text goes through io::Printable.
                               for (int i = 0; i < p.host->NumberClasses() && i < 256; ++i) {
                                 ClassDescriptor* d = p.host->ClassDesc(i);
                                 if (!d) continue;
                                 py::dict c;
                                 c["name"] = io::Printable(d->ClassName() ? d->ClassName() : "");
                                 c["family"] = d->FamilyCode();
                                 const ClassId id = d->ClassID();
                                 c["class_id"] = py::make_tuple(id.a, id.b);
                                 c["category"] = io::Printable(d->Category() ? d->Category() : "");
                                 classes.append(c);
                               }
                               return classes;
                             })
      .def("create", &Create, py::arg("horizontal") = py::none(), py::arg("vertical") = py::none(),
           py::arg("config") = py::none(),
           "A new filter: the default configuration, then config (bytes), then the flags given.")
      .def("_run", &RunSequence, py::arg("inputs"), py::arg("outputs"), py::arg("frames"), py::arg("jobs"),
           py::arg("resume"), py::arg("horizontal"), py::arg("vertical"), py::arg("config"), py::arg("scene"),
           py::arg("max_pixels"), py::arg("depth"));
}

}  // namespace zarn::python
