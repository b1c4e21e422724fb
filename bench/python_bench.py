#!/usr/bin/python3
"""Benchmarks of the Python package (release build), each part in a process of its own:

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_bench.py [linear|runs|table|dask|all] [repeats]

linear  10^7 float64 steps: every linear measure through the Python call (nan_policy "propagate",
        and "omit" on the same data, which holds no NaN), beside the same arithmetic as a plain C
        loop (bench/python_plain_loops.c, compiled here with cc -O3 and called through ctypes), as
        a numba @njit loop (the same passes, in order; its jitting time reported apart), and the
        formula written in numpy as HydroErr and hydroeval write it. Ratios: omit / propagate,
        Python call / C loop, Python call / numba loop, numpy / Python call.
runs    10,000 runs x 3,650 daily steps: the 2-D call with the threads it chooses and on one thread,
        beside a numba prange loop of the same formula over the runs (jitting time apart) and a
        numpy broadcast; and 100 runs x 3,650, the call as it chooses its threads against one
        thread. Ratios: numpy / all threads, one thread / all, call / numba prange, and for 100
        runs call / one thread.
table   every measure of the table with a fixed number of results over a pair (and no thresholds)
        through its Python function, beside the independent numpy formula that the tests hold its
        kernel to (tests/python/test_measure_formulas.py) on the same complete series, bare and as
        HydroErr calls a formula (its treat_values first: both arrays copied, the NaN and infinite
        steps found and left out); at 10^7 steps, or fewer where the formula would take over half a
        second (a formula of n^2 terms, or one with a loop in Python). And gof() of
        every scalar measure beside the calls one by one. Ratios: numpy / Python call, HydroErr's way
        / Python call, gof / the calls.
dask    the calibration sample's scoring (samples/calibration_runs.py: 5,000 runs of 1,008 hourly
        steps from a NetCDF file, or RIVURORUDO_BENCH_RUNS) on a LocalCluster of 4 workers, beside
        the same measure computed by xarray and numpy alone in one process; the efficiency only in
        both. Peak resident memory of each: the process's own, and for the cluster each worker's.

Times are medians of `repeats` calls (default 7) after a first call, from one run; the machine may be
shared, so the two sides of each ratio are timed call by call in turn. numba is Debian's
python3-numba (scripts/setup.sh bench installs it).
"""
import ctypes
import json
import os
import pathlib
import resource
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = pathlib.Path(__file__).resolve().parent


def median_time(call, repeats):
    """The median of repeats calls, after one call that touches the memory first."""
    call()
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def median_times(calls, repeats):
    """The medians of the calls, timed in turn call by call (each first called once), so that the
    machine's other work weighs on each alike."""
    for call in calls:
        call()
    times = [[] for _ in calls]
    for _ in range(repeats):
        for call, kept in zip(calls, times):
            start = time.perf_counter()
            call()
            kept.append(time.perf_counter() - start)
    return [statistics.median(kept) for kept in times]


def jitted(functions, *arguments):
    """numba's compiled forms of functions, each compiled by one call with arguments, and the
    seconds that the compiling took."""
    start = time.perf_counter()
    for function in functions:
        function(*arguments)
    return time.perf_counter() - start


def peak_rss_mib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0


def series(steps):
    """bench/efficiency_numpy.py's series: a flood every 50 steps, the simulation late and low."""
    i = np.arange(steps, dtype=np.float64)
    phase = 2.0 * np.pi * i / 50.0
    observed = 4.0 - 3.5 * np.cos(phase) + 0.3 * np.sin(1.7 * i)
    simulated = 3.8 - 3.2 * np.cos(phase - 0.2)
    return observed, simulated, i * (1.0 / 24.0)


