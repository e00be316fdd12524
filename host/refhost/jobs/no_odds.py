"""Why a plan has no exact odds: the one-line reason a report prints, and of what kind. A solve
past its max_states is a plan other methods may still answer (rarest states left out, a Monte
Carlo); any other refusal is a plan without exact odds."""
import tollgrave_odds


StateLimitError = tollgrave_odds.StateLimitError


class PastTheCap(str):
    """The reason, when the solve reached its max_states."""


def reason(error):
    """The one-line reason of a solver's ValueError, a PastTheCap when it was the state cap."""
    return PastTheCap(error) if isinstance(error, tollgrave_odds.StateLimitError) else str(error)


def past_the_cap(r):
    return isinstance(r, PastTheCap)
