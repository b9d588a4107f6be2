// The operation catalogue as data, and one entry point that runs any
// operation on a copy of an image: the package builds a Python function
// per operation from the catalogue, so a new operation appears by being
// registered.
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "canvas/canvas.h"
#include "host/ops/registry.h"
#include "host/runner/frame.h"
#include "host/runner/scene_file.h"
#include "py_image.h"

namespace zarn::python {
namespace {

const char* KindWord(ops::Kind kind) {
  switch (kind) {
    case ops::Kind::Float: return "float";
    case ops::Kind::Int: return "int";
    case ops::Kind::Color: return "color";
    case ops::Kind::Text: return "text";
    case ops::Kind::IntList: return "int-list";
  }
  return "";
}

const char* OutputWord(ops::Output output) {
  switch (output) {
    case ops::Output::Drawing: return "drawing";
    case ops::Output::Picture: return "picture";
    case ops::Output::Moves: return "moves";
  }
  return "";
}

py::list Catalogue() {
  py::list table;
  for (const ops::Operation& op : ops::Operations().All()) {
    py::list params;
    for (const ops::Param& p : op.params) {
      py::dict d;
      d["name"] = p.name;
      d["kind"] = KindWord(p.kind);
      d["kind_text"] = ops::KindName(p.kind);
      d["default"] = p.optional ? py::object(py::none()) : py::object(py::str(p.defaultValue));
      d["meaning_when_absent"] = p.optional ? py::object(py::str(p.defaultValue)) : py::object(py::none());
      d["help"] = p.help;
      d["range"] = p.RangeText();
      d["min"] = p.min;
      d["max"] = p.max;
      d["choices"] = p.choices;
      std::vector<std::string> lists;
      for (const ops::NamedList& l : p.lists) lists.push_back(l.name);
      d["lists"] = lists;
      params.append(d);
    }
    py::dict row;
    row["name"] = op.name;
    row["family"] = op.family;
    row["summary"] = op.summary;
    row["params"] = params;
    row["gallery"] = op.galleryArgs;
    row["output"] = OutputWord(op.output);
    row["needs_scene"] = op.needsScene;
    table.append(row);
  }
  return table;
}

// What one call shares with the toolkit's messages: the progress callback,
// whether to stop, and the Python exception that stopped it.
struct Call {
  py::object progress;  // null or None when no callback was given
  bool HasProgress() const { return progress && !progress.is_none(); }
  bool onMainThread = false;
  std::atomic<bool> stop{false};
  std::unique_ptr<py::error_already_set> raised;  // touched with the GIL held
  std::chrono::steady_clock::time_point lastSignalCheck{};
};

// The toolkit sends its messages from the thread that runs the operation,
// so each thread's call is found without a lock.
thread_local Call* currentCall = nullptr;
std::thread::id mainThread;

// Python code run from a toolkit row: a callback that raises, or Ctrl-C
// seen by the main thread, stops the operation at the next row.
void WithPython(Call& call, bool callProgress, long long row, long long last) {
  py::gil_scoped_acquire acquire;
  if (call.raised) return;
  try {
    if (callProgress) call.progress(row + 1, last + 1);
    if (call.onMainThread && PyErr_CheckSignals() != 0) throw py::error_already_set();
  } catch (py::error_already_set& e) {
    call.raised = std::make_unique<py::error_already_set>(std::move(e));
    call.stop = true;
  }
}

LRESULT CALLBACK Procedure(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  Call* call = currentCall;
  if (!call) return 0;
  if (message == CANVAS_PROGRESS) {
    const bool callProgress = call->HasProgress();
    if (callProgress) WithPython(*call, true, static_cast<long long>(wParam), static_cast<long long>(lParam));
  } else if (message == CANVAS_QUERY_ABORT) {
    // Signals reach Python only in its main thread; look a few times a
    // second, not on every row.
    const auto now = std::chrono::steady_clock::now();
    if (call->onMainThread && !call->HasProgress() && now - call->lastSignalCheck > std::chrono::milliseconds(20)) {
      call->lastSignalCheck = now;
      WithPython(*call, false, 0, 0);
    }
    if (call->stop && lParam != 0) *reinterpret_cast<std::int32_t*>(lParam) = 1;
  }
  return 0;
}

// A message window for one call, on the calling thread while it lives.
class CallWindow {
 public:
  explicit CallWindow(Call& call) : window_(platform::CreateMessageWindow(Procedure)), outer_(currentCall) {
    currentCall = &call;
  }
  ~CallWindow() {
    currentCall = outer_;
    if (window_) platform::DestroyMessageWindow(window_);
  }
  HWND Handle() const { return window_; }

