// zarn.Image, zarn.read and zarn.write: the runner's codecs, with pixels,
// depth and object ids shown to NumPy in place.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>

#include "host/io/codec.h"
#include "host/runner/frame.h"
#include "py_image.h"

namespace zarn::python {
namespace {

// A view into memory the image owns, keeping the Python image alive.
template <class T>
py::array View(py::handle self, T* data, std::vector<py::ssize_t> shape) {
  // Strides are built from the last axis back, so the view is C-contiguous: for shape (h, w, 4) of
  // uint16 they come out as (w*8, 8, 2) bytes. Passing self as the array's base ties the image's
  // lifetime to the view.
  std::vector<py::ssize_t> strides(shape.size());
  py::ssize_t step = sizeof(T);
  for (std::size_t i = shape.size(); i-- > 0;) {
    strides[i] = step;
    step *= shape[i];
  }
  return py::array_t<T>(shape, strides, data, self);
}

// Any type other than Exr is reported as "png".
std::string TypeName(io::FileType type) { return type == io::FileType::Exr ? "exr" : "png"; }

// 16-bit samples from an array of uint16 (as they are), uint8 (x 257) or
// floats (0..1 clamped and rounded, NaN 0).
std::uint16_t Sample(const py::array& a, const char* data) {
  // Converts one sample at data by the array's dtype kind and item size; uint8 times 257 maps 255
  // to 65535 exactly. Any other dtype gives 0, but FromArray calls CheckDtype first, so that
  // branch is not reached from there.
  const char kind = a.dtype().kind();
  const auto size = a.itemsize();
  if (kind == 'u' && size == 2) return *reinterpret_cast<const std::uint16_t*>(data);
  if (kind == 'u' && size == 1) return static_cast<std::uint16_t>(*reinterpret_cast<const std::uint8_t*>(data) * 257);
  if (kind == 'f' && size == 4) return io::ToU16(*reinterpret_cast<const float*>(data));
  if (kind == 'f' && size == 8) return io::ToU16(static_cast<float>(*reinterpret_cast<const double*>(data)));
  return 0;
}

void CheckDtype(const py::array& a, const char* name) {
  const char kind = a.dtype().kind();
  const auto size = a.itemsize();
  // Accepts exactly the four dtypes that Sample converts.
  if ((kind == 'u' && (size == 1 || size == 2)) || (kind == 'f' && (size == 4 || size == 8))) return;
  throw py::type_error(std::string(name) + ": expected uint16, uint8, float32 or float64 samples, not " +
                       py::str(a.dtype()).cast<std::string>());
}

void CheckPlane(const py::array& a, const char* name, py::ssize_t height, py::ssize_t width) {
  if (a.ndim() != 2 || a.shape(0) != height || a.shape(1) != width)
    throw py::value_error(std::string(name) + ": expected an array of shape (" + std::to_string(height) + ", " +
                          std::to_string(width) + ")");
}

// Validates rgba's dtype, shape and size, then the optional depth and ids planes. Their channel
// flags must be set before io::Allocate so the storage holds those planes. Pixels are then copied
// sample by sample, and the extra planes after them.
ImagePtr FromArray(const py::array& rgba, const py::object& depthObject, const py::object& idsObject) {
  CheckDtype(rgba, "rgba");
  if (rgba.ndim() != 3 || (rgba.shape(2) != 4 && rgba.shape(2) != 3) || rgba.shape(0) < 1 || rgba.shape(1) < 1)
    throw py::value_error("rgba: expected an array of shape (height, width, 4) or (height, width, 3)");
  const py::ssize_t height = rgba.shape(0), width = rgba.shape(1), planes = rgba.shape(2);
  // Both the pixel-count cap and a 65535 limit per side apply; the product is taken in 64 bits so
  // large shapes cannot overflow before the comparison.
  if (static_cast<std::uint64_t>(height) * static_cast<std::uint64_t>(width) > io::kDefaultMaxPixels ||
      width > 65535 || height > 65535)
    throw py::value_error("rgba: " + std::to_string(width) + "x" + std::to_string(height) +
                          " is larger than a frame may be");
  std::uint32_t channels = 0;
  py::array depth, ids;
  if (!depthObject.is_none()) {
    depth = py::array::ensure(depthObject);
    if (!depth || depth.dtype().kind() != 'f') throw py::type_error("depth: expected a float array");
    CheckPlane(depth, "depth", height, width);
    channels |= BMM_CHAN_FLOAT;
  }
  if (!idsObject.is_none()) {
    ids = py::array::ensure(idsObject);
    if (!ids || (ids.dtype().kind() != 'u' && ids.dtype().kind() != 'i'))
      throw py::type_error("ids: expected an integer array");
    CheckPlane(ids, "ids", height, width);
    channels |= BMM_CHAN_U16;
  }
  auto result = std::make_shared<PyImage>();
  std::string error;
  if (!io::Allocate(result->image, static_cast<int>(width), static_cast<int>(height), channels, error))
    RaiseFailure(error);
  BMM_Color_64* out = result->image.storage->Pixels();
  const char* base = static_cast<const char*>(rgba.data());
  for (py::ssize_t y = 0; y < height; ++y)
    for (py::ssize_t x = 0; x < width; ++x) {
      // Byte strides are read per axis, so transposed or sliced arrays are read correctly without
      // first being made contiguous.
      const char* p = base + y * rgba.strides(0) + x * rgba.strides(1);
      // With three planes the loop never writes c[3], so alpha stays fully opaque at 65535.
      std::uint16_t c[4] = {0, 0, 0, 65535};
      for (py::ssize_t k = 0; k < planes; ++k) c[k] = Sample(rgba, p + k * rgba.strides(2));
      out[y * width + x] = {c[0], c[1], c[2], c[3]};
    }
  if (channels & BMM_CHAN_FLOAT) {
    float* z = result->image.storage->FloatChannel();
    // forcecast converts any float width to float32, which may make a copy; unchecked<2> is sound
    // because CheckPlane already required two dimensions of the right size.
    py::array_t<float, py::array::forcecast> narrow(depth);
    auto v = narrow.unchecked<2>();
    for (py::ssize_t y = 0; y < height; ++y)
      for (py::ssize_t x = 0; x < width; ++x) z[y * width + x] = v(y, x);
  }
  if (channels & BMM_CHAN_U16) {
    std::uint16_t* out16 = result->image.storage->U16Channel();
    // Ids are widened to long long before the range check, so negative values and values above
    // 65535 are caught instead of wrapping when narrowed. A throw here discards the half-filled
    // image.
    py::array_t<long long, py::array::forcecast> wide(ids);
    auto v = wide.unchecked<2>();
    for (py::ssize_t y = 0; y < height; ++y)
      for (py::ssize_t x = 0; x < width; ++x) {
        const long long id = v(y, x);
        if (id < 0 || id > 65535) throw py::value_error("ids: " + std::to_string(id) + " is outside 0 to 65535");
        out16[y * width + x] = static_cast<std::uint16_t>(id);
      }
  }
  return result;
}

// OSError for a path that cannot be read as a file, before the codec says
// less precisely why.
void CheckReadable(const std::string& path) {
  // Checks run in order: existence, then not a directory, then read permission. Each OSError
  // carries errno from the call that failed, or EISDIR for a directory.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) RaiseOsError(errno, path);
  if (S_ISDIR(st.st_mode)) RaiseOsError(EISDIR, path);
  if (::access(path.c_str(), R_OK) != 0) RaiseOsError(errno, path);
}

void CheckWritable(const std::string& path) {
  // A bare file name has no parent, so the current directory is checked instead. The target itself
  // may be missing; it is rejected only if it is a directory.
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) RaiseOsError(errno, path);
  if (!S_ISDIR(st.st_mode)) RaiseOsError(ENOTDIR, path);
  if (::access(folder.c_str(), W_OK) != 0) RaiseOsError(errno, path);
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) RaiseOsError(EISDIR, path);
}

