// The install run of the module body: the four texts, the host's folder, and
// the four edits of index.html and scripts.js, each reading what the one
// before it left.
#include "installer.hpp"

#include <string>

namespace inst {

namespace {

std::string spaces(std::size_t n) { return std::string(n, ' '); }

// The drop-down entry.
std::string drop_down_entry() {
    return "\n" + spaces(44) + "<option value=\"Tollgrave\">Tollgrave</option>\n";
}

// The progression input row in its hidden container. It opens its div and leaves it open: the second
// copy of the host line after the anchor closes it.
std::string progression_container() {
    return spaces(25) + "\n" +
           spaces(36) + "<div id=\"Tollgrave-progs-container\" class=\"hidden\">\n" +
           spaces(40) + "<div class=\"input-row\">\n" +
           spaces(42) +
           "<input type=\"text\" id=\"Tollgrave_progs_input\" name=\"Tollgrave_progs\" "
           "placeholder=\"Enter progressions (e.g. 2,4,6)\">\n" +
           spaces(40) + "</div>\n" +
           spaces(36) + "\n";
}

// The registration call.
std::string registration_call() { return "\ntoggleTollgraveOptions();\n"; }

// The show/hide function. It ends inside its else-branch: the second copies of
// the three host lines after the anchor close the branch, the listener and the
// function.
std::string toggle_function() {
    return "\n"
           "function toggleTollgraveOptions() {\n" +
           spaces(4) + "var strategyDropdown = document.getElementById('option_menu_strategy');\n" +
           spaces(4) +
           "var TollgraveProgContainer = document.getElementById('Tollgrave-progs-container');\n" +
           spaces(4) + "\n" +
           spaces(4) + "// Listen for changes to the strategy dropdown.\n" +
           spaces(4) + "strategyDropdown.addEventListener('change', function () {\n" +
           spaces(8) + "if (strategyDropdown.value === 'Tollgrave') {\n" +
           spaces(12) + "TollgraveProgContainer.classList.remove('hidden');\n" +
           spaces(12) + "\n" +
           spaces(8) + "} else {\n" +
           spaces(12) + "TollgraveProgContainer.classList.add('hidden');\n";
}

// The host lines the texts go after. The trailing space of A1 belongs to it.
constexpr const char* kAnchorOption = "<option value=\"Brasswell\">Brasswell</option> ";
std::string pellucid_input_anchor() {
    return spaces(40) +
           "<input type=\"number\" id=\"pellucid_center_input\" name=\"pellucid_center\" "
           "placeholder=\"Your lucky number\" min=\"1\" max=\"36\">";
}
constexpr const char* kAnchorQuenbyCall = "toggleQuenbyOptions();";
constexpr const char* kAnchorPellucidReset = "pellucidInput.value = \"\";";

py::Ref str(const std::string& s) {
    return py::Ref::steal(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}

bool bind(PyObject* module, const char* name, const py::Ref& value) {
    return value && PyModule_AddObjectRef(module, name, value.get()) == 0;
}

// os.path.dirname(os.path.abspath(__file__)), through the module's own names.
py::Ref own_folder(PyObject* module) {
    py::Ref os = lookup(module, "os");
    if (!os) return {};
    py::Ref file = lookup(module, "__file__");
    if (!file) return {};
    py::Ref os_path = attr(os.get(), "path");
    if (!os_path) return {};
    py::Ref absolute = py::call_method(os_path.get(), "abspath", {file.get()});
    if (!absolute) return {};
    return py::call_method(os_path.get(), "dirname", {absolute.get()});
}

// sys._MEIPASS, set by a packed host to its unpacked data folder; else `fallback`.
py::Ref data_folder(PyObject* module, py::Ref fallback) {
    py::Ref sys = lookup(module, "sys");
    if (!sys) return {};
    py::Ref meipass = attr(sys.get(), "_MEIPASS");
    if (meipass) return meipass;
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return {};
    PyErr_Clear();
    return fallback;
}

py::Ref join(PyObject* module, PyObject* folder, const char* name) {
    py::Ref os = lookup(module, "os");
    if (!os) return {};
    py::Ref os_path = attr(os.get(), "path");
    if (!os_path) return {};
    py::Ref name_obj = py::text(name);
    if (!name_obj) return {};
    return py::call_method(os_path.get(), "join", {folder, name_obj.get()});
}

using Body = PyObject* (*)(PyObject*, PyObject* const*, bool&);

struct HostFile {
    PyObject* path;
    bool reported = false;   // the "already installed" line, once per file
    bool read_only = false;  // an edit could not write it: the file or its file system is read-only
};

using Marker = bool (*)(std::string_view);

// 1 when the file holds the entry already (a host file kept from an earlier
// run, or one that ships the entry itself), 0 when not or when the file cannot
// be read (the edit then reports why), -1 on an error that is no Exception.
int already_there(PyObject* module, PyObject* path, Marker marker) {
    py::Ref text = read_text(module, path);
    Py_ssize_t size = 0;
    const char* utf8 = text ? PyUnicode_AsUTF8AndSize(text.get(), &size) : nullptr;
    if (utf8) return marker(std::string_view(utf8, static_cast<std::size_t>(size))) ? 1 : 0;
    if (!PyErr_ExceptionMatches(PyExc_Exception)) return -1;
    PyErr_Clear();
    return 0;
}

// One edit: Body(path, code, anchor) by position, its result ignored; skipped
// when the file holds the entry already, so a second run adds no second copy.
bool edit(PyObject* module, HostFile& file, Body body, PyObject* code, PyObject* anchor, Marker marker) {
    int present = already_there(module, file.path, marker);
    if (present < 0) return false;
    if (present) {
        if (file.reported) return true;
        file.reported = true;
        py::Ref message = py::Ref::steal(PyUnicode_FromFormat(
            "Tollgrave is already installed in %S; its entries there are not added again.",
            file.path));
        return message && print_line(module, message.get());
    }
    PyObject* args[] = {file.path, code, anchor};
    py::Ref result = py::Ref::steal(body(module, args, file.read_only));
    return static_cast<bool>(result);
}

// After the edits' own lines, one that says the page was left as it was, when a host file could
// not be written: "the host page could not be changed: <file> is read-only".
bool tell_read_only(PyObject* module, const HostFile& page, const HostFile& script) {
    py::Ref message;
    if (page.read_only && script.read_only) {
        message = py::Ref::steal(PyUnicode_FromFormat(
            "the host page could not be changed: %S and %S are read-only", page.path, script.path));
    } else if (page.read_only || script.read_only) {
        message = py::Ref::steal(PyUnicode_FromFormat(
            "the host page could not be changed: %S is read-only",
            page.read_only ? page.path : script.path));
    } else {
        return true;
    }
    return message && print_line(module, message.get());
}

}  // namespace

bool install(PyObject* module) {
    py::Ref c1 = str(drop_down_entry());
    py::Ref c2 = str(progression_container());
    py::Ref c3 = str(registration_call());
    py::Ref c4 = str(toggle_function());
    if (!bind(module, "code1", c1) || !bind(module, "code2", c2) || !bind(module, "code3", c3) ||
        !bind(module, "code4", c4)) {
        return false;
    }
    // Made before any file is read: a failure to make them touches nothing.
    py::Ref a1 = py::text(kAnchorOption);
    py::Ref a2 = str(pellucid_input_anchor());
    py::Ref a3 = py::text(kAnchorQuenbyCall);
    py::Ref a4 = py::text(kAnchorPellucidReset);
    if (!a1 || !a2 || !a3 || !a4) return false;

    // The fallback is worked out first in every case: a module without
    // __file__ fails here even when _MEIPASS is set.
    py::Ref fallback = own_folder(module);
    if (!fallback) return false;
    py::Ref base_path = data_folder(module, std::move(fallback));
    if (!bind(module, "base_path", base_path)) return false;
    py::Ref html = join(module, base_path.get(), "index.html");
    if (!bind(module, "file_path_html", html)) return false;
    py::Ref js = join(module, base_path.get(), "scripts.js");
    if (!bind(module, "file_path_js", js)) return false;

    HostFile page{html.get()};
    HostFile script{js.get()};
    return edit(module, page, insert_after_line, c1.get(), a1.get(), has_drop_down_entry) &&
           edit(module, page, insert_after_two_lines, c2.get(), a2.get(), has_progression_container) &&
           edit(module, script, insert_after_line, c3.get(), a3.get(), has_registration_call) &&
           edit(module, script, insert_after_three_lines, c4.get(), a4.get(), has_toggle_function) &&
           tell_read_only(module, page, script);
}

}  // namespace inst
