"""An exception in one line for the API, with no absolute path of the server in it."""
import os


def describe(error, root=None):
    """An exception in one line, for the API: a file's path shown within the runtime folder,
    never as the server's absolute path."""
    if isinstance(error, OSError) and error.strerror:
        where = error.filename
        if where is not None and root is not None:
            try:
                where = os.path.relpath(where, root)
            except ValueError:
                where = os.path.basename(str(where))
        return error.strerror + (f" ({where})" if where is not None else "")
    text = str(error)
    if root is not None:
        text = text.replace(str(root) + os.sep, "")
    return f"{type(error).__name__}: {text}" if text else type(error).__name__