// max_pixels must be at least 1 when given. "distance" leaves limits.depth at its default, and any
// other string besides "camera-z" raises.
ImagePtr Read(const std::string& path, const py::object& maxPixels, const std::string& depth) {
  io::ReadLimits limits;
  if (!maxPixels.is_none()) {
    const long long n = maxPixels.cast<long long>();
    if (n < 1) throw py::value_error("max_pixels: expected a positive number of pixels");
    limits.maxPixels = static_cast<std::uint64_t>(n);
  }
  if (depth == "camera-z") limits.depth = io::DepthConvention::CameraZ;
  else if (depth != "distance") throw py::value_error("depth: expected 'distance' or 'camera-z'");
  CheckReadable(path);
  auto result = std::make_shared<PyImage>();
  std::string error;
  bool ok;
  {
    // The GIL is dropped during decoding so other Python threads can run; result is not yet
    // shared, so no lock is needed.
    py::gil_scoped_release release;
    ok = io::Read(path, result->image, error, limits);
  }
  if (!ok) RaiseFailure(io::Printable(path) + ": " + error);
  return result;
}

void Write(const ImagePtr& image, const std::string& path) {
  io::FileType type;
  // The extension is checked before the filesystem, so an unknown type raises ValueError even for
  // an unwritable path.
  if (!io::TypeFromName(path, type))
    throw py::value_error(io::Printable(path) + ": " + io::UnknownTypeMessage());
  CheckWritable(path);
  std::string error;
  bool ok;
  {
    // The GIL is released before the image mutex is taken, so a wait for the lock does not stall
    // other Python threads. The lock keeps channel() and copy() from seeing the image during
    // repaint and write.
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> hold(image->lock);
    // Pixels changed through a view reach the stored EXR channels here;
    // samples whose pixel still shows the same colour keep every bit.
    if (image->image.type == io::FileType::Exr && !image->image.exr.empty()) {
      std::string ignored;
      // A repaint failure is ignored and the write still goes ahead with the channels as they
      // stand.
      io::Repaint(image->image, ignored);
    }
    ok = host::WriteImage(path, image->image, error);
  }
  if (!ok) RaiseFailure(io::Printable(path) + ": " + error);
}

