// Tollgrave_Strategy, start and shutdown of one live session: the casino
// refusal, the progression (given, or handed over through the settings file),
// the session state, the pre-session wait, the live chart, then the spin loop,
// and at the end the outcome, the saved record, the report e-mail and the
// chart run. Nothing is caught: a failure anywhere ends the call unreported.
#include "live_session.hpp"
#include "own_function_calls.hpp"
#include "pynum.hpp"
#include "session_rules.hpp"
#include "thread_turns.hpp"
#include "with_block.hpp"

#ifndef TOLLGRAVE_REPORT_SENDER
#error "TOLLGRAVE_REPORT_SENDER (the report's sender address) must be set by the build"
#endif

namespace tg {

namespace live {

namespace {

// An error box on a hidden topmost root, then the whole host process ends.
bool refuse_casino(Session& s) {
    py::Ref tk = lookup(s.module, "tk");
    if (!tk) return false;
    py::Ref root = call_method(tk.get(), "Tk", {});
    if (!root) return false;
    if (!call_method(root.get(), "withdraw", {})) return false;
    py::Ref topmost = text("-topmost");
    if (!topmost) return false;
    if (!call_method(root.get(), "attributes", {topmost.get(), Py_True})) return false;

    py::Ref messagebox = lookup(s.module, "messagebox");
    if (!messagebox) return false;
    py::Ref showerror = attr(messagebox.get(), "showerror");
    if (!showerror) return false;
    py::Ref title = text("Tollgrave");
    if (!title) return false;
    py::Ref message = text("This strategy doesn't work on Live88 tables yet. ");
    if (!message) return false;
    py::Ref kw = py::Ref::steal(Py_BuildValue("(s)", "parent"));
    if (!kw) return false;
    if (!call(showerror.get(), {title.get(), message.get(), root.get()}, kw.get())) return false;

    if (!pause_int(s, 1)) return false;
    if (!call_method(root.get(), "destroy", {})) return false;
    py::Ref os = lookup(s.module, "os");
    if (!os) return false;
    py::Ref zero = int_obj(0);
    if (!zero) return false;
    // A real os._exit never comes back; a stand-in that does lets the session go on.
    return static_cast<bool>(call_method(os.get(), "_exit", {zero.get()}));
}

py::Ref read_settings(Session& s, PyObject* file_path) {
    return call_function(s.module, Fn::read_data_from_file, {file_path}, read_data_from_file);
}

py::Ref os_path_join(Session& s) {
    py::Ref os = lookup(s.module, "os");
    if (!os) return {};
    py::Ref path = attr(os.get(), "path");
    if (!path) return {};
    return attr(path.get(), "join");
}

// The progression the host handed over in its settings file, which is emptied
// once read; until the host has written a document it is read again at once.
py::Ref progression_from_settings(Session& s) {
    // os.path.join(os.getenv("APPDATA"), "Marrowick_Roulette"): the callee is
    // fetched before its arguments are evaluated.
    py::Ref join = os_path_join(s);
    if (!join) return {};
    py::Ref os = lookup(s.module, "os");
    if (!os) return {};
    py::Ref appdata_name = text("APPDATA");
    if (!appdata_name) return {};
    py::Ref appdata = call_method(os.get(), "getenv", {appdata_name.get()});
    if (!appdata) return {};
    py::Ref folder_name = text("Marrowick_Roulette");
    if (!folder_name) return {};
    py::Ref user_data_path = call(join.get(), {appdata.get(), folder_name.get()});
    if (!user_data_path) return {};

    os = lookup(s.module, "os");
    if (!os) return {};
    py::Ref makedirs = attr(os.get(), "makedirs");
    if (!makedirs) return {};
    py::Ref kw = py::Ref::steal(Py_BuildValue("(s)", "exist_ok"));
    if (!kw) return {};
    if (!call(makedirs.get(), {user_data_path.get(), Py_True}, kw.get())) return {};

    join = os_path_join(s);
    if (!join) return {};
    py::Ref file_name = text("form_data.txt");
    if (!file_name) return {};
    py::Ref file_path = call(join.get(), {user_data_path.get(), file_name.get()});
    if (!file_path) return {};

    py::Ref data = read_settings(s, file_path.get());
    if (!data) return {};
    if (py::with_open(kBuiltins, s.module, file_path.get(), "w", [](PyObject*) { return true; }) ==
        py::BlockOutcome::failed) {
        return {};
    }
    for (;;) {
        int missing = compare(data.get(), Py_None, Py_EQ);
        if (missing < 0) return {};
        if (!missing) break;
        // The interpreter would see Ctrl-C and let other threads run between
        // two reads; so must this loop, whose reads may all be C-level.
        if (!pass_turn()) return {};
        data = read_settings(s, file_path.get());
        if (!data) return {};
    }

    return call_function(s.module, Fn::process_data, {data.get()}, process_data);
}

py::Ref clock_time(Session& s) {
    py::Ref time = lookup(s.module, "time");
    if (!time) return {};
    return call_method(time.get(), "time", {});
}

bool set_up(Session& s, py::Ref progression) {
    s.start = clock_time(s);
    if (!s.start) return false;
    s.balance = num::round2(s.initial_balance);
    if (!s.balance) return false;
    s.last_balance = py::Ref::borrow(s.balance.get());
    s.bet_amount = base_stake(s);
    if (!s.bet_amount) return false;
    s.spins = py::Ref::steal(PyList_New(0));
    s.balances = py::Ref::steal(PyList_New(0));
    if (!s.spins || !s.balances) return false;
    s.spin = 1;
    s.counter = -1;
    s.win_on_first = 1;

    py::Ref twos = py::Ref::steal(PyList_New(core::kDoublings));
    if (!twos) return false;
    for (Py_ssize_t i = 0; i < core::kDoublings; ++i) {
        PyObject* two = PyLong_FromLong(2);
        if (!two) return false;
        PyList_SET_ITEM(twos.get(), i, two);
    }
    s.prog = py::Ref::steal(PyNumber_Add(progression.get(), twos.get()));
    if (!s.prog) return false;

    s.winning_streets_counter = py::Ref::steal(PyDict_New());
    if (!s.winning_streets_counter) return false;
    py::Ref zero = int_obj(0);
    if (!zero) return false;
    for (long street = 1; street <= 12; ++street) {
        py::Ref key = int_obj(street);
        if (!key || PyDict_SetItem(s.winning_streets_counter.get(), key.get(), zero.get()) < 0) {
            return false;
        }
    }
    // A selection exists from the start (streets 1 to 9 of the empty tally),
    // so a session that begins while betting is closed has streets to bet on.
    return select_streets(s);
}

// Waits while the host's is_light holds: mute once, announce twice, then poll.
bool wait_for_table(Session& s) {
    bool mute_called = false;
    bool message_told = false;
    for (;;) {
        if (!pass_turn()) return false;  // as between two reads above
        int light = ask_table(s, "is_light");
        if (light < 0) return false;
        if (!light) return true;
        if (!mute_called) {
            if (!at_table(s, "mute")) return false;
            mute_called = true;
        }
        if (!message_told) {
            if (!host(s, "speak_message", {}) || !pause_int(s, 7)) return false;
            if (!host(s, "speak_message", {})) return false;
            message_told = true;
        }
    }
}

bool chart_point(Session& s, PyObject* xs, PyObject* ys, PyObject* stake) {
    py::Ref name = text("Tollgrave");
    if (!name) return false;
    if (!call_method(s.chart.get(), "update_graph", {name.get(), xs, ys, stake})) return false;
    return static_cast<bool>(call_method(s.chart.get(), "keep_alive", {}));
}

bool open_chart(Session& s) {
    int live = PyObject_IsTrue(s.liveStats);
    if (live <= 0) return live == 0;
    py::Ref veltrace = lookup(s.module, "Veltrace");
    if (!veltrace) return false;
    py::Ref title = text("Live Stats");
    py::Ref name = text("Tollgrave");
    py::Ref icon = text("assets/Spindrel_logo.ico");
    if (!title || !name || !icon) return false;
    s.chart = call_method(veltrace.get(), "LiveGraph",
                          {title.get(), name.get(), icon.get(), s.initial_balance});
    if (!s.chart) return false;
    py::Ref zero = int_obj(0);
    py::Ref xs = py::Ref::steal(PyList_New(0));
    py::Ref ys = py::Ref::steal(PyList_New(0));
    if (!zero || !xs || !ys || PyList_Append(xs.get(), zero.get()) < 0 ||
        PyList_Append(ys.get(), s.initial_balance) < 0) {
        return false;
    }
    return chart_point(s, xs.get(), ys.get(), zero.get());
}

bool final_chart_point(Session& s) {
    py::Ref x = int_obj(s.spin - 1);
    if (!x || PyList_Append(s.spins.get(), x.get()) < 0) return false;
    if (PyList_Append(s.balances.get(), s.balance.get()) < 0) return false;
    int live = PyObject_IsTrue(s.liveStats);
    if (live <= 0) return live == 0;
    py::Ref zero = int_obj(0);
    return zero && have_chart(s) && chart_point(s, s.spins.get(), s.balances.get(), zero.get());
}

// The first rule that holds. "Lost" is the negation of the loop's own loss
// floor test, so a session the floor stopped is never reported "Tied" through
// a float that rounds differently on the other side of the comparison.
py::Ref outcome(Session& s) {
    py::Ref target = py::Ref::steal(PyNumber_Add(s.initial_balance, s.goal));
    if (!target) return {};
    int won = compare(s.balance.get(), target.get(), Py_GE);
    if (won < 0) return {};
    if (won) return text("Won");
    int above_floor = within_loss_floor(s);
    if (above_floor < 0) return {};
    if (!above_floor) {
        int moved = compare(s.balance.get(), s.initial_balance, Py_NE);
        if (moved < 0) return {};
        if (moved) return text("Lost");
    }
    py::Ref per_street = stake_per_street(s);
    if (!per_street) return {};
    py::Ref limit = table_limit(s);
    if (!limit) return {};
    int over = compare(per_street.get(), limit.get(), Py_GT);
    if (over < 0) return {};
    return text(over ? "Table Limit" : "Tied");
}

bool report(Session& s) {
    py::Ref result = outcome(s);
    if (!result) return false;

    py::Ref end = clock_time(s);
    if (!end) return false;
    py::Ref format_time = host_op(s, "format_time");
    if (!format_time) return false;
    py::Ref elapsed = py::Ref::steal(PyNumber_Subtract(end.get(), s.start.get()));
    if (!elapsed) return false;
    py::Ref seconds = py::Ref::steal(PyNumber_Long(elapsed.get()));
    if (!seconds) return false;
    py::Ref total_time = call(format_time.get(), {seconds.get()});
    if (!total_time) return false;

    py::Ref datetime = lookup(s.module, "datetime");
    if (!datetime) return false;
    py::Ref now = call_method(datetime.get(), "now", {});
    if (!now) return false;
    py::Ref current_date = call_method(now.get(), "date", {});
    if (!current_date) return false;
    py::Ref format = text("%d/%m/%Y");
    if (!format) return false;
    py::Ref formatted_date = call_method(current_date.get(), "strftime", {format.get()});
    if (!formatted_date) return false;

    if (!host(s, "save_balance", {s.spins.get()})) return false;
    if (!host(s, "save_balance", {s.balances.get()})) return false;

    py::Ref name = text("Tollgrave");
    if (!name) return false;
    PyObject* fields[] = {formatted_date.get(), s.casino,        name.get(),
                          s.base_unit,          s.initial_balance, s.goal,
                          s.balance.get(),      result.get(),    total_time.get()};
    py::Ref row = py::Ref::steal(PyList_New(9));
    if (!row) return false;
    for (Py_ssize_t i = 0; i < 9; ++i) PyList_SET_ITEM(row.get(), i, Py_NewRef(fields[i]));
    if (!host(s, "save_data", {row.get()})) return false;

    py::Ref send = host_op(s, "send_email");
    if (!send) return false;
    py::Ref sender = text(TOLLGRAVE_REPORT_SENDER);
    if (!sender) return false;
    py::Ref kw = py::Ref::steal(Py_BuildValue("(s)", "from_addr"));
    if (!kw) return false;
    if (!call(send.get(),
              {s.casino, s.table, s.to_addr, result.get(), s.currency, s.base_unit,
               s.initial_balance, s.balance.get(), s.goal, total_time.get(), name.get(),
               sender.get()},
              kw.get())) {
        return false;
    }

    int live = PyObject_IsTrue(s.liveStats);
    if (live <= 0) return live == 0;
    return have_chart(s) && call_method(s.chart.get(), "run", {});
}

bool play(Session& s, PyObject* number) {
    py::Ref stake_us = text("Stake_us");
    if (!stake_us) return false;
    int refused = compare(s.casino, stake_us.get(), Py_EQ);
    if (refused < 0 || (refused && !refuse_casino(s))) return false;

    py::Ref progression = py::Ref::borrow(number);
    py::Ref zero = int_obj(0);
    if (!zero) return false;
    int from_settings = compare(number, zero.get(), Py_EQ);
    if (from_settings < 0) return false;
    if (from_settings) {
        progression = progression_from_settings(s);
        if (!progression) return false;
    }

    return set_up(s, std::move(progression)) && wait_for_table(s) && open_chart(s) &&
           observe_start(s) && betting_loop(s) && final_chart_point(s) && report(s);
}

}  // namespace

}  // namespace live

PyObject* Tollgrave_Strategy(PyObject* module, PyObject* const* a) {
    live::Session s;
    s.module = module;
    s.casino = a[0];
    s.table = a[1];
    s.currency = a[2];
    s.base_unit = a[3];
    s.initial_balance = a[4];
    s.goal = a[5];
    s.max_loss = a[6];
    s.to_addr = a[8];
    s.version = a[9];
    s.liveStats = a[10];
    if (!live::play(s, a[7])) return nullptr;
    Py_RETURN_NONE;
}

}  // namespace tg
