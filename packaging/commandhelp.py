#!/usr/bin/env python3
"""Writes a help2man include file: a COMMANDS section made from each
command's own --help, then the sections of FIXED, so that the manual
page lists every command's options exactly as the program knows them.

Usage: commandhelp.py PROGRAM FIXED OUTPUT [COMMAND...]
"""
import re
import subprocess
import sys


def roff(text):
    """Plain text as roff: backslashes kept, no line read as a request."""
    text = text.replace("\\", "\\e")
    return re.sub(r"^([.'])", r"\\&\1", text, flags=re.M)


def term(text):
    """An option or argument name in bold, its value's name in italics."""
    parts = []
    for piece in re.split(r"(<[^>]*>)", text):
        if piece.startswith("<") and piece.endswith(">"):
            parts.append("\\fI" + roff(piece[1:-1]) + "\\fR")
        elif piece:
            parts.append("\\fB" + roff(piece).replace("-", "\\-") + "\\fR")
    return "".join(parts)


def command_section(program, command):
    """One command's --help (as QCommandLineParser writes it) as roff."""
    help_text = subprocess.run([program, command, "--help"], check=True, capture_output=True,
                               text=True).stdout
    lines = help_text.rstrip("\n").split("\n")
    usage = lines[0].removeprefix("Usage: ")
    out = ['.SS "' + roff(command) + '"', ".B " + roff(usage).replace("-", "\\-")]
    entries = []  # [term, text] of the current list
    paragraph = []
    for line in lines[1:]:
        if line in ("Options:", "Arguments:"):
            if paragraph:
                out += [".PP"] + [roff(text) for text in paragraph]
                paragraph = []
            continue
        match = re.match(r"^  (\S.*?)(?: {2,}(\S.*))?$", line)
        if match:
            entries.append([match.group(1), match.group(2) or ""])
        elif line.startswith("   ") and entries:
            entries[-1][1] += " " + line.strip()
        elif line.strip():
            paragraph.append(line)
        elif paragraph:
            out += [".PP"] + [roff(text) for text in paragraph]
            paragraph = []
    if paragraph:
        out += [".PP"] + [roff(text) for text in paragraph]
    for name, text in entries:
        out += [".TP", term(name), roff(text)]
    return "\n".join(out)


def main():
    program, fixed, output = sys.argv[1:4]
    commands = sys.argv[4:]
    text = ""
    if commands:
        text = "[COMMANDS]\n" + "\n".join(command_section(program, c) for c in commands) + "\n\n"
    with open(fixed, encoding="utf-8") as source:
        text += source.read()
    with open(output, "w", encoding="utf-8") as target:
        target.write(text)


if __name__ == "__main__":
    main()
