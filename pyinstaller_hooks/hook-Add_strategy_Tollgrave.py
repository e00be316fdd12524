"""What Add_strategy_Tollgrave imports while it loads and installs, unseen by PyInstaller's analysis.

tempfile: the installer rewrites the host's files through a temporary file beside them.
"""

hiddenimports = ["os", "sys", "tempfile"]
