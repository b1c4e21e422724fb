"""Wrong arguments as TypeError or ValueError with a sentence, failures as MeasureError with the
component's code, and the three nan policies."""
import pickle

import numpy as np
import pytest

import rivurorudo

OBS = np.array([1.0, 3.0, 2.0, 5.0, 4.0])
SIM = np.array([1.5, 2.5, 2.0, 4.0, 4.5])


@pytest.mark.parametrize("arguments, error, words", [
    (dict(obs=OBS, sim=SIM[:4]), ValueError, "sim has 4 steps and obs has 5"),
    (dict(obs=OBS, sim=SIM, times=np.arange(4.0)), ValueError, "times has 4 steps and obs has 5"),
    (dict(obs=np.stack([OBS, OBS]), sim=SIM), ValueError, "obs must be one-dimensional"),
    (dict(obs=OBS, sim=np.zeros((2, 2, 5))), ValueError, "sim must be one-dimensional (time) or two-dimensional"),
    (dict(obs=np.float64(1.0), sim=SIM), ValueError, "obs must be one-dimensional"),
    (dict(obs=OBS.astype(complex), sim=SIM), TypeError, "obs must hold real numbers (float64 or float32), not complex128"),
    (dict(obs=OBS, sim=SIM > 2), TypeError, "not bool"),
    (dict(obs=OBS, sim=np.array(["1", "2", "3", "4", "5"])), TypeError, "sim must hold real numbers"),
    (dict(obs=OBS, sim=None), TypeError, "sim is required"),
    (dict(obs=OBS, sim=SIM, times=OBS.astype(object)), TypeError, "times must hold real numbers"),
    (dict(obs=OBS, sim=SIM, nan_policy="ignore"), ValueError, "nan_policy must be 'propagate', 'omit' or 'raise'"),
    (dict(obs=OBS, sim=SIM, threads=0), ValueError, "threads must be at least 1"),
    (dict(obs=OBS, sim=SIM, threads=2.5), TypeError, "threads must be a whole number"),
])
def test_wrong_arguments(arguments, error, words):
    with pytest.raises(error) as raised:
        rivurorudo.volume_error(**arguments)
    assert words in str(raised.value)


def test_keywords_only():
    with pytest.raises(TypeError):
        rivurorudo.efficiency(OBS, SIM)


@pytest.mark.parametrize("function, obs, sim, code, words", [
    (rivurorudo.efficiency, [2.0, 2.0, 2.0], [1.0, 2.0, 3.0], "E_UNEXPECTED", "observed series is constant"),
    (rivurorudo.efficiency, [2.0], [1.0], "E_UNEXPECTED", "constant"),
    (rivurorudo.efficiency, [], [], "E_INVALIDARG", "no step to score"),
    (rivurorudo.determination, [1.0, 2.0, 3.0], [2.0, 2.0, 2.0], "E_UNEXPECTED", "no variance"),
    (rivurorudo.volume_error, [0.0, 0.0, 0.0], [1.0, 2.0, 3.0], "E_UNEXPECTED", "observed volume is 0"),
])
def test_failures_name_their_code(function, obs, sim, code, words):
    with pytest.raises(rivurorudo.MeasureError) as raised:
        function(obs=np.array(obs), sim=np.array(sim))
    failure = raised.value
    assert isinstance(failure, ValueError)
    assert failure.code == code and code in str(failure) and words in str(failure)
    assert "0x%08X" % failure.hresult in str(failure)
    copy = pickle.loads(pickle.dumps(failure))
    assert (str(copy), copy.code, copy.hresult) == (str(failure), failure.code, failure.hresult)


def test_a_failing_run_is_named():
    runs = np.stack([SIM, np.full(5, 2.0), SIM])
    with pytest.raises(rivurorudo.MeasureError, match="determination run 1: .*no variance"):
        rivurorudo.determination(obs=OBS, sim=runs)


def test_nan_policies():
    obs = np.array([1.0, 3.0, np.nan, 5.0, 4.0, 2.0])
    sim = np.array([1.5, 2.5, 2.0, np.nan, 4.5, 2.0])
    complete = ~(np.isnan(obs) | np.isnan(sim))
    # propagate, the component's behaviour: NaN through the sums.
    assert np.isnan(rivurorudo.efficiency(obs=obs, sim=sim))
    assert np.isnan(rivurorudo.efficiency(obs=obs, sim=sim, nan_policy="propagate"))
    # omit: the complete pairs only, wherever the NaN is.
    assert rivurorudo.efficiency(obs=obs, sim=sim, nan_policy="omit") == \
        rivurorudo.efficiency(obs=obs[complete], sim=sim[complete])
    # A left-out step keeps its place on the time axis: the step numbers of the kept steps.
    steps = np.arange(6.0)
    assert rivurorudo.volume_error(obs=obs, sim=sim, nan_policy="omit") == \
        rivurorudo.volume_error(obs=obs[complete], sim=sim[complete], times=steps[complete])
    times = np.array([0.0, 1.0, 2.0, 3.0, np.nan, 5.0])
    both = complete & ~np.isnan(times)
    assert rivurorudo.volume_error(obs=obs, sim=sim, times=times, nan_policy="omit") == \
        rivurorudo.volume_error(obs=obs[both], sim=sim[both], times=times[both])
    # raise: says where.
    with pytest.raises(ValueError, match="obs holds NaN at step 2, and nan_policy is 'raise'"):
        rivurorudo.efficiency(obs=obs, sim=sim, nan_policy="raise")
    runs = np.stack([sim, sim])
    runs[:, 3] = 1.0
    runs[1, 4] = np.nan
    with pytest.raises(ValueError, match="sim run 1 holds NaN at step 4"):
        rivurorudo.efficiency(obs=np.nan_to_num(obs), sim=runs, nan_policy="raise")
    # 2-D with omit: each run leaves out its own incomplete steps.
    scores = rivurorudo.efficiency(obs=obs, sim=runs, nan_policy="omit")
    for row, score in zip(runs, scores):
        keep = ~(np.isnan(obs) | np.isnan(row))
        assert score == rivurorudo.efficiency(obs=obs[keep], sim=row[keep])
