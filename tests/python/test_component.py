"""Every function against the automation component itself: the same doubles, bit for bit, on the
sample calibration runs and on random series written to a file that the component loads, and the
same failure codes."""
import numpy as np
import pytest

import rivurorudo
from conftest import run_reference, storm_series, write_csv

# (function, the component's method, label of its result)
PAIR_MEASURES = [
    (rivurorudo.efficiency, "CoefficientOfEfficiency", "value"),
    (rivurorudo.determination, "CoefficientOfDetermination", "value"),
    (rivurorudo.volume_error, "FitMeasureForVolume", "percent"),
]


def call_pair(function, obs, sim, times):
    if "times" in function.__code__.co_varnames[:function.__code__.co_kwonlyargcount]:
        return function(obs=obs, sim=sim, times=times)
    return function(obs=obs, sim=sim)


@pytest.mark.parametrize("function, method, label", PAIR_MEASURES, ids=[m[1] for m in PAIR_MEASURES])
def test_pair_measures_on_the_sample_runs(sample, sample_reference, function, method, label):
    times, observed, runs = sample
    for name, simulated in runs.items():
        code, results = sample_reference[(name, method, "")]
        assert code == 0, (name, method, hex(code))
        assert call_pair(function, observed, simulated, times) == results[label][0], name


@pytest.mark.parametrize("function, method, label", PAIR_MEASURES, ids=[m[1] for m in PAIR_MEASURES])
def test_pair_measures_on_random_series_and_their_failures(tmp_path, generator, function, method, label):
    """Random storms on a numeric axis of uneven steps, one run that is constant, one with a NaN."""
    steps = 500
    times = np.cumsum(generator.uniform(0.5, 1.5, steps))
    observed = storm_series(generator, steps)
    runs = {"random%d" % k: storm_series(generator, steps) for k in range(3)}
    runs["constant"] = np.full(steps, 2.5)
    runs["missing"] = runs["random0"].copy()
    runs["missing"][17] = np.nan
    path = tmp_path / "runs.csv"
    write_csv(path, times, {"observed": observed, **runs})
    reference = run_reference(path, "observed", list(runs))
    for name, simulated in runs.items():
        code, results = reference[(name, method, "")]
        if code == 0:
            got = call_pair(function, observed, simulated, times)
            assert got == results[label][0] or (np.isnan(got) and np.isnan(results[label][0])), name
        else:
            with pytest.raises(rivurorudo.MeasureError) as failure:
                call_pair(function, observed, simulated, times)
            assert failure.value.hresult == code, name
