// Street statistics: ranking a tally and expanding streets into numbers.
#include "functions.hpp"
#include "names.hpp"
#include "pynum.hpp"
#include "thread_turns.hpp"
#include "unpack.hpp"

namespace tg {

namespace {

// key=lambda pair: pair[1]
PyObject* count_of(PyObject*, PyObject* pair) {
    py::Ref one = int_obj(1);
    if (!one) return nullptr;
    return PyObject_GetItem(pair, one.get());
}

// PyCFunction_New keeps a pointer to this entry instead of copying it, so the entry has to outlive
// every function object made from it.
PyMethodDef kCountOf = {"<lambda>", count_of, METH_O, nullptr};

}  // namespace

// Works as sorted(dictionnary.items(), key=lambda pair: pair[1], reverse=True)[:9], then keeps the
// first item of each pair. Python's sort is stable even with reverse, so streets with equal counts
// stay in the order items() gave them.
PyObject* top_nine_streets(PyObject*, PyObject* dictionnary) {
    py::Ref items = call_method(dictionnary, "items", {});
    if (!items) return nullptr;
    py::Ref sorted = builtin("sorted");
    if (!sorted) return nullptr;
    py::Ref key = py::Ref::steal(PyCFunction_New(&kCountOf, nullptr));
    if (!key) return nullptr;
    py::Ref kwnames = py::Ref::steal(Py_BuildValue("(ss)", "key", "reverse"));
    if (!kwnames) return nullptr;
    // The names in kwnames belong to the last two arguments, in order: the lambda is key and
    // Py_True is reverse.
    py::Ref ranked = call(sorted.get(), {items.get(), key.get(), Py_True}, kwnames.get());
    if (!ranked) return nullptr;
    // A slice stops at the end of the list, so fewer than nine entries give a shorter result and
    // no error.
    py::Ref top = py::Ref::steal(PySequence_GetSlice(ranked.get(), 0, 9));
    if (!top) return nullptr;

    py::Ref streets = py::Ref::steal(PyList_New(0));
    if (!streets) return nullptr;
    py::Ref it = py::Ref::steal(PyObject_GetIter(top.get()));
    if (!it) return nullptr;
    while (py::Ref pair = py::Ref::steal(PyIter_Next(it.get()))) {
        py::Ref street, count;
        if (!unpack2(pair.get(), street, count)) return nullptr;
        if (PyList_Append(streets.get(), street.get()) < 0) return nullptr;
    }
    // PyIter_Next returns null both at the end and on failure; only the error indicator tells them
    // apart.
    if (PyErr_Occurred()) return nullptr;
    return streets.release();
}

// Street s becomes 3s - 2, 3s - 1 and 3s, so 12 gives 34, 35, 36. No range is checked: 0 gives -2,
// -1, 0. Order and duplicates of the input are kept.
PyObject* get_flat_numbers_from_streets(PyObject*, PyObject* street_list) {
    py::Ref it = py::Ref::steal(PyObject_GetIter(street_list));
    if (!it) return nullptr;
    py::Ref numbers = py::Ref::steal(PyList_New(0));
    if (!numbers) return nullptr;
    py::Ref one = int_obj(1);
    if (!one) return nullptr;
    py::Ref three = int_obj(3);
    if (!three) return nullptr;
    while (py::Ref s = py::Ref::steal(PyIter_Next(it.get()))) {
        if (!step()) return nullptr;  // a long list of streets is a loop without bytecode
        std::int64_t street = 0;
        // Within these bounds the result stays near 3 * 2^60 at most, below the 2^63 limit of a
        // 64-bit integer. Larger ints and other types go through Python arithmetic below.
        const bool small = num::exact_int64(s.get(), &street) && street > -(1LL << 60) &&
                           street < (1LL << 60);
        for (long i = 1; i <= 3; ++i) {
            py::Ref n;
            if (small) {
                n.reset(PyLong_FromLongLong((street - 1) * 3 + i));
            } else {
                // (s - 1) * 3 + i, each operation as the interpreter makes it
                py::Ref less = py::Ref::steal(PyNumber_Subtract(s.get(), one.get()));
                if (!less) return nullptr;
                py::Ref base = py::Ref::steal(PyNumber_Multiply(less.get(), three.get()));
                if (!base) return nullptr;
                py::Ref offset = int_obj(i);
                if (!offset) return nullptr;
                n.reset(PyNumber_Add(base.get(), offset.get()));
            }
            // The null test covers a failed creation or addition in either branch.
            if (!n || PyList_Append(numbers.get(), n.get()) < 0) return nullptr;
        }
    }
    if (PyErr_Occurred()) return nullptr;
    return numbers.release();
}

}  // namespace tg
