#!/usr/bin/env python3
"""Every Ruby block of the guides is code that the test suite runs: each ```ruby block in
docs/*.md must appear, line for line (indentation aside), in a sample, the bundled game or
the starter game, all of which run headless in the suite. Every relative link of a guide
must name a file that exists, and every sample must be named by some guide.

    docs_code_test.py <source folder>
"""
import glob
import os
import re
import sys


def ruby_blocks(text):
    return re.findall(r"^```ruby\n(.*?)^```", text, re.M | re.S)


def normalised(lines):
    return [line.strip() for line in lines if line.strip()]


def contains(haystack, needle):
    n = len(needle)
    return any(haystack[i:i + n] == needle for i in range(len(haystack) - n + 1))


def main():
    root = sys.argv[1]
    sources = {}
    for pattern in ("samples/*/app/*.rb", "mygame/app/*.rb", "scripts/new-game-template/app/*.rb"):
        for path in glob.glob(os.path.join(root, pattern)):
            with open(path) as f:
                sources[os.path.relpath(path, root)] = normalised(f.read().splitlines())
    guides = sorted(glob.glob(os.path.join(root, "docs", "*.md")))
    failures, blocks = [], 0
    all_text = ""
    for guide in guides:
        with open(guide) as f:
            text = f.read()
        all_text += text
        name = os.path.relpath(guide, root)
        for block in ruby_blocks(text):
            blocks += 1
            wanted = normalised(block.splitlines())
            if not any(contains(lines, wanted) for lines in sources.values()):
                failures.append("%s: this block is in no sample:\n%s" % (name, block))
        for link in re.findall(r"\]\(([^)#:]+)(?:#[^)]*)?\)", text):
            if not os.path.exists(os.path.join(os.path.dirname(guide), link)):
                failures.append("%s: link to a missing file: %s" % (name, link))
    for sample in sorted(glob.glob(os.path.join(root, "samples", "*", ""))):
        folder = os.path.basename(os.path.dirname(sample))
        if folder not in all_text:
            failures.append("no guide names the sample %s" % folder)
    if not guides or blocks == 0:
        failures.append("no guides or no Ruby blocks found under %s/docs" % root)
    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    if failures:
        return 1
    print("%d Ruby blocks in %d guides, each found in a tested game" % (blocks, len(guides)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