def plain_loops():
    with tempfile.TemporaryDirectory() as folder:
        library = pathlib.Path(folder) / "plain_loops.so"
        subprocess.run(["cc", "-O3", "-shared", "-fPIC", "-o", str(library), str(HERE / "python_plain_loops.c"),
                        "-lm"], check=True)
        # Loaded, the library no longer needs its file.
        loops = ctypes.CDLL(str(library))
    pointer = ctypes.POINTER(ctypes.c_double)
    for name, arguments in (("plain_efficiency", 2), ("plain_determination", 2), ("plain_volume_error", 3),
                            ("plain_centroid_time_error", 3)):
        function = getattr(loops, name)
        function.restype = ctypes.c_double
        function.argtypes = [pointer] * arguments + [ctypes.c_long]
    return loops


def numpy_measures():
    """The formulas as the numpy peers write them (HydroErr's nse and r_squared; the trapezoid
    volume; the centroid time of docs/design.md in numpy)."""
    def nse(o, s, t):
        return 1 - (np.sum((s - o) ** 2) / np.sum((o - np.mean(o)) ** 2))

    def r_squared(o, s, t):
        a = o - np.mean(o)
        b = s - np.mean(s)
        return (np.sum(a * b)) ** 2 / (np.sum(a ** 2) * np.sum(b ** 2))

    def volume(o, s, t):
        vo, vs = np.trapz(o, t), np.trapz(s, t)
        return (vo - vs) / vo * 100

    def centroid_time(v, t):
        height = v[1:] - v.min()
        width = np.diff(t)
        return np.sum(height * t[1:] * width) / np.sum(height * width)

    def centroid_error(o, s, t):
        to, ts = centroid_time(o, t), centroid_time(s, t)
        return (to - ts) / (to - t[0]) * 100

    return {"efficiency": nse, "determination": r_squared, "volume_error": volume,
            "centroid_time_error": centroid_error}


def numba_loops():
    """The linear measures as numba loops: the same passes and the same order of summation as the
    kernels and the C loops, without fastmath (which would reorder the sums)."""
    import numba

    @numba.njit(cache=False)
    def efficiency(o, s, t):
        n = o.shape[0]
        total = 0.0
        for i in range(n):
            total += o[i]
        mean = total / n
        spread, error = 0.0, 0.0
        for i in range(n):
            spread += (o[i] - mean) * (o[i] - mean)
            error += (o[i] - s[i]) * (o[i] - s[i])
        return 1.0 - error / spread

    @numba.njit(cache=False)
    def determination(o, s, t):
        n = o.shape[0]
        so, ss = 0.0, 0.0
        for i in range(n):
            so += o[i]
            ss += s[i]
        mo, ms = so / n, ss / n
        oo, sq, os_ = 0.0, 0.0, 0.0
        for i in range(n):
            a, b = o[i] - mo, s[i] - ms
            oo += a * a
            sq += b * b
            os_ += a * b
        r = os_ / (np.sqrt(oo) * np.sqrt(sq))
        return r * r

    @numba.njit(cache=False)
    def volume_error(o, s, t):
        vo, vs = 0.0, 0.0
        for i in range(1, o.shape[0]):
            width = t[i] - t[i - 1]
            vo += width * (o[i] + o[i - 1]) / 2.0
            vs += width * (s[i] + s[i - 1]) / 2.0
        return (vo - vs) / vo * 100.0

    @numba.njit(cache=False)
    def centroid_time(v, t):
        low = v[0]
        for i in range(1, v.shape[0]):
            if v[i] < low:
                low = v[i]
        area, moment = 0.0, 0.0
        for i in range(1, v.shape[0]):
            width = t[i] - t[i - 1]
            area += width * (v[i] - low)
            moment += (v[i] - low) * t[i] * width
        return moment / area

    @numba.njit(cache=False)
    def centroid_time_error(o, s, t):
        simulated = centroid_time(s, t)
        observed = centroid_time(o, t)
        return (observed - simulated) / (observed - t[0]) * 100.0

    return {"efficiency": efficiency, "determination": determination, "volume_error": volume_error,
            "centroid_time_error": centroid_time_error}


