# Importing the module installs the strategy into the host's page; these are
# what the install leaves as the module's attributes.
import os as os
import sys as sys
from collections.abc import Iterable
from os import PathLike
from typing import TypeAlias

_Path: TypeAlias = str | bytes | PathLike[str] | PathLike[bytes] | int

def add_code_after_line(file_path: _Path, code_to_add: str, target_line: str) -> None: ...
def add_code_after_two_lines(file_path: _Path, code_to_add: str, target_line: str) -> None: ...
def add_code_after_three_lines(file_path: _Path, code_to_add: str, target_line: str) -> None: ...
def delete_blocks_from_html_file(file_path: _Path, start_markers: Iterable[str]) -> None: ...
def delete_blocks_from_js_file(file_path: _Path, start_markers: Iterable[str]) -> None: ...

code1: str
code2: str
code3: str
code4: str
base_path: str
file_path_html: str
file_path_js: str