// Header names can repeat. The first repeat turns the stored value into a list, and later ones
// append, keeping file order: "a"="1", "a"="2" gives {"a": ["1", "2"]}.
py::object Header(PyImage& self) {
  py::dict d;
  for (const auto& [name, value] : io::HeaderAttributes(self.image)) {
    py::str key(name);
    if (d.contains(key)) {
      py::object old = d[key];
      if (!py::isinstance<py::list>(old)) d[key] = py::list(py::make_tuple(old));
      // cast returns a handle to the same list held in the dict, so appending to it updates the
      // stored entry.
      d[key].cast<py::list>().append(value);
    } else {
      d[key] = value;
    }
  }
  return d;
}

const io::ExrChannel* FindChannel(const io::Image& image, const std::string& name) {
  // The first channel with a matching name is returned, so a later duplicate cannot be reached by
  // name.
  for (const io::ExrChannel& c : image.exr)
    if (c.name == name) return &c;
  return nullptr;
}

}  // namespace

void BindImage(py::module_& m) {
  py::class_<PyImage, ImagePtr>(m, "Image", R"(A frame as the runner holds it.

pixels: (height, width, 4) uint16 RGBA, a writable view (no copy).
depth: (height, width) float32 view of the depth channel, or None.
ids: (height, width) uint16 view of the object-id channel, or None.
Other stored channels (EXR) by name through channel(name), as float32.)")
      .def_static("from_array", &FromArray, py::arg("rgba"), py::arg("depth") = py::none(),
                  py::arg("ids") = py::none(),
                  R"(A new image from an array of shape (height, width, 4) or (height, width, 3).

uint16 samples are taken as they are, uint8 ones times 257, float ones
clamped to 0..1 and scaled to 65535 (rounded; NaN is 0). Any strides.
depth: float array (height, width); ids: integers 0..65535 (height, width).)")
      .def_property_readonly("width", [](PyImage& s) { return s.image.width; })
      .def_property_readonly("height", [](PyImage& s) { return s.image.height; })
      .def_property_readonly("type", [](PyImage& s) { return TypeName(s.image.type); },
                             "'png' or 'exr': the format it was read from")
      .def_property_readonly("pixels",
                             [](py::object self) {
                               // Each BMM_Color_64 is seen as four consecutive uint16 lanes.
                               // Writes through this view change storage directly and do not take
                               // the image lock.
                               PyImage& s = self.cast<PyImage&>();
                               return View(self, reinterpret_cast<std::uint16_t*>(s.image.storage->Pixels()),
                                           {s.image.height, s.image.width, 4});
                             })
      .def_property_readonly("depth",
                             [](py::object self) -> py::object {
                               PyImage& s = self.cast<PyImage&>();
                               // None when the storage was created without the float channel flag.
                               if (!(s.image.storage->Channels() & BMM_CHAN_FLOAT)) return py::none();
                               return View(self, s.image.storage->FloatChannel(), {s.image.height, s.image.width});
                             })
      .def_property_readonly("ids",
                             [](py::object self) -> py::object {
                               PyImage& s = self.cast<PyImage&>();
                               if (!(s.image.storage->Channels() & BMM_CHAN_U16)) return py::none();
                               return View(self, s.image.storage->U16Channel(), {s.image.height, s.image.width});
                             })
      .def_property_readonly("channels",
                             [](PyImage& s) {
                               std::vector<std::string> names;
                               // Names are passed through io::Printable, while channel() matches
                               // the raw stored name.
                               for (const io::ExrChannel& c : s.image.exr) names.push_back(io::Printable(c.name));
                               return names;
                             },
                             "names of the stored EXR channels")
      .def("channel",
           [](PyImage& s, const std::string& name) {
             // Samples are copied under the lock, so a concurrent write() cannot repaint the
             // channel mid-copy.
             std::lock_guard<std::mutex> hold(s.lock);
             const io::ExrChannel* c = FindChannel(s.image, name);
             if (!c) throw py::key_error(name);
             py::array_t<float> out(static_cast<py::ssize_t>(c->Size()));
             float* p = out.mutable_data();
             for (std::size_t i = 0; i < c->Size(); ++i) p[i] = c->Value(i);
             const std::size_t plane = static_cast<std::size_t>(s.image.width) * s.image.height;
             // The array is reshaped to (height, width) only when the sample count equals one full
             // plane; otherwise it stays one-dimensional.
             if (c->Size() == plane) out.resize({s.image.height, s.image.width});
             return out;
           },
           py::arg("name"), "a copy of a stored channel's samples as float32")
      .def_property_readonly("header", &Header, "the header as read: name -> value as text")
      .def_property_readonly("parts",
                             [](PyImage& s) { return host::PartNames(s.image); },
                             "the names of the file's parts ('' for an unnamed one)")
      .def("copy",
           [](PyImage& s) {
             auto result = std::make_shared<PyImage>();
             std::string error;
             // Only the source is locked; result is new and not yet visible to other threads.
             std::lock_guard<std::mutex> hold(s.lock);
             if (!io::Copy(s.image, result->image, error)) RaiseFailure(error);
             return result;
           })
      .def("__repr__", [](PyImage& s) {
        return "<zarn.Image " + TypeName(s.image.type) + " " + std::to_string(s.image.width) + "x" +
               std::to_string(s.image.height) + ">";
      });
  // max_pixels defaults to None, which keeps the codec's own pixel limit, and depth defaults to
  // "distance".
  m.def("read", &Read, py::arg("path"), py::arg("max_pixels") = py::none(), py::arg("depth") = "distance",
        R"(Reads a PNG or OpenEXR file through the runner's codecs.

Everything the runner keeps (chunks, EXR header, parts, extra channels)
rides on the image and is written back by write(). max_pixels refuses a
frame whose header claims more; depth says what an EXR's Z holds:
'distance' (positive in front) or 'camera-z'.)");
  m.def("write", &Write, py::arg("image"), py::arg("path"),
        "Writes the image whole or not at all; the type comes from the name (.png, .exr).");
}

}  // namespace zarn::python