def part_linear(repeats):
    import rivurorudo

    steps = 10 ** 7
    obs, sim, times = series(steps)
    loops = plain_loops()
    as_pointer = lambda array: array.ctypes.data_as(ctypes.POINTER(ctypes.c_double))  # noqa: E731
    formulas = numpy_measures()
    numba_formulas = numba_loops()
    jit_seconds = jitted(numba_formulas.values(), obs[:100], sim[:100], times[:100])
    rows = []
    for name in ("efficiency", "determination", "volume_error", "centroid_time_error"):
        function = getattr(rivurorudo, name)
        takes_times = name in ("volume_error", "centroid_time_error")
        extra = {"times": times} if takes_times else {}
        c_arguments = [as_pointer(obs), as_pointer(sim)] + ([as_pointer(times)] if takes_times else []) + [steps]
        c_loop = getattr(loops, "plain_" + name)
        numba_loop = numba_formulas[name]
        propagate = lambda: function(obs=obs, sim=sim, nan_policy="propagate", **extra)  # noqa: E731
        omit = lambda: function(obs=obs, sim=sim, nan_policy="omit", **extra)  # noqa: E731
        python_time, omit_time = median_times([propagate, omit], repeats)
        _, c_time = median_times([propagate, lambda: c_loop(*c_arguments)], repeats)
        _, numba_time = median_times([propagate, lambda: numba_loop(obs, sim, times)], repeats)
        _, numpy_time = median_times([propagate, lambda: formulas[name](obs, sim, times)], repeats)
        rows.append({"measure": name, "python_ms": python_time * 1e3, "omit_ms": omit_time * 1e3,
                     "c_loop_ms": c_time * 1e3, "numba_ms": numba_time * 1e3, "numpy_ms": numpy_time * 1e3,
                     "omit_over_propagate": omit_time / python_time, "python_over_c": python_time / c_time,
                     "python_over_numba": python_time / numba_time, "numpy_over_python": numpy_time / python_time,
                     "python": propagate(), "omit": omit(), "c": c_loop(*c_arguments),
                     "numba": float(numba_loop(obs, sim, times)), "numpy": float(formulas[name](obs, sim, times))})
    return {"steps": steps, "numba_jit_seconds": jit_seconds, "rows": rows}


def numba_prange_efficiency():
    """The efficiency of every run in a prange loop, each run by the @njit loop of part linear."""
    import numba
    efficiency_of_run = numba_loops()["efficiency"]

    @numba.njit(parallel=True, cache=False)
    def efficiency(o, runs):
        scores = np.empty(runs.shape[0])
        for run in numba.prange(runs.shape[0]):
            scores[run] = efficiency_of_run(o, runs[run], o)
        return scores
    return efficiency


def part_runs(repeats):
    import rivurorudo

    runs, steps = 10_000, 3_650
    generator = np.random.default_rng(7)
    obs = 5.0 + 4.0 * np.sin(np.arange(steps) * 2 * np.pi / 365.0) + generator.gamma(1.0, 1.0, steps)
    sims = obs * generator.uniform(0.8, 1.2, (runs, 1)) + generator.normal(0.0, 0.5, (runs, steps))

    def numpy_broadcast():
        return 1.0 - ((sims - obs) ** 2).sum(axis=1) / ((obs - obs.mean()) ** 2).sum()

    prange = numba_prange_efficiency()
    jit_seconds = jitted([prange], obs, sims[:10])
    processors = os.cpu_count()
    chosen = lambda: rivurorudo.efficiency(obs=obs, sim=sims)  # noqa: E731
    all_time, one_time = median_times([chosen, lambda: rivurorudo.efficiency(obs=obs, sim=sims, threads=1)], repeats)
    _, prange_time = median_times([chosen, lambda: prange(obs, sims)], repeats)
    _, numpy_time = median_times([chosen, numpy_broadcast], repeats)
    agree = float(np.max(np.abs(chosen() - numpy_broadcast())))
    same_as_prange = float(np.max(np.abs(chosen() - prange(obs, sims))))
    few = sims[:100]
    few_chosen, few_one = median_times([lambda: rivurorudo.efficiency(obs=obs, sim=few),
                                        lambda: rivurorudo.efficiency(obs=obs, sim=few, threads=1)], repeats * 20)
    return {"runs": runs, "steps": steps, "processors": processors, "numba_jit_seconds": jit_seconds,
            "all_threads_ms": all_time * 1e3, "one_thread_ms": one_time * 1e3, "numba_prange_ms": prange_time * 1e3,
            "numpy_ms": numpy_time * 1e3, "numpy_over_all_threads": numpy_time / all_time,
            "speedup": one_time / all_time, "speedup_per_processor": one_time / all_time / processors,
            "call_over_numba_prange": all_time / prange_time, "largest_difference": agree,
            "largest_difference_from_prange": same_as_prange,
            "hundred_runs": {"chosen_threads_ms": few_chosen * 1e3, "one_thread_ms": few_one * 1e3,
                             "chosen_over_one_thread": few_chosen / few_one}}


