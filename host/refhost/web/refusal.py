"""What the web host answers when it refuses a request's document."""


class Refusal(ValueError):
    """The request is refused; the message says why, in one line. ``field`` names the form's
    field at fault and ``code`` the kind of fault, so a page can say it in its own words beside
    its own field."""

    def __init__(self, message, field=None, code=None):
        super().__init__(message)
        self.field = field
        self.code = code

    def where(self):
        return {k: v for k, v in (("field", self.field), ("code", self.code)) if v is not None}
