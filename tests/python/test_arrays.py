"""The functions against plain numpy formulas on random series, and arrays as users hand them:
2-D runs against the 1-D call, float32, strided and non-contiguous input, datetime64 times."""
import numpy as np
import pytest

import rivurorudo
from conftest import storm_series


def numpy_efficiency(o, s, t):
    return 1.0 - np.sum((o - s) ** 2) / np.sum((o - o.mean()) ** 2)


def numpy_determination(o, s, t):
    return np.corrcoef(o, s)[0, 1] ** 2


def numpy_volume_error(o, s, t):
    vo, vs = np.trapz(o, t), np.trapz(s, t)
    return (vo - vs) / vo * 100.0


# (function, its numpy formula, whether it takes times)
FORMULAS = [
    (rivurorudo.efficiency, numpy_efficiency, False),
    (rivurorudo.determination, numpy_determination, False),
    (rivurorudo.volume_error, numpy_volume_error, True),
]
IDS = [f[0].__name__ for f in FORMULAS]


def call(function, takes_times, obs, sim, times=None, **options):
    if takes_times and times is not None:
        options["times"] = times
    return function(obs=obs, sim=sim, **options)


@pytest.mark.parametrize("function, formula, takes_times", FORMULAS, ids=IDS)
def test_against_numpy_formulas(generator, function, formula, takes_times):
    for steps in (2, 3, 50, 1000):
        times = np.cumsum(generator.uniform(0.1, 2.0, steps))
        obs = generator.gamma(2.0, 3.0, steps)
        sim = obs * generator.uniform(0.6, 1.4, steps)
        expected = formula(obs, sim, times if takes_times else np.arange(steps, dtype=float))
        assert call(function, takes_times, obs, sim, times) == pytest.approx(expected, rel=1e-12, abs=1e-12)


@pytest.mark.parametrize("function, formula, takes_times", FORMULAS, ids=IDS)
def test_runs_equal_the_single_call_bit_for_bit(generator, function, formula, takes_times):
    steps, count = 365, 37
    times = np.cumsum(generator.uniform(0.5, 1.5, steps))
    obs = storm_series(generator, steps)
    sims = np.stack([storm_series(generator, steps) for _ in range(count)])
    singles = np.array([call(function, takes_times, obs, row, times) for row in sims])
    for threads in (1, 3, None):
        scores = call(function, takes_times, obs, sims, times, threads=threads)
        assert scores.shape == (count,) and scores.dtype == np.float64
        np.testing.assert_array_equal(scores, singles)


@pytest.mark.parametrize("function, formula, takes_times", FORMULAS, ids=IDS)
def test_layouts_and_dtypes_give_the_same_numbers(generator, function, formula, takes_times):
    """float64 read in place at any stride; float32 and integers converted exactly."""
    steps = 200
    times = np.cumsum(generator.uniform(0.5, 1.5, steps))
    obs = storm_series(generator, steps)
    sims = np.stack([storm_series(generator, steps) for _ in range(5)])
    expected = call(function, takes_times, obs, sims, times)

    wide = np.zeros((5, 2 * steps))
    wide[:, ::2] = sims
    layouts = {
        "fortran order": np.asfortranarray(sims),
        "every other column": wide[:, ::2],
        "reversed twice": sims[::-1, ::-1][::-1, ::-1],
        "transposed view": np.ascontiguousarray(sims.T).T,
    }
    for name, layout in layouts.items():
        assert not layout.flags.c_contiguous or name == "reversed twice"
        np.testing.assert_array_equal(call(function, takes_times, obs, layout, times), expected, err_msg=name)
    # A strided 1-D obs and times.
    obs_strided = np.repeat(obs, 3)[::3]
    times_strided = np.repeat(times, 2)[::2]
    np.testing.assert_array_equal(call(function, takes_times, obs_strided, sims, times_strided), expected)

    # float32 is widened exactly: the same as handing over its float64 copy.
    single = sims.astype(np.float32)
    np.testing.assert_array_equal(call(function, takes_times, obs, single, times),
                                  call(function, takes_times, obs, single.astype(np.float64), times))
    obs_single = obs.astype(np.float32)
    np.testing.assert_array_equal(call(function, takes_times, obs_single, single[:, ::-1], times),
                                  call(function, takes_times, obs_single.astype(np.float64),
                                       single[:, ::-1].astype(np.float64), times))
    integers = np.round(sims * 100).astype(np.int32)
    np.testing.assert_array_equal(call(function, takes_times, obs, integers, times),
                                  call(function, takes_times, obs, integers.astype(np.float64), times))
    # Lists are arrays too.
    assert call(function, takes_times, list(obs), list(sims[0]), list(times)) == expected[0]


def test_datetime64_times_count_in_days(generator):
    steps = 100
    start = np.datetime64("2024-03-01T00:00")
    hours = np.cumsum(generator.integers(1, 4, steps))
    dates = start + hours.astype("timedelta64[h]")
    obs = storm_series(generator, steps)
    sim = obs * generator.uniform(0.8, 1.2, steps)
    days = (dates - start) / np.timedelta64(1, "D")
    # The volume error is a ratio of volumes over the same axis: a shift and unit of time cancel
    # out up to rounding.
    assert rivurorudo.volume_error(obs=obs, sim=sim, times=dates) == pytest.approx(
        rivurorudo.volume_error(obs=obs, sim=sim, times=days), rel=1e-9)
    # Other units of datetime64 give the same axis.
    for unit in ("s", "ns"):
        assert rivurorudo.volume_error(obs=obs, sim=sim, times=dates.astype("datetime64[%s]" % unit)) == \
            rivurorudo.volume_error(obs=obs, sim=sim, times=dates)


def test_automation_dates_round_trip():
    dates = np.array(["1899-12-30T00:00", "1899-12-29T06:00", "1900-01-01T18:30", "2024-03-01T05:00",
                      "1800-06-15T12:00:01", "NaT"], dtype="datetime64[s]")
    days = rivurorudo._days(dates)
    np.testing.assert_array_equal(days[:4], [0.0, -1.25, 2.0 + 18.5 / 24, 45352.0 + 5.0 / 24])
    assert np.isnan(days[-1])
    back = rivurorudo._datetimes(days)
    np.testing.assert_array_equal(back[:-1], dates[:-1].astype("datetime64[us]"))
    assert np.isnat(back[-1])