def table_measures():
    """Every entry of the table with a fixed number of results over a pair, without thresholds:
    (entry, its Python function, its numpy formula)."""
    import rivurorudo
    sys.path.insert(0, str(HERE.parent / "tests" / "python"))
    from test_measure_formulas import FORMULAS

    return [(entry, getattr(rivurorudo, entry["name"]), FORMULAS[entry["name"]])
            for entry in rivurorudo._core.measure_table()
            if entry["reads"] == "pair" and not entry["lists"] and not entry["needs_levels"]
            and entry["name"] in FORMULAS]


def treat_values(o, s):
    """HydroErr's way into a formula: both arrays copied, the steps with a NaN or an infinity on
    either side left out."""
    o, s = np.copy(o), np.copy(s)
    keep = np.ones(o.size, dtype=bool)
    if np.any(np.isnan(o)) or np.any(np.isnan(s)):
        keep &= ~np.isnan(o) & ~np.isnan(s)
    if np.any(np.isinf(o)) or np.any(np.isinf(s)):
        keep &= ~np.isinf(o) & ~np.isinf(s)
    return o[keep], s[keep]


def part_table(repeats):
    import rivurorudo
    from rivurorudo._inputs import TimeAxis

    rows = []
    for entry, function, formula in table_measures():
        def case(steps):
            obs, sim, times = series(steps)
            if entry["needs_dates"]:
                times = np.datetime64("1990-01-01T00:00") + np.arange(steps).astype("timedelta64[h]")
            days = TimeAxis(times).days if entry["needs_dates"] else times
            extra = {"times": times} if entry["reads_times"] or entry["needs_dates"] else {}
            return (lambda: function(obs=obs, sim=sim, **extra), lambda: formula(obs, sim, days),
                    lambda: formula(*treat_values(obs, sim), days))
        # The largest size up to 10^7 steps at which the formula takes half a second or less, each
        # size tried once where ten times the last one's time stays within it: a formula whose
        # cost grows faster than its steps (PMR's windows) stops where it gets slow, not where a
        # straight line from 10^4 steps would have put it.
        steps = 10 ** 4
        estimate = median_time(case(steps)[1], 3)
        while steps < 10 ** 7 and estimate * 10 < 0.5:
            larger = median_time(case(steps * 10)[1], 1)
            if larger > 0.5:
                break
            steps, estimate = steps * 10, larger
        ours, numpy_formula, hydroerr_way = case(steps)
        python_time, numpy_time, treated_time = median_times([ours, numpy_formula, hydroerr_way], repeats)
        rows.append({"measure": entry["name"], "steps": steps, "python_ms": python_time * 1e3,
                     "numpy_ms": numpy_time * 1e3, "hydroerr_way_ms": treated_time * 1e3,
                     "numpy_over_python": numpy_time / python_time,
                     "hydroerr_way_over_python": treated_time / python_time,
                     "python": float(ours()), "numpy": float(numpy_formula()[0])})
    steps = 10 ** 7
    obs, sim, times = series(steps)
    calls = [(entry["name"], function, entry["reads_times"]) for entry, function, _ in table_measures()
             if entry["scalar"] and not entry["needs_dates"]]

    def one_by_one():
        for name, function, reads_times in calls:
            try:
                function(obs=obs, sim=sim, **({"times": times} if reads_times else {}))
            except rivurorudo.MeasureError:
                pass

    gof_time, calls_time = median_times([lambda: rivurorudo.gof(obs=obs, sim=sim, times=times), one_by_one], repeats)
    slowest = min(rows, key=lambda row: row["numpy_over_python"])
    return {"measures": len(rows), "rows": rows,
            "slowest_against_numpy": {key: slowest[key] for key in ("measure", "steps", "numpy_over_python",
                                                                     "hydroerr_way_over_python")},
            "gof": {"measures": len(calls), "steps": steps, "processors": os.cpu_count(), "gof_ms": gof_time * 1e3,
                    "one_by_one_ms": calls_time * 1e3, "gof_over_calls": gof_time / calls_time}}


