#!/usr/bin/env python3
"""Reads what OpenAL's wave-file output recorded and describes the tones in it.

The recording is a RIFF/WAVE file of 32-bit float samples (WAVE_FORMAT_EXTENSIBLE or
WAVE_FORMAT_IEEE_FLOAT). A recording cut short (the process died before the header was
finished) is read up to the end of the file.

  wave_tones.py segments FILE [left|right] [threshold]
      one line per stretch of sound: start, duration, frequency (Hz, from zero crossings)
      and RMS level, separated by spaces; silences shorter than 20 ms do not split a stretch
  wave_tones.py gaps FILE START END [left|right]
      the longest run of silence (seconds) between START and END seconds
  wave_tones.py info FILE
      channels, rate and length in seconds
"""
import array
import math
import struct
import sys

FLOAT_SUBFORMAT = b"\x03\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71"
SILENCE = 1e-3


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise SystemExit(f"{path}: not a RIFF/WAVE file")
    pos, channels, rate, samples = 12, 0, 0, None
    while pos + 8 <= len(data):
        kind, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = pos + 8
        if kind == b"fmt ":
            tag, channels, rate = struct.unpack("<HHI", data[body:body + 8])
            bits = struct.unpack("<H", data[body + 14:body + 16])[0]
            if tag == 0xFFFE:
                if data[body + 24:body + 40] != FLOAT_SUBFORMAT:
                    raise SystemExit(f"{path}: extensible, but not float samples")
            elif tag != 3:
                raise SystemExit(f"{path}: format tag {tag}, not float")
            if bits != 32:
                raise SystemExit(f"{path}: {bits}-bit samples")
        elif kind == b"data":
            # An unfinished header says 0 (or too much): take what the file holds.
            end = len(data) if size == 0 or body + size > len(data) else body + size
            end -= (end - body) % (4 * max(channels, 1))
            samples = array.array("f")
            samples.frombytes(data[body:end])
            if sys.byteorder != "little":
                samples.byteswap()
            break
        pos = body + size + (size & 1)
    if samples is None or not channels:
        raise SystemExit(f"{path}: no fmt or data chunk")
    return channels, rate, samples


def channel(path, which):
    channels, rate, samples = read(path)
    index = 1 if which == "right" and channels > 1 else 0
    return rate, samples[index::channels]


def segments(rate, x, threshold=0.01, bridge=0.02):
    """Stretches where 5 ms windows peak above the threshold."""
    window = max(1, rate // 200)
    loud = []
    for start in range(0, len(x), window):
        chunk = x[start:start + window]
        loud.append(bool(chunk) and max(max(chunk), -min(chunk)) > threshold)
    spans, begin, quiet = [], None, 0
    bridge_windows = max(1, int(bridge * rate / window))
    for i, is_loud in enumerate(loud + [False] * (bridge_windows + 1)):
        if is_loud:
            if begin is None:
                begin = i
            quiet = 0
        elif begin is not None:
            quiet += 1
            if quiet > bridge_windows:
                spans.append((begin * window, (i - quiet + 1) * window))
                begin, quiet = None, 0
    # Refine the edges to the sample.
    out = []
    for a, b in spans:
        a = max(0, a - window)
        b = min(len(x), b + window)
        while a < b and abs(x[a]) <= threshold:
            a += 1
        while b > a and abs(x[b - 1]) <= threshold:
            b -= 1
        if b - a >= window:
            out.append((a, b))
    return out


def frequency(x, rate, a, b):
    """The tone's pitch from the periods between upward zero crossings. Periods far from the
    median (a short silence bridged inside the stretch, the jump of a seek) are left out, so
    they do not pull the pitch down; the gaps themselves are what `gaps` measures."""
    ups = [i for i in range(a + 1, b) if x[i - 1] < 0.0 <= x[i]]
    if len(ups) < 2:
        return 0.0
    periods = [q - p for p, q in zip(ups, ups[1:])]
    median = sorted(periods)[len(periods) // 2]
    kept = [p for p in periods if 0.5 * median <= p <= 1.5 * median]
    return len(kept) * rate / sum(kept)


def rms(x, a, b):
    if b <= a:
        return 0.0
    return math.sqrt(sum(v * v for v in x[a:b]) / (b - a))


def longest_silence(x, a, b):
    longest = run = 0
    for v in x[a:b]:
        run = run + 1 if abs(v) < SILENCE else 0
        longest = max(longest, run)
    return longest


def main(argv):
    if len(argv) < 3:
        raise SystemExit(__doc__)
    command, path = argv[1], argv[2]
    if command == "info":
        channels, rate, samples = read(path)
        print(channels, rate, "%.3f" % (len(samples) / channels / rate))
    elif command == "segments":
        rate, x = channel(path, argv[3] if len(argv) > 3 else "left")
        threshold = float(argv[4]) if len(argv) > 4 else 0.01
        for a, b in segments(rate, x, threshold):
            print("%.3f %.3f %.1f %.4f" % (a / rate, (b - a) / rate, frequency(x, rate, a, b),
                                           rms(x, a, b)))
    elif command == "gaps":
        rate, x = channel(path, argv[5] if len(argv) > 5 else "left")
        a, b = int(float(argv[3]) * rate), int(float(argv[4]) * rate)
        print("%.4f" % (longest_silence(x, a, b) / rate))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
