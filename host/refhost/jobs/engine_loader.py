"""Loading the strategy engine and the installer, with one clear line when they are missing."""
import importlib
import os

from ..job import JobError


def load_engine():
    try:
        return importlib.import_module("Tollgrave")
    except ModuleNotFoundError as e:
        if e.name != "Tollgrave":
            raise JobError(f"the strategy engine Tollgrave cannot load: {e}") from None
        raise JobError("the strategy engine Tollgrave is not installed; build it with "
                       "scripts/dev-install") from None
    except Exception as e:  # noqa: BLE001 - pyautogui and friends fail in many ways without a display
        hint = "" if os.environ.get("DISPLAY") else \
            " (it needs a display: run under xvfb-run, or use scripts/run-main)"
        raise JobError(f"the strategy engine Tollgrave cannot load: "
                       f"{type(e).__name__}: {e}{hint}") from None
