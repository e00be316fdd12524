"""The casino "Stake_us" is refused: an error box on a hidden topmost root, then
the whole process ends with status 0 before anything is played or saved."""
import subprocess
import sys
import textwrap

SESSION = textwrap.dedent("""
    import Tollgrave

    def say(*words):
        print(*words, flush=True)  # os._exit does not flush

    class Root:
        def withdraw(self): say("withdraw")
        def attributes(self, *args): say("attributes", *args)
        def destroy(self): say("destroy")

    class Tk:
        def Tk(self):
            say("Tk")
            return Root()

    class Box:
        def showerror(self, title, message, **kw):
            say("showerror", repr(title), repr(message), sorted(kw), type(kw["parent"]).__name__)

    class Clock:
        def sleep(self, seconds): say("sleep", seconds)
        def time(self): say("time"); return 0.0

    class Host:
        def __getattr__(self, name):
            say("host", name)
            raise AttributeError(name)

    Tollgrave.tk, Tollgrave.messagebox = Tk(), Box()
    Tollgrave.time, Tollgrave.Spindrel = Clock(), Host()
    Tollgrave.Tollgrave_Strategy("Stake_us", "t", "USD", 1, 100, 10, 50, [2], "a@b", "v", True)
    say("returned")
""")


def test_stake_us_is_refused_and_the_process_exits(tmp_path):
    done = subprocess.run([sys.executable, "-c", SESSION], capture_output=True, text=True,
                          cwd=tmp_path, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [
        "Tk",
        "withdraw",
        "attributes -topmost True",
        "showerror 'Tollgrave' \"This strategy doesn't work on Live88 tables yet. \" ['parent'] Root",
        "sleep 1",
        "destroy",
    ]
    assert list(tmp_path.iterdir()) == []
