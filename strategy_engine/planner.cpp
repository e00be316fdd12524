#include "functions.hpp"

namespace tg {

PyObject* Tollgrave_Percentage(PyObject*, PyObject* const*) {
    PyErr_SetString(PyExc_NotImplementedError, "Tollgrave_Percentage is not available in this build yet");
    return nullptr;
}

PyObject* Tollgrave_Optimal_Base_Unit(PyObject*, PyObject* const*) {
    PyErr_SetString(PyExc_NotImplementedError,
                    "Tollgrave_Optimal_Base_Unit is not available in this build yet");
    return nullptr;
}

}  // namespace tg
