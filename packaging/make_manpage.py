#!/usr/bin/env python3
"""Writes the manual pages from the programs' own help, so that they never disagree.

make_manpage.py cli PROGRAM VERSION DATE OUT   orvanex-cli.1 from `PROGRAM --help` and the
                                               help of each command, nested commands too
make_manpage.py gui VERSION DATE OUT           orvanex.1
"""
import re
import subprocess
import sys


def roff(text):
    """Text for troff: backslashes escaped, no line taken for a request."""
    lines = []
    for line in text.replace("\\", "\\e").split("\n"):
        if line.startswith((".", "'")):
            line = "\\&" + line
        lines.append(line)
    return "\n".join(lines)


def help_of(program, path):
    out = subprocess.run([program, *path, "--help"], capture_output=True, text=True,
                         timeout=60)
    if out.returncode != 0:
        sys.exit(f"make_manpage: {' '.join([program, *path])} --help failed: {out.stderr}")
    return out.stdout.rstrip("\n")


def split_help(text):
    """(description, usage line, the rest) of a CLI11 help text."""
    description, usage, rest = [], "", []
    seen_usage = False
    for line in text.split("\n"):
        if not seen_usage and line.startswith("Usage:"):
            usage, seen_usage = line[len("Usage:"):].strip(), True
        elif seen_usage:
            rest.append(line)
        else:
            description.append(line)
    return "\n".join(description).strip(), usage, "\n".join(rest).strip("\n")


def subcommands(text):
    """The names listed under "Subcommands:" (or "SUBCOMMANDS:")."""
    names, inside = [], False
    for line in text.split("\n"):
        if re.match(r"^(Subcommands|SUBCOMMANDS):\s*$", line):
            inside = True
            continue
        if inside:
            m = re.match(r"^  (\S+)", line)
            if m:
                names.append(m.group(1))
            elif line.strip() and not line.startswith(" "):
                inside = False
    return names


def cli_page(program, version, date):
    top = help_of(program, [])
    description, usage, rest = split_help(top)
    page = [f'.TH ORVANEX-CLI 1 "{date}" "orvanex-cli {version}" "User Commands"',
            ".SH NAME", "orvanex-cli \\- catalogue storage volumes and search them from a terminal",
            ".SH SYNOPSIS", ".B orvanex-cli", roff(usage.split(" ", 1)[1] if " " in usage else ""),
            ".SH DESCRIPTION", roff(description or "Drives an Orvanex catalog."),
            ".SH OPTIONS", ".nf", roff(rest), ".fi", ".SH COMMANDS"]
    stack = [[name] for name in subcommands(top)]
    stack.reverse()
    while stack:
        path = stack.pop()
        text = help_of(program, path)
        sub_description, sub_usage, sub_rest = split_help(text)
        page += [f".SS {roff(' '.join(path))}"]
        if sub_description:
            page += [roff(sub_description), ".PP"]
        page += [".nf", roff(("Usage: " + sub_usage).replace(program, "orvanex-cli"))]
        if sub_rest:
            page += ["", roff(sub_rest)]
        page += [".fi"]
        nested = [path + [name] for name in subcommands(text)]
        stack.extend(reversed(nested))
    page += [".SH EXIT STATUS",
             "0 when the command did its work, 1 when nothing was found or the command was "
             "refused (nothing changed), 2 when a file is damaged or unreadable, 64 on a usage "
             "error.",
             ".SH SEE ALSO", ".BR orvanex (1)"]
    return "\n".join(page) + "\n"


def gui_page(version, date):
    return "\n".join([
        f'.TH ORVANEX 1 "{date}" "orvanex {version}" "User Commands"',
        ".SH NAME", "orvanex \\- catalogue storage volumes and browse them offline",
        ".SH SYNOPSIS", ".B orvanex", "[\\fIFILE\\fR]",
        ".SH DESCRIPTION",
        "Orvanex catalogues a disk, a USB stick, a CD-ROM, a network share or one folder "
        "once; afterwards its folders and files can be browsed, searched and annotated, and "
        "the thumbnails of its pictures looked at, while the volume itself is elsewhere. "
        "Each volume is one file of the catalog folder.",
        ".PP",
        "The window opens on the catalog chosen last, by default the folder Volumes of "
        "Orvanex's data folder.",
        ".SH ARGUMENTS",
        ".TP", ".I FILE.cat",
        "A volume file of the catalog: the window opens showing that volume.",
        ".TP", ".I FILE.lim",
        "A picture library: its window opens at the start.",
        ".SH SEE ALSO", ".BR orvanex-cli (1)",
    ]) + "\n"


def main():
    if len(sys.argv) == 6 and sys.argv[1] == "cli":
        text = cli_page(sys.argv[2], sys.argv[3], sys.argv[4])
        out = sys.argv[5]
    elif len(sys.argv) == 5 and sys.argv[1] == "gui":
        text = gui_page(sys.argv[2], sys.argv[3])
        out = sys.argv[4]
    else:
        sys.exit(__doc__)
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
