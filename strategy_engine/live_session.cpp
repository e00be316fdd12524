#include "functions.hpp"

namespace tg {

PyObject* Tollgrave_Strategy(PyObject*, PyObject* const*) {
    PyErr_SetString(PyExc_NotImplementedError, "Tollgrave_Strategy is not available in this build yet");
    return nullptr;
}

}  // namespace tg
