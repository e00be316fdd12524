#include "functions.hpp"

namespace tg {

PyObject* Tollgrave_Simulator(PyObject*, PyObject* const*) {
    PyErr_SetString(PyExc_NotImplementedError, "Tollgrave_Simulator is not available in this build yet");
    return nullptr;
}

}  // namespace tg
