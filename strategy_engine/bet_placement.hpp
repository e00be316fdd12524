// Bet placement: the current stake of a live session turned into chip
// selections, street clicks and double presses through the host.
#pragma once

#include "live_session.hpp"

namespace tg::live {

// Places bet_amount on the nine selected streets, in the plan shape the host
// asks for. False with an error set; the clicks made so far stay on the table.
bool place_bet(Session& s);

}  // namespace tg::live
