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
def delete_blocks_from_html_file(file_path: _Path, start_markers: Iterable[str]) -> None:
    """
    Removes all blocks of code in an HTML file starting with any marker in start_markers
    until the corresponding closing tag.
    
    :param file_path: Path to the HTML file.
    :param start_markers: List of start markers that signify the beginning of a block to remove.
    """
def delete_blocks_from_js_file(file_path: _Path, start_markers: Iterable[str]) -> None:
    """
    Removes all blocks of code in a file starting with any marker in start_markers until the next closing brace.
    
    :param file_path: Path to the JavaScript file.
    :param start_markers: List of start markers that signify the beginning of a block to remove.
    """

code1: str
code2: str
code3: str
code4: str
base_path: str
file_path_html: str
file_path_js: str
