#!/usr/bin/env python3
"""Runs one sample game (or the bundled game) headless for about two seconds and checks
what it did: a clean exit, no exception or warning in its output, and a screenshot that
shows the picture the sample is meant to draw (its main colours, not one flat colour).

    check_sample.py <velmora executable> <game folder> [screenshot folder]

The screenshot is kept in the given folder (for a look after a failure).
"""
import os
import re
import socket
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from importlib.machinery import SourceFileLoader  # noqa: E402

shots = SourceFileLoader("screenshot_test", os.path.join(sys.path[0], "screenshot-test")).load_module()

SHOT_TICK = 120

# Colours each game must show (r, g, b), at least MIN_PIXELS of each within TOLERANCE.
EXPECTED = {
    "01_sprites": {"background": (20, 24, 40), "ship": (40, 190, 170), "hero": (240, 120, 40),
                   "untextured sprite": (60, 200, 90)},
    "02_animation": {"sky": (40, 120, 170), "grass": (60, 150, 70), "hero": (240, 120, 40)},
    "03_labels": {"background": (250, 245, 230), "blue text": (30, 110, 200), "box": (255, 215, 0),
                  "text": (0, 0, 0)},
    "04_input": {"background": (30, 30, 30), "player": (80, 160, 255), "text": (255, 255, 255)},
    "05_collisions": {"background": (25, 25, 35), "rock": (110, 110, 120), "coin": (255, 220, 60)},
    "06_render_targets": {"badge": (200, 40, 60), "background target": (70, 90, 110),
                          "badge border": (255, 255, 255)},
    "07_camera": {"space": (8, 8, 24), "ship": (40, 190, 170), "coin": (255, 220, 60)},
    "08_sound": {"background": (30, 20, 50), "playtime bar": (120, 220, 160), "gain bar": (240, 180, 60)},
    "09_menu": {"background": (24, 28, 48), "selected button": (250, 170, 40), "button": (70, 80, 120)},
    "11_http": {"background": (20, 30, 30), "answer card": (40, 140, 90), "text": (255, 255, 255)},
    "10_save_load": {"grass": (70, 130, 60), "first flower": (240, 80, 120), "stem": (30, 90, 30)},
    "12_console": {"game": (235, 240, 250), "console": (0, 0, 0), "console text": (255, 255, 255)},
    "13_replay": {"background": (25, 25, 45), "ship": (90, 220, 140), "rock": (150, 150, 160)},
    "mygame": {"background": (16, 20, 36), "paddle": (90, 200, 255), "ball": (255, 220, 80)},
    "new_game": {"background": (30, 40, 60), "ship": (40, 190, 170)},
}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# The HTTP sample fetches from its own server, so it must know the port.
EXTRA_ARGS = {"11_http": lambda: ["--set", "httpserver.port", str(free_port())]}

MIN_PIXELS = 40
TOLERANCE = 12

# Output that means something went wrong: exceptions and errors of the framework, drawing
# failures, nil values the game leaned on, and warning or error lines of the log
# ("#" and "!" after the level mark).
BAD_OUTPUT = re.compile(r"\* EXCEPTION|\* ERROR|\* WARNING|Failed to convert|^[#!] \d", re.M)


def check(engine, game, name, out_dir):
    failures = []
    shot_path = os.path.join(out_dir, name + ".png")
    if os.path.exists(shot_path):
        os.remove(shot_path)
    status, output = shots.take_screenshot(engine, game, SHOT_TICK, shot_path,
                                           extra_args=EXTRA_ARGS.get(name, lambda: [])())
    if status != 0:
        failures.append("exited %d" % status)
    bad = [line for line in output.splitlines() if BAD_OUTPUT.search(line)]
    if bad:
        failures.append("its output reports problems:\n  " + "\n  ".join(bad[:20]))
    if not os.path.isfile(shot_path):
        failures.append("no screenshot was taken")
        return failures, output
    image = shots.read_png(shot_path)
    # Count colours on every second pixel of every second row: plenty for shapes of this size.
    counts = {}
    rgba = image.rgba
    for y in range(0, image.height, 2):
        row = y * image.width * 4
        for i in range(row, row + image.width * 4, 8):
            key = bytes(rgba[i:i + 3])
            counts[key] = counts.get(key, 0) + 1
    if len(counts) < 3:
        failures.append("the screenshot holds %d colour(s) only" % len(counts))
    for what, want in EXPECTED.get(name, {}).items():
        seen = sum(n for colour, n in counts.items()
                   if all(abs(c - w) <= TOLERANCE for c, w in zip(colour, want)))
        if seen * 4 < MIN_PIXELS:
            failures.append("%s %s: %d pixels of that colour, expected at least %d" % (what, want, seen * 4, MIN_PIXELS))
    return failures, output


def main():
    engine, game = sys.argv[1], sys.argv[2]
    out_dir = sys.argv[3] if len(sys.argv) > 3 else os.getcwd()
    os.makedirs(out_dir, exist_ok=True)
    name = os.path.basename(os.path.normpath(game))
    if name not in EXPECTED:
        print("FAIL: %s has no expected colours in %s" % (name, __file__), file=sys.stderr)
        return 1
    failures, output = check(engine, game, name, out_dir)
    if failures:
        for failure in failures:
            print("FAIL: %s: %s" % (name, failure), file=sys.stderr)
        print("--- output of the run (last lines) ---\n" + "\n".join(output.splitlines()[-40:]), file=sys.stderr)
        return 1
    print("%s: ran, no problems logged, screenshot shows the expected colours" % name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
