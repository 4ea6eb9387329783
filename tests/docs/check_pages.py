#!/usr/bin/env python3
"""The pages of the manual (README.md, HACKING.md, docs/*.md) against the programs.

Every option that a command of pelerin, pelerin-logger or pelerin-encode names in a shell
block of the pages must be one that the program's --help text or its manual page knows, and
every relative link between the pages must lead to a file that exists (and, where it names
one, to a heading of that page).

    check_pages.py SOURCE_DIR PELERIN PELERIN_LOGGER PELERIN_ENCODE
"""
import os
import re
import subprocess
import sys

SHELL_TAGS = {"sh", "shell", "bash", "console"}
PROGRAMS = ("pelerin", "pelerin-logger", "pelerin-encode")


def pages(root):
    found = [os.path.join(root, "README.md"), os.path.join(root, "HACKING.md")]
    docs = os.path.join(root, "docs")
    found += sorted(os.path.join(docs, n) for n in os.listdir(docs) if n.endswith(".md"))
    return found


def shell_blocks(text):
    """The shell blocks of a page: fenced ones tagged as shell, and indented ones."""
    lines = text.split("\n")
    blocks, i = [], 0
    while i < len(lines):
        fence = re.match(r"^```\s*(\S*)", lines[i])
        if fence:
            j = i + 1
            while j < len(lines) and not lines[j].startswith("```"):
                j += 1
            if fence.group(1) in SHELL_TAGS:
                blocks.append((i + 2, lines[i + 1:j]))
            i = j + 1
        elif lines[i].startswith("    ") and (i == 0 or not lines[i - 1].strip()):
            j = i
            while j < len(lines) and (lines[j].startswith("    ") or not lines[j].strip()):
                j += 1
            blocks.append((i + 1, [line[4:] for line in lines[i:j]]))
            i = j
        else:
            i += 1
    return blocks


def command_word(words):
    """Where the command of a simple command stands: after sudo, its user and VAR=value."""
    k = 0
    while k < len(words):
        if words[k] in ("sudo", "env", "exec", "time"):
            k += 1
        elif words[k] == "-u":
            k += 2
        elif re.match(r"^[A-Za-z_][A-Za-z0-9_]*=", words[k]):
            k += 1
        else:
            break
    return k


def commands(block):
    """(line number, program, options) of every command of the programs in a block."""
    start, lines = block
    joined = []
    for offset, line in enumerate(lines):
        if joined and joined[-1][1].endswith("\\"):
            joined[-1] = (joined[-1][0], joined[-1][1][:-1] + " " + line.strip())
        else:
            joined.append((start + offset, line))
    found = []
    for number, line in joined:
        line = re.sub(r"^\s*\$ ", "", line)
        if line.lstrip().startswith("#"):
            continue
        for part in re.split(r"\|\||&&|[|;&()]", line):
            words = part.split()
            k = command_word(words)
            if k < len(words) and os.path.basename(words[k]) in PROGRAMS:
                options = [re.sub(r"=.*", "", w.strip("'\"[]{}")) for w in words[k + 1:]]
                options = [o for o in options if re.fullmatch(r"--[a-z][a-z0-9-]*", o)]
                found.append((number, os.path.basename(words[k]), options))
    return found


def known_options(program, manual):
    help_text = subprocess.run([program, "--help"], capture_output=True, text=True,
                               check=False).stdout
    with open(manual, encoding="utf-8") as f:
        page = f.read().replace("\\-", "-")
    return set(re.findall(r"--[a-z][a-z0-9-]*", help_text + page))


def slug(heading):
    heading = re.sub(r"[`*_]", "", heading.strip().lower())
    heading = re.sub(r"[^\w\- ]", "", heading)
    return heading.replace(" ", "-")


def anchors(path):
    with open(path, encoding="utf-8") as f:
        text = re.sub(r"^```.*?^```", "", f.read(), flags=re.M | re.S)
    seen, result = {}, set()
    for heading in re.findall(r"^#{1,6} (.+)$", text, flags=re.M):
        base = slug(heading)
        n = seen.get(base, 0)
        seen[base] = n + 1
        result.add(base if n == 0 else f"{base}-{n}")
    return result


def links(text):
    text = re.sub(r"^```.*?^```", "", text, flags=re.M | re.S)
    text = re.sub(r"`[^`\n]*`", "", text)
    return re.findall(r"\]\(([^)\s]+)\)", text)


def main():
    root, pelerin, logger, encode = sys.argv[1:5]
    known = {
        "pelerin": known_options(pelerin, os.path.join(root, "doc/pelerin.1.in")),
        "pelerin-logger": known_options(logger, os.path.join(root, "doc/pelerin-logger.1.in")),
        "pelerin-encode": known_options(encode, os.path.join(root, "doc/pelerin-encode.1.in")),
    }
    failures, checked_options, checked_links = [], 0, 0
    for page in pages(root):
        name = os.path.relpath(page, root)
        with open(page, encoding="utf-8") as f:
            text = f.read()
        for block in shell_blocks(text):
            for number, program, options in commands(block):
                for option in options:
                    checked_options += 1
                    if option not in known[program]:
                        failures.append(f"{name}:{number}: {program} has no option {option}")
        for target in links(text):
            if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                continue
            checked_links += 1
            path, _, fragment = target.partition("#")
            full = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
            if not os.path.isfile(full):
                failures.append(f"{name}: the link {target} leads to no file")
            elif fragment and full.endswith(".md") and fragment not in anchors(full):
                failures.append(f"{name}: the link {target} names no heading of its page")
    for failure in failures:
        print(failure)
    print(f"{checked_options} options and {checked_links} links checked, "
          f"{len(failures)} wrong")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
