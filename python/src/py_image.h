// The Python module's shared pieces: the image object the bindings pass
// around, and how the runner's failures become Python exceptions.
#pragma once
#include <pybind11/pybind11.h>

#include <memory>
#include <mutex>
#include <string>

#include "host/io/image_io.h"

namespace zarn::python {

namespace py = pybind11;

// An image as Python holds it. Views of its pixels, depth and ids point
// into `image`'s bitmap, which stays where it is for the object's life:
// results written with out= are copied into it, never swapped in.
struct PyImage {
  io::Image image;
  // Held while the image is read whole or written into, so two threads
  // that share an image never see it half replaced.
  std::mutex lock;
};
using ImagePtr = std::shared_ptr<PyImage>;

// zarn.Error, a RuntimeError: a refusal with the command line's message.
[[noreturn]] void RaiseError(const std::string& message);
// MemoryError for a message about memory, zarn.Error otherwise.
[[noreturn]] void RaiseFailure(const std::string& message);
// OSError(errno, strerror, path).
[[noreturn]] void RaiseOsError(int error, const std::string& path);

void BindImage(py::module_& m);
void BindOperations(py::module_& m);
void BindPlugin(py::module_& m);

}  // namespace zarn::python
