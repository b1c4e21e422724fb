"""Shared fixtures of the package's tests: the sample calibration runs, the component's own answers
for them (tests/cli/reference_measures, which calls the analysis object through its class factory),
and small series builders.

Run by ctest in the native build with PYTHONPATH set to the staged package and
RIVURORUDO_REFERENCE to the reference program.
"""
import csv
import os
import pathlib
import subprocess

import numpy as np
import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SAMPLE = ROOT / "samples" / "catchment.csv"
# The thresholds that the README's main command uses on the sample.
MIN_THRESHOLD, MAX_THRESHOLD = 6.0, 15.0


def read_csv(path):
    """(times as datetime64[m], {column: float64 array}) of a CSV file with an ISO time column."""
    with open(path, newline="") as source:
        rows = list(csv.reader(source))
    header, body = rows[0], rows[1:]
    times = np.array([row[0] for row in body], dtype="datetime64[m]")
    columns = {name: np.array([float(row[k]) if row[k] not in ("", "NaN") else np.nan for row in body])
               for k, name in enumerate(header) if k > 0}
    return times, columns


def write_csv(path, times, columns):
    """Writes numbers with every digit a double has, so that the component reads the same doubles."""
    with open(path, "w", newline="") as target:
        writer = csv.writer(target, lineterminator="\n")
        writer.writerow(["time"] + list(columns))
        for k, time in enumerate(times):
            stamp = str(time) if np.issubdtype(np.asarray(times).dtype, np.datetime64) else repr(float(time))
            writer.writerow([stamp] + [repr(float(values[k])) for values in columns.values()])


def run_reference(path, observed, columns, thresholds=(MIN_THRESHOLD, MAX_THRESHOLD)):
    """{(column, measure, series): (code, {label: [numbers]})} as the component gives them."""
    program = os.environ.get("RIVURORUDO_REFERENCE")
    if not program:
        pytest.skip("RIVURORUDO_REFERENCE names no reference program (ctest sets it)")
    # The numbers are this suite's subject; the reference program's own leak check is the command-line
    # test's (tests/cli), which runs it with leak detection.
    options = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    done = subprocess.run([program, str(path), observed, repr(thresholds[0]), repr(thresholds[1])] + list(columns),
                          capture_output=True, text=True, timeout=300, env=dict(os.environ, ASAN_OPTIONS=options))
    assert done.returncode == 0, done.stderr
    answers = {}
    for line in done.stdout.splitlines():
        column, measure, series, code, *results = line.split("\t")
        values = {}
        for result in results:
            label, numbers = result.split("=", 1)
            values[label] = [float(n) for n in numbers.split(",")] if numbers else []
        answers[(column, measure, "" if series == "-" else series)] = (int(code, 16), values)
    return answers


@pytest.fixture(scope="session")
def sample():
    """times, observed, {run name: simulated} of samples/catchment.csv."""
    times, columns = read_csv(SAMPLE)
    observed = columns.pop("observed")
    return times, observed, columns


@pytest.fixture(scope="session")
def sample_reference(sample):
    _, _, runs = sample
    return run_reference(SAMPLE, "observed", list(runs))


def storm_series(generator, steps, floods=4):
    """A positive hydrograph of a few floods over a base flow, with noise: peaks above 15, a base
    near 3, so that the sample's thresholds find its floods."""
    t = np.arange(steps, dtype=np.float64)
    flow = np.full(steps, 3.0)
    for centre in generator.uniform(0.1, 0.9, floods) * steps:
        height = generator.uniform(15.0, 40.0)
        width = generator.uniform(0.01, 0.04) * steps
        flow += height * np.exp(-0.5 * ((t - centre) / width) ** 2)
    return flow * generator.uniform(0.97, 1.03, steps)


@pytest.fixture
def generator():
    return np.random.default_rng(20261224)
