// The Add_strategy_Tollgrave module on the shared module frame: its body
// imports os and sys, makes the five functions and runs the install.
#include "installer.hpp"
#include "module_frame.hpp"

namespace {

using py::frame::keywords_function;

// The bodies read their arguments by position, and install passes them in this same order without
// going through the signature, so the two must stay in step.
constexpr auto kAfterLine = py::frame::signature(
    "add_code_after_line", {"file_path", "code_to_add", "target_line"});
constexpr auto kAfterTwoLines = py::frame::signature(
    "add_code_after_two_lines", {"file_path", "code_to_add", "target_line"});
// With ten lines, an anchor at index 6 is followed by copies of 7 to 9, then the text; at index 7
// nothing is written.
constexpr auto kAfterThreeLines = py::frame::signature(
    "add_code_after_three_lines", {"file_path", "code_to_add", "target_line"});
// start_markers is iterated afresh for every line, so a one-shot iterator would run out early.
constexpr auto kHtmlBlocks = py::frame::signature(
    "delete_blocks_from_html_file", {"file_path", "start_markers"});
constexpr auto kJsBlocks = py::frame::signature(
    "delete_blocks_from_js_file", {"file_path", "start_markers"});

constexpr char kHtmlBlocksDoc[] =
    "\n"
    "    Removes all blocks of code in an HTML file starting with any marker in start_markers\n"
    "    until the corresponding closing tag.\n"
    "    \n"
    "    :param file_path: Path to the HTML file.\n"
    "    :param start_markers: List of start markers that signify the beginning of a block to "
    "remove.\n"
    "    ";
// Braces are counted per line: depths 1, 2, 1, 0 remove four lines, the last included. A marker
// line without braces goes alone.
constexpr char kJsBlocksDoc[] =
    "\n"
    "    Removes all blocks of code in a file starting with any marker in start_markers until "
    "the next closing brace.\n"
    "    \n"
    "    :param file_path: Path to the JavaScript file.\n"
    "    :param start_markers: List of start markers that signify the beginning of a block to "
    "remove.\n"
    "    ";

// __doc__ is None for the insertion functions.
PyMethodDef kFunctions[] = {
    keywords_function<kAfterLine, inst::add_code_after_line>(),
    keywords_function<kAfterTwoLines, inst::add_code_after_two_lines>(),
    keywords_function<kAfterThreeLines, inst::add_code_after_three_lines>(),
    keywords_function<kHtmlBlocks, inst::delete_blocks_from_html_file, kHtmlBlocksDoc>(),
    keywords_function<kJsBlocks, inst::delete_blocks_from_js_file, kJsBlocksDoc>(),
};

// install looks up both names through the module, so they must be bound before it runs.
const py::frame::Import kImports[] = {
    {"os", "os", {}},
    {"sys", "sys", {}},
};

// The edits are made once per process: the frame runs the body once.
const py::frame::Definition kDefinition{
    "Add_strategy_Tollgrave", kImports, kFunctions, inst::install,
    "Add_strategy_Tollgrave has already been installed in this process"};

}  // namespace

// An ordinary exception inside an edit is printed rather than raised, so the import can succeed
// with an entry not added.
PyMODINIT_FUNC PyInit_Add_strategy_Tollgrave(void) { return py::frame::Module<kDefinition>::init(); }
