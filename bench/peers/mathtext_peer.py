#!/usr/bin/python3
"""Peer figure: matplotlib's mathtext laying out the labels of labels.tsv (second column).

Times MathTextParser('agg') parsing and laying out each label at 12 pt and 96 dpi, with
matplotlib's parse cache bypassed, so every call does the work a first label costs.
Nothing is drawn or written. Needs Debian's python3-matplotlib (run with /usr/bin/python3).

usage: bench/peers/mathtext_peer.py [seconds-per-label]
"""
import os
import sys
import time

import matplotlib
matplotlib.use("Agg")
from matplotlib.font_manager import FontProperties  # noqa: E402
from matplotlib.mathtext import MathTextParser  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def labels():
    with open(os.path.join(HERE, "labels.tsv"), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                yield line.split("\t")[1]


def main():
    budget = float(sys.argv[1]) if len(sys.argv) > 1 else 1.0
    parser = MathTextParser("agg")
    prop = FontProperties(family="serif", size=12)
    # parse() memoises its answers; the undecorated function is the layout itself.
    layout = parser._parse_cached.__wrapped__
    total = 0.0
    items = list(labels())
    for text in items:
        layout(parser, text, 96, prop)  # warm-up: fonts loaded, parser built
        n = 0
        start = time.perf_counter()
        while True:
            layout(parser, text, 96, prop)
            n += 1
            elapsed = time.perf_counter() - start
            if elapsed >= budget:
                break
        per = elapsed / n
        total += per
        print(f"{per * 1e6:12.1f} us  {text}")
    print(f"{total / len(items) * 1e6:12.1f} us  mean per label (matplotlib {matplotlib.__version__})")


if __name__ == "__main__":
    main()
