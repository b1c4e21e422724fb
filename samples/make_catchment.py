#!/usr/bin/env python3
"""Makes samples/catchment.csv: six weeks of hourly discharge of a small catchment.

A synthetic rainfall series of five storms drives a linear-reservoir model: two reservoirs in
series, each releasing its storage divided by its time constant K every hour, fed by the rain
that the runoff coefficient C lets run off, over a base flow. One parameter set plays the
catchment itself: its discharge, with a few per cent of multiplicative measurement noise, is the
"observed" column. Five other parameter sets play calibration runs "run01" to "run05".

Everything follows from the fixed seed, and the figures are rounded to three decimals, so a
second run writes the same bytes:

    /usr/bin/python3 samples/make_catchment.py > samples/catchment.csv

Units: rain in mm per hour, discharge in cubic metres per second.
"""
import datetime
import math
import random
import sys

SEED = 20240301
START = datetime.datetime(2024, 3, 1)
HOURS = 42 * 24
AREA_KM2 = 120.0
BASE_FLOW = 3.0

# (name, time constant K in hours, runoff coefficient C)
CATCHMENT = ("observed", 9.0, 0.45)
RUNS = [
    ("run01", 8.5, 0.46),   # close to the catchment
    ("run02", 5.0, 0.45),   # drains too fast: peaks early and high
    ("run03", 15.0, 0.45),  # drains too slowly: peaks late and low
    ("run04", 9.0, 0.33),   # too little runoff
    ("run05", 11.0, 0.55),  # slow and too much runoff
]


def rainfall(generator):
    """Five storms of a few hours to a day, at least four days apart, over dry hours."""
    rain = [0.0] * HOURS
    start = 30
    for _ in range(5):
        duration = generator.randint(6, 20)
        peak = generator.uniform(2.5, 7.0)
        for hour in range(duration):
            # A bell-shaped storm with some gustiness.
            shape = math.sin(math.pi * (hour + 0.5) / duration) ** 2
            rain[start + hour] += peak * shape * generator.uniform(0.7, 1.3)
        start += duration + generator.randint(96, 150)
        if start + 24 >= HOURS:
            break
    return rain


def discharge(rain, time_constant, runoff_coefficient):
    """Two linear reservoirs in series; mm/h over the area to m3/s is area * 1000 / 3600."""
    to_flow = AREA_KM2 / 3.6
    upper = lower = 0.0
    flows = []
    for depth in rain:
        upper += runoff_coefficient * depth * to_flow
        released = upper / time_constant
        upper -= released
        lower += released
        outflow = lower / time_constant
        lower -= outflow
        flows.append(BASE_FLOW + outflow)
    return flows


def noise(generator, count, relative):
    """Normal multiplicative noise by the Box-Muller method, from the generator's uniform numbers."""
    factors = []
    while len(factors) < count:
        u1 = 1.0 - generator.random()
        u2 = generator.random()
        radius = math.sqrt(-2.0 * math.log(u1))
        factors.append(1.0 + relative * radius * math.cos(2.0 * math.pi * u2))
        factors.append(1.0 + relative * radius * math.sin(2.0 * math.pi * u2))
    return factors[:count]


def main():
    generator = random.Random(SEED)
    rain = rainfall(generator)
    observed = [flow * factor for flow, factor in
                zip(discharge(rain, *CATCHMENT[1:]), noise(generator, HOURS, 0.04))]
    columns = [observed] + [discharge(rain, k, c) for _, k, c in RUNS]
    out = sys.stdout
    out.write(",".join(["time", CATCHMENT[0]] + [name for name, _, _ in RUNS]) + "\n")
    for hour in range(HOURS):
        time = (START + datetime.timedelta(hours=hour)).strftime("%Y-%m-%dT%H:%M")
        out.write(",".join([time] + ["%.3f" % column[hour] for column in columns]) + "\n")


if __name__ == "__main__":
    main()
