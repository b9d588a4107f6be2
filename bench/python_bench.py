"""What calling the toolkit from Python costs, beside the same work in C++.

On a 1920 x 1080 frame: each operation called from Python (a new image
back) against the same copy-and-operate loop timed in C++ alone, as a ratio
(goal: at most 1.03); a numpy copy of the frame as the memory anchor; and
two threads on two frames against one after another (goal: at most 0.6 on
two cores).

    PYTHONPATH=build/native/python /usr/bin/python3 bench/python_bench.py [RUNS]
"""
import concurrent.futures
import os
import statistics
import sys
import time

import numpy as np

import zarn
from zarn import _zarn

RUNS = int(sys.argv[1]) if len(sys.argv) > 1 else 15
ROWS = [("blur", ["radius=8"], {"radius": 8}),
        ("saturation", ["percent=50"], {"percent": 50}),
        ("mirror-horizontal", [], {})]


def median_seconds(call, runs=RUNS):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


frame = zarn.Image.from_array(np.random.default_rng(1).integers(0, 65535, (1080, 1920, 4), dtype=np.uint16))
other = frame.copy()
copy = median_seconds(lambda: frame.pixels.copy())
print(f"python_bench: {os.cpu_count()} cores, load {os.getloadavg()[0]:.2f}, {RUNS} runs each, medians")
print(f"{'operation':<20} {'python ms':>10} {'c++ ms':>8} {'ratio':>6} {'x copy':>7}  goal")
for name, words, kwargs in ROWS:
    function = getattr(zarn.ops, zarn._python_name(name))
    function(frame, **kwargs)
    # Alternate the two so load from elsewhere falls on both alike.
    py_times, cpp_times = [], []
    for _ in range(RUNS):
        py_times.append(median_seconds(lambda: function(frame, **kwargs), 1))
        cpp_times.append(_zarn._time_in_cpp(name, frame, words, 1))
    py, cpp = statistics.median(py_times), statistics.median(cpp_times)
    print(f"{name:<20} {py * 1e3:10.2f} {cpp * 1e3:8.2f} {py / cpp:6.3f} {py / copy:7.1f}  "
          f"{'met' if py / cpp <= 1.03 else 'missed'}")

views = median_seconds(lambda: frame.pixels, 1000)
print(f"a pixels view: {views * 1e6:.1f} us (a frame copy: {copy * 1e3:.2f} ms)")


def two(pool):
    list(pool.map(lambda im: zarn.ops.blur(im, radius=8), [frame, other]))


with concurrent.futures.ThreadPoolExecutor(2) as pool:
    together = median_seconds(lambda: two(pool))
apart = median_seconds(lambda: [zarn.ops.blur(im, radius=8) for im in (frame, other)])
print(f"two frames, blur 8: threads {together * 1e3:.1f} ms, one after another {apart * 1e3:.1f} ms, "
      f"ratio {together / apart:.2f} ({'met' if together / apart <= 0.6 else 'missed'}; goal 0.6 on two cores)")