 private:
  HWND window_;
  Call* outer_;
};

// The scene's render information leaves with the scene.
void DetachScene(io::Image& image) {
  if (image.storage) image.storage->SetRenderInfo(nullptr);
  for (io::Image& layer : image.exrLayers) DetachScene(layer);
}

// Copies a result into an image of the same size and channels, keeping the
// target's bitmap where it is (views of it stay valid).
void CommitInto(io::Image& result, PyImage& target) {
  std::lock_guard<std::mutex> hold(target.lock);
  io::Image& t = target.image;
  const std::size_t n = static_cast<std::size_t>(t.width) * t.height;
  std::copy_n(result.storage->Pixels(), n, t.storage->Pixels());
  const std::uint32_t channels = t.storage->Channels();
  if (channels & BMM_CHAN_FLOAT) std::copy_n(result.storage->FloatChannel(), n, t.storage->FloatChannel());
  if (channels & BMM_CHAN_BYTE) std::copy_n(result.storage->ByteChannel(), n, t.storage->ByteChannel());
  if (channels & BMM_CHAN_U16) std::copy_n(result.storage->U16Channel(), n, t.storage->U16Channel());
  std::unique_ptr<Bitmap> bitmap = std::move(t.bitmap);
  MemoryStorage* storage = t.storage;
  result.bitmap.reset();
  t = std::move(result);
  t.bitmap = std::move(bitmap);
  t.storage = storage;
}

ImagePtr Apply(const std::string& name, const ImagePtr& image, const std::vector<std::string>& words,
               const py::object& outObject, const py::object& progress, const py::object& scenePath,
               const py::object& sceneText, long long frame) {
  const ops::Operation* op = ops::Operations().Find(name);
  if (!op) throw py::value_error("unknown operation '" + name + "'");
  if (!image) throw py::type_error(name + ": expected a zarn.Image");
  ops::Args args;
  std::string error;
  if (!ops::ParseArgs(*op, words, args, error)) throw py::value_error(error);
  if (!progress.is_none() && !PyCallable_Check(progress.ptr()))
    throw py::type_error(name + ": progress must be callable");
  ImagePtr out;
  if (!outObject.is_none()) {
    if (!py::isinstance<PyImage>(outObject) || !(out = outObject.cast<ImagePtr>()))
      throw py::type_error(name + ": out must be a zarn.Image");
    if (out->image.width != image->image.width || out->image.height != image->image.height ||
        out->image.storage->Channels() != image->image.storage->Channels())
      throw py::value_error(name + ": out must have the input's size and channels");
  }
  std::unique_ptr<host::SceneFile> scene;
  if (!sceneText.is_none()) {
    scene = host::SceneFile::Parse(sceneText.cast<std::string>(), "scene", error);
    if (!scene) RaiseError(error);
  } else if (!scenePath.is_none()) {
    const std::string path = py::str(scenePath).cast<std::string>();
    scene = host::SceneFile::Read(path, error);
    if (!scene) RaiseError(error);
  }
  if (op->needsScene && !scene) throw py::value_error(name + " needs scene= (a scene file's path or a dict)");

  Call call;
  call.progress = progress;
  call.onMainThread = std::this_thread::get_id() == mainThread;
  ops::Status status = ops::Status::Done;
  bool done = false;
  io::Image work;
  {
    py::gil_scoped_release release;
    {
      std::lock_guard<std::mutex> hold(image->lock);
      done = io::Copy(image->image, work, error);
    }
    std::vector<std::unique_ptr<RenderInfo>> rendered;
    if (done && scene) done = host::AttachScene(work, *scene, frame, rendered, error);
    if (done) {
      CallWindow window(call);
      ops::Context context;
      context.window = window.Handle();
      if (scene) context.scene = &scene->Nodes();
      const host::RenderBitmap render = [&](Bitmap& bitmap, const io::Image& layer, std::string& why) {
        const ops::Args here = args.Moved(*op, -layer.origin[0], -layer.origin[1]);
        status = ops::Apply(*op, bitmap, here, context, why);
        return status == ops::Status::Done;
      };
      host::PixelMoves moves;
      done = host::RenderLayers(render, work, op->output == ops::Output::Moves, moves, "", error);
    }
    DetachScene(work);
  }
  if (call.raised) {
    call.raised->restore();
    call.raised.reset();
    throw py::error_already_set();
  }
  if (status == ops::Status::Aborted) RaiseError(name + ": stopped");
  if (!done) RaiseFailure(error);
  if (out) {
    py::gil_scoped_release release;
    CommitInto(work, *out);
    return out;
  }
  auto result = std::make_shared<PyImage>();
  result->image = std::move(work);
  return result;
}

// The same work as a call from Python (a copy of the image, then the
// operation over it, reporting its rows to a message window as `zarn
// apply` does), timed in C++ alone: the benchmark's yardstick for what the
// binding adds. Median seconds of `repeats` runs.
double TimeInCpp(const std::string& name, const ImagePtr& image, const std::vector<std::string>& words,
                 int repeats) {
  const ops::Operation* op = ops::Operations().Find(name);
  if (!op) throw py::value_error("unknown operation '" + name + "'");
  ops::Args args;
  std::string error;
  if (!ops::ParseArgs(*op, words, args, error)) throw py::value_error(error);
  std::vector<double> seconds;
  py::gil_scoped_release release;
  for (int i = 0; i < std::max(1, repeats); ++i) {
    const auto start = std::chrono::steady_clock::now();
    io::Image work;
    if (!io::Copy(image->image, work, error)) break;
    Call quiet;
    CallWindow window(quiet);
    ops::Context context;
    context.window = window.Handle();
    const host::RenderBitmap render = [&](Bitmap& bitmap, const io::Image&, std::string& why) {
      return ops::Apply(*op, bitmap, args, context, why) == ops::Status::Done;
    };
    host::PixelMoves moves;
    host::RenderLayers(render, work, op->output == ops::Output::Moves, moves, "", error);
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  if (seconds.empty()) return 0.0;
  std::sort(seconds.begin(), seconds.end());
  return seconds[seconds.size() / 2];
}

}  // namespace

void BindOperations(py::module_& m) {
  mainThread = std::this_thread::get_id();
  m.def("catalogue", &Catalogue, "Every toolkit operation: name, family, summary and parameters.");
  m.def("_apply", &Apply, py::arg("name"), py::arg("image"), py::arg("words"), py::arg("out"),
        py::arg("progress"), py::arg("scene_path"), py::arg("scene_text"), py::arg("frame"));
  m.def("_time_in_cpp", &TimeInCpp, py::arg("name"), py::arg("image"), py::arg("words"), py::arg("repeats"));
}

}  // namespace zarn::python
