// One live session of Tollgrave_Strategy: the state its three stages share
// (start and shutdown, the spin loop, bet placement) and the small helpers
// they all use to reach the host. Every helper resolves its module-level name
// at the moment it runs, so a host that swaps `Spindrel` or `time` mid-session
// is followed. Like the rest of the engine, each value is checked where it is
// made: the helpers take live objects only.
#pragma once

#include "names.hpp"

#include <initializer_list>

namespace tg::live {

struct Session {
    PyObject* module = nullptr;

    // The arguments, borrowed from the caller for the whole call.
    PyObject* casino = nullptr;
    PyObject* table = nullptr;
    PyObject* currency = nullptr;
    PyObject* base_unit = nullptr;
    PyObject* initial_balance = nullptr;
    PyObject* goal = nullptr;
    PyObject* max_loss = nullptr;
    PyObject* to_addr = nullptr;
    PyObject* version = nullptr;
    PyObject* liveStats = nullptr;

    py::Ref prog;          // the user's multipliers followed by 1000 twos
    py::Ref balance;       // running balance, rounded after each change
    py::Ref last_balance;  // the peak
    py::Ref bet_amount;    // total stake of the next bet over the nine streets
    py::Ref prog_product;
    long long counter = -1;  // progression level; -1 is the base level
    long long spin = 1;
    int win_on_first = 1;
    py::Ref spins;     // chart x values
    py::Ref balances;  // chart y values
    py::Ref winning_streets_counter;  // the street tally
    py::Ref winning_streets;          // the selection, best first
    py::Ref winning_numbers;          // the 27 numbers of the selection
    py::Ref result;                   // the last number read from the table
    py::Ref chart;                    // only when liveStats was true at the start
    py::Ref start;
};

// Spindrel.op itself, `Spindrel` looked up now. Fetched before the arguments
// are worked out, as a call expression does.
py::Ref host_op(Session& s, const char* op);

// Spindrel.op(*args), `Spindrel` looked up now.
py::Ref host(Session& s, const char* op, std::initializer_list<PyObject*> args);

// Spindrel.op(casino, table, *extra), `Spindrel` looked up now.
template <class... Extra>
py::Ref at_table(Session& s, const char* op, Extra*... extra) {
    py::Ref method = host_op(s, op);
    if (!method) return {};
    return call(method.get(), {s.casino, s.table, extra...});
}

// The truth of Spindrel.op(casino, table): 1, 0, or -1 with an error set.
int ask_table(Session& s, const char* op);

// time.sleep(seconds), with an int or a float pause as the session gives it.
bool pause_int(Session& s, long seconds);
bool pause_float(Session& s, double seconds);

// bool(a OP b), through the operator itself (no identity shortcut).
int compare(PyObject* a, PyObject* b, int op);

using py::text;

// The stake per street: round(bet_amount / 9, 2).
py::Ref stake_per_street(Session& s);

// Spindrel.max_bets(casino, table)[2]
py::Ref table_limit(Session& s);

// winning_streets = top_nine_streets(tally); winning_numbers = get_flat_numbers_from_streets(...)
bool select_streets(Session& s);

// False with UnboundLocalError when no chart was opened (liveStats was false
// then and has turned true since).
bool have_chart(Session& s);

// round(9 * base_unit, 2): the stake at the base level.
py::Ref base_stake(Session& s);

// balance - bet_amount >= initial_balance - max_loss: losing the next stake
// would not take the balance below the loss floor. 1, 0, or -1 with an error.
int within_loss_floor(Session& s);

// The two stages of the spin loop.
bool observe_start(Session& s);
bool betting_loop(Session& s);

}  // namespace tg::live
