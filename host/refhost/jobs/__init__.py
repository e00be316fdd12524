"""The jobs of the command line, one module each (install, play, plan, history), and what they
share: loading the engine, the exact odds, why a session stopped, the progress bar."""