def part_dask(repeats, variant=None):
    runs = int(os.environ.get("RIVURORUDO_BENCH_RUNS", "5000"))
    sys.path.insert(0, str(HERE.parent / "samples"))
    import calibration_runs
    import xarray as xr

    path = pathlib.Path(os.environ.get("RIVURORUDO_BENCH_FOLDER", ".")) / "runs.nc"
    if variant is None:
        # Each step in a process of its own, this one staying small: a child starts with its
        # parent's peak resident size (getrusage keeps it across fork and exec).
        results = {}
        with tempfile.TemporaryDirectory() as scratch:
            env = dict(os.environ, RIVURORUDO_BENCH_FOLDER=scratch)
            for name in ("make", "cluster", "xarray_numpy"):
                done = subprocess.run([sys.executable, __file__, "dask-" + name, str(repeats)], env=env,
                                      capture_output=True, text=True, check=True)
                results[name] = json.loads(done.stdout)
        del results["make"]
        results["runs"] = runs
        results["xarray_numpy_over_cluster"] = results["xarray_numpy"]["seconds"] / results["cluster"]["seconds"]
        return results

    if variant == "make":
        calibration_runs.make_runs(runs).to_netcdf(path)
        return {}

    if variant == "xarray_numpy":
        def score():
            with xr.open_dataset(path) as runs:
                obs, sim = runs.obs.load(), runs.sim.load()
                return 1.0 - ((sim - obs) ** 2).sum("time") / ((obs - obs.mean()) ** 2).sum()
        seconds = median_time(score, repeats)
        return {"seconds": seconds, "peak_rss_mib": peak_rss_mib()}

    import rivurorudo.xarray as rx
    from dask.distributed import Client, LocalCluster
    with LocalCluster(n_workers=4, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None, memory_limit="2GiB") as cluster, Client(cluster) as client:
        def score():
            with xr.open_dataset(path, chunks={"run": max(1, runs // 16)}) as data:
                return client.compute(rx.efficiency(obs=data.obs, sim=data.sim, dim="time")).result()
        seconds = median_time(score, repeats)
        workers = client.run(lambda: resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0)
    return {"seconds": seconds, "peak_rss_mib": peak_rss_mib(),
            "worker_peak_rss_mib": sorted(workers.values())}


def main():
    part = sys.argv[1] if len(sys.argv) > 1 else "all"
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    if part.startswith("dask-"):
        print(json.dumps(part_dask(repeats, part[len("dask-"):])))
        return
    parts = {"linear": part_linear, "runs": part_runs, "table": part_table, "dask": part_dask}
    for name in (parts if part == "all" else [part]):
        if part == "all":
            done = subprocess.run([sys.executable, __file__, name, str(repeats)], capture_output=True, text=True)
            sys.stdout.write(done.stdout)
            sys.stderr.write(done.stderr)
            continue
        print(json.dumps({name: parts[name](repeats)}, indent=1))


if __name__ == "__main__":
    main()
