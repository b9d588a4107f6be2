// zarn._zarn: the toolkit, the runner's codecs and the plug-in host for
// Python. The package's __init__ builds the per-operation functions from the
// catalogue this module hands out.
#include <cerrno>
#include <cstring>

#include "py_image.h"

namespace zarn::python {

namespace {
// Kept for the life of the process: the interpreter may still raise it
// while modules are torn down.
PyObject* errorType = nullptr;
}

void RaiseError(const std::string& message) {
  PyErr_SetString(errorType, message.c_str());
  throw py::error_already_set();
}

void RaiseFailure(const std::string& message) {
  if (message.find("not enough memory") != std::string::npos) {
    PyErr_SetString(PyExc_MemoryError, message.c_str());
    throw py::error_already_set();
  }
  RaiseError(message);
}

void RaiseOsError(int error, const std::string& path) {
  py::object exception = py::reinterpret_steal<py::object>(PyObject_CallFunction(
      PyExc_OSError, "isO", error, std::strerror(error), py::str(path).ptr()));
  if (!exception) throw py::error_already_set();
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
  throw py::error_already_set();
}

}  // namespace zarn::python

PYBIND11_MODULE(_zarn, m) {
  namespace zp = zarn::python;
  m.doc() = "The zarn toolkit, codecs and plug-in host (use the zarn package).";
  zp::errorType = PyErr_NewExceptionWithDoc("zarn.Error", "A refusal, with the command line's message.",
                                            PyExc_RuntimeError, nullptr);
  if (!zp::errorType) throw zp::py::error_already_set();
  m.attr("Error") = zp::py::reinterpret_borrow<zp::py::object>(zp::errorType);
  zp::BindImage(m);
  zp::BindOperations(m);
  zp::BindPlugin(m);
}
