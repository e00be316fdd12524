"""What the web host answers when it refuses a request's document."""
from ..plan_rule import PlanError


class Refusal(PlanError):
    """The request is refused; the message says why, in one line. ``field`` names the form's
    field at fault and ``code`` the kind of fault, so a page can say it in its own words beside
    its own field. A plan's own values are refused by the plan rule's PlanError, this type's
    base, so one handler answers both."""
