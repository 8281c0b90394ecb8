#!/usr/bin/env python3
"""Prints each link of the Markdown files given that does not resolve inside ROOT, one a line
("FILE:LINE: TARGET: why"), and exits 1 if there is any.

    broken-links.py ROOT FILE.md...

A link is an inline link or picture, [text](target) or ![text](target), a reference definition
[name]: target, or an autolink <scheme:...>; code blocks and code spans hold none. A relative
target must name a file or folder inside ROOT (relative to the file that links it); its #anchor,
or a bare #anchor, must be a heading of the Markdown file it names, by the anchors that Markdown
viewers give headings (lower case, punctuation dropped, spaces as hyphens, a repeated one
numbered). A target with a scheme (https:, mailto:) leads outside ROOT, and counts as broken.
"""
import os
import re
import sys

INLINE = re.compile(r"!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]\(\s*<?([^)\s>]*)>?(?:\s+[\"'(][^)]*)?\)")
REFERENCE = re.compile(r"^ {0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s.*)?$")
AUTOLINK = re.compile(r"<([A-Za-z][A-Za-z0-9+.-]+:[^<>\s]*)>")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")
FENCE = re.compile(r"^ {0,3}(```+|~~~+)")
HEADING = re.compile(r"^ {0,3}#{1,6}\s+(.*?)\s*#*\s*$")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")


def prose_lines(path):
    """The file's lines outside fenced code blocks, with their numbers."""
    fence = None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            opening = FENCE.match(line)
            if fence is None and opening:
                fence = opening.group(1)[0] * 3
            elif fence is not None:
                if line.strip().startswith(fence):
                    fence = None
            else:
                yield number, line


def anchors(path):
    found = set()
    counts = {}
    for _, line in prose_lines(path):
        heading = HEADING.match(line)
        if not heading:
            continue
        text = CODE_SPAN.sub(lambda m: m.group(2), heading.group(1))
        text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)
        slug = re.sub(r"[^\w\- ]", "", text.lower()).replace(" ", "-")
        count = counts.get(slug, 0)
        counts[slug] = count + 1
        found.add(slug if count == 0 else f"{slug}-{count}")
    return found


def links(path):
    for number, line in prose_lines(path):
        line = CODE_SPAN.sub("", line)
        reference = REFERENCE.match(line)
        if reference:
            yield number, reference.group(1)
            continue
        found = [match for pattern in (INLINE, AUTOLINK) for match in pattern.finditer(line)]
        for match in sorted(found, key=lambda m: m.start()):
            yield number, match.group(1)


def broken(root, path):
    root = os.path.realpath(root)
    for number, target in links(path):
        where = f"{path}:{number}: {target}"
        if SCHEME.match(target):
            yield f"{where}: leads outside {root}"
            continue
        name, _, anchor = target.partition("#")
        named = os.path.realpath(os.path.join(os.path.dirname(path), name)) if name else os.path.realpath(path)
        if os.path.commonpath([root, named]) != root:
            yield f"{where}: leads outside {root}"
        elif not os.path.exists(named):
            yield f"{where}: no such file"
        elif anchor and (not named.endswith(".md") or anchor not in anchors(named)):
            yield f"{where}: no such heading"


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root, files = sys.argv[1], sys.argv[2:]
    found = [line for path in files for line in broken(root, path)]
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
