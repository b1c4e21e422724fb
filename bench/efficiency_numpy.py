#!/usr/bin/python3
"""The Nash-Sutcliffe efficiency in numpy, on the series of bench/measures_bench.cpp (a flood every
50 steps, the simulation a little late and low), for comparison with the component's
CoefficientOfEfficiency on the same data. Prints the median time of a call for each size.

    /usr/bin/python3 bench/efficiency_numpy.py [repeats]
"""
import statistics
import sys
import time

import numpy as np


def series(steps):
    i = np.arange(steps, dtype=np.float64)
    phase = 2.0 * np.pi * i / 50.0
    observed = 4.0 - 3.5 * np.cos(phase) + 0.3 * np.sin(1.7 * i)
    simulated = 3.8 - 3.2 * np.cos(phase - 0.2)
    return observed, simulated


def efficiency(observed, simulated):
    mean = observed.mean()
    return 1.0 - np.sum((observed - simulated) ** 2) / np.sum((observed - mean) ** 2)


def main():
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 9
    for steps in (10**3, 10**4, 10**5, 10**6, 10**7):
        observed, simulated = series(steps)
        times = []
        for _ in range(repeats):
            start = time.perf_counter()
            efficiency(observed, simulated)
            times.append(time.perf_counter() - start)
        print("numpy efficiency %8d steps: %10.1f us (median of %d)" % (steps, statistics.median(times) * 1e6, repeats))


if __name__ == "__main__":
    main()
