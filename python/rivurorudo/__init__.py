"""Hydrological goodness-of-fit measures over numpy arrays, by the same kernels as the rivurorudo
automation component and command-line program.

Every function takes its series by keyword: ``obs=`` the observed series, ``sim=`` the simulated
one (the peers disagree on the order, so nothing is positional), or ``series=`` for a descriptor
of one series. Arrays of float64 are read where they lie, whatever their strides; float32 is
widened step by step; integers are converted. A ``sim`` of shape (runs, time) scores every run
against the one ``obs`` in one call, on ``threads`` threads (default: every processor) with the
GIL released, and gives an array with one result per run, each equal bit for bit to the call on
that run alone.

``times=`` is the shared time axis: numbers, or numpy datetime64 values, which count in days as
the component's date axis does (automation dates, days since 1899-12-30). Without it the steps
are numbered 0, 1, 2, ...

``nan_policy`` takes scipy's words: ``"propagate"`` hands NaN to the arithmetic as the component
does (a NaN in a sum makes the result NaN), ``"omit"`` leaves out every step at which any of the
series (or the time) is NaN, ``"raise"`` refuses a NaN with a ValueError.

A measure that cannot be computed raises :class:`MeasureError` (a ValueError) whose message says
why and names the component's failure code; wrong arguments raise TypeError or ValueError.
"""
from collections import namedtuple as _namedtuple

import numpy as _np

from . import _core
from ._errors import MeasureError

__all__ = [
    "MeasureError",
    # the component's measures and building blocks
    "efficiency", "determination", "volume_error", "centroid", "centroid_time_error", "peaks", "peak_pairs",
    "peak_magnitude_errors", "peak_time_errors", "rising_limb_slopes", "falling_limb_slopes",
    # the calibration measures
    "kling_gupta", "kling_gupta_nonparametric", "rmse", "mae", "percent_bias", "index_of_agreement",
    "log_efficiency", "sqrt_efficiency", "inverse_efficiency", "high_flow_bias", "low_flow_bias",
    "mid_segment_slope_bias",
    # their results
    "Centroid", "LimbSlopes", "Peaks", "PeakPairs", "KlingGupta", "PairedFigure", "TransformedEfficiency",
]

Centroid = _namedtuple("Centroid", "time value")
LimbSlopes = _namedtuple("LimbSlopes", "first second")
Peaks = _namedtuple("Peaks", "index value time")
PeakPairs = _namedtuple("PeakPairs", "main_index main_value main_time second_index second_value")
KlingGupta = _namedtuple("KlingGupta", "efficiency correlation variability bias pairs")
PairedFigure = _namedtuple("PairedFigure", "value pairs")
TransformedEfficiency = _namedtuple("TransformedEfficiency", "efficiency offset pairs")

# The automation date of the Unix epoch: 1970-01-01 is day 25569 after 1899-12-30.
_EPOCH_DAY = 25569
_NS_PER_DAY = 86400 * 10**9


def _days(times):
    """The time axis as doubles: numbers as they are; datetime64 as automation dates, whole days
    plus the time of day over 86400 seconds (before 1899-12-30 the time of day is subtracted), as
    the component's date axis holds them; timedelta64 as days. NaT becomes NaN."""
    if times is None:
        return None
    array = _np.asarray(times)
    if array.dtype.kind == "M":
        counts = array.astype("datetime64[ns]").view(_np.int64)
        whole, within = _np.divmod(counts, _NS_PER_DAY)
        day = (whole + _EPOCH_DAY).astype(_np.float64)
        fraction = within / 1e9 / 86400.0
        days = _np.where(day >= 0, day + fraction, day - fraction)
        days[_np.isnat(array)] = _np.nan
        return days
    if array.dtype.kind == "m":
        days = array.astype("timedelta64[ns]").view(_np.int64) / 1e9 / 86400.0
        days[_np.isnat(array)] = _np.nan
        return days
    return array


def _datetimes(days):
    """Automation dates back to datetime64[us], the inverse of _days."""
    days = _np.asarray(days, dtype=_np.float64)
    whole = _np.trunc(days)
    seconds = _np.abs(days - whole) * 86400.0
    micro = (whole - _EPOCH_DAY) * 86400e6 + _np.round(seconds * 1e6)
    result = _np.where(_np.isnan(days), _np.iinfo(_np.int64).min, micro).astype(_np.int64)
    return result.view("datetime64[us]")


def _threads(threads):
    if threads is None:
        return 0
    if isinstance(threads, bool) or not isinstance(threads, (int, _np.integer)):
        raise TypeError("threads must be a whole number of threads, not %s" % type(threads).__name__)
    if threads < 1:
        raise ValueError("threads must be at least 1, not %d" % threads)
    return int(threads)


def _threshold(value, name):
    if isinstance(value, bool) or not isinstance(value, (int, float, _np.integer, _np.floating)):
        raise TypeError("%s must be a real number, not %s" % (name, type(value).__name__))
    value = float(value)
    if _np.isnan(value):
        raise ValueError("%s is NaN; peaks are looked for above a number" % name)
    return value


def _levels(min_threshold, max_threshold):
    low, high = _threshold(min_threshold, "min_threshold"), _threshold(max_threshold, "max_threshold")
    if high < low:
        raise ValueError("max_threshold (%r) is below min_threshold (%r)" % (high, low))
    return low, high


def _main(main):
    if main not in ("observed", "simulated"):
        raise ValueError("main must be 'observed' or 'simulated', not %r" % (main,))
    return main == "simulated"


def _policy(nan_policy):
    if not isinstance(nan_policy, str):
        raise TypeError("nan_policy must be 'propagate', 'omit' or 'raise', not %s" % type(nan_policy).__name__)
    return nan_policy


def _fixed(name, first, second, times, nan_policy, threads, levels=(0.0, 0.0), parameters=()):
    return _core.fixed(name, first, second, _days(times), _policy(nan_policy), _threads(threads), levels[0],
                       levels[1], False, list(parameters))


def _columns(result, fields):
    """A result of k numbers per run as a tuple of k numbers, or of k arrays for many runs; the
    last of the fields named "pairs" becomes whole numbers."""
    if isinstance(result, tuple):
        values = list(result)
    else:
        values = [result[:, k] for k in range(result.shape[1])]
    if fields[-1] == "pairs":
        values[-1] = int(values[-1]) if _np.ndim(values[-1]) == 0 else values[-1].astype(_np.int64)
    return values


def _is_dates(times):
    return times is not None and _np.asarray(times).dtype.kind == "M"


def _times_at(times, index):
    """The times of the given 0-based steps as the caller gave them (step numbers without times)."""
    if times is None:
        return index.astype(_np.float64)
    return _np.asarray(times)[index]


# The component's measures. NaN propagates through them unless nan_policy says otherwise.

def efficiency(*, obs, sim, nan_policy="propagate", threads=None):
    """Nash-Sutcliffe efficiency, 1 - sum (o - s)^2 / sum (o - mean o)^2.

    1 is a perfect simulation, 0 one no better than the observed mean, below 0 a worse one.
    Raises MeasureError (E_UNEXPECTED) for a constant observed series.
    """
    return _fixed("efficiency", obs, sim, None, nan_policy, threads)


def determination(*, obs, sim, nan_policy="propagate", threads=None):
    """Coefficient of determination r^2: the square of Pearson's correlation of obs and sim.

    Raises MeasureError (E_UNEXPECTED) when either series has no variance.
    """
    return _fixed("determination", obs, sim, None, nan_policy, threads)


def volume_error(*, obs, sim, times=None, nan_policy="propagate", threads=None):
    """Volume error in per cent, (Vo - Vs) / Vo x 100, each volume the trapezoidal integral of the
    series over the time axis. Positive: the simulation holds too little water.

    Raises MeasureError (E_UNEXPECTED) when the observed volume is 0.
    """
    return _fixed("volume_error", obs, sim, times, nan_policy, threads)


def centroid(*, series, times=None, nan_policy="propagate", threads=None):
    """The centroid of the area that the hydrograph encloses above its own minimum: Centroid(time,
    value). Each step from the second on is a rectangle over the interval that ends at it, of the
    step's height above the minimum, weighted in time at its right end; the value is measured from
    zero. The time is a datetime64 when times are. A series of shape (runs, time) gives arrays.

    Raises MeasureError (E_UNEXPECTED) when the area is 0 (a constant series).
    """
    time, value = _columns(_fixed("centroid", series, None, times, nan_policy, threads), Centroid._fields)
    if _is_dates(times):
        time = _datetimes(time)
    return Centroid(time, value)


def centroid_time_error(*, obs, sim, times=None, nan_policy="propagate", threads=None):
    """Time-to-centroid error in per cent, (To - Ts) / (To - t1) x 100, with To and Ts the centroid
    times of the two hydrographs and t1 the first time. Positive: the simulated centroid comes early.
    """
    return _fixed("centroid_time_error", obs, sim, times, nan_policy, threads)


def _slopes(name, series, times, min_threshold, max_threshold, nan_policy, threads):
    levels = _levels(min_threshold, max_threshold)
    return LimbSlopes(*_columns(_fixed(name, series, None, times, nan_policy, threads, levels), LimbSlopes._fields))


def rising_limb_slopes(*, series, times=None, min_threshold, max_threshold, nan_policy="propagate", threads=None):
    """Slopes of the rising limb before the first peak: LimbSlopes(first, second), from the foot
    (the first upward crossing of min_threshold) to a third of the height of the peak above it, and
    from a third to two thirds. Value units per time unit (per day on dates).

    Raises MeasureError (E_FAIL) when the series has no such limb.
    """
    return _slopes("rising_limb_slopes", series, times, min_threshold, max_threshold, nan_policy, threads)


def falling_limb_slopes(*, series, times=None, min_threshold, max_threshold, nan_policy="propagate", threads=None):
    """Slopes of the falling limb after the last peak: LimbSlopes(first, second), from two thirds to
    a third of the height, and from a third down to the foot (the last downward crossing of
    min_threshold). Negative.
    """
    return _slopes("falling_limb_slopes", series, times, min_threshold, max_threshold, nan_policy, threads)


def peaks(*, series, times=None, min_threshold, max_threshold, later=False, nan_policy="propagate"):
    """The peaks of one series: Peaks(index, value, time), one element per excursion above
    max_threshold, looked for between the first rise above and the last fall below min_threshold.
    index counts from 0 in the array given; time is the given time (step numbers without times).
    A run whose highest value occurs twice gives its first step, or its last with later=True.
    """
    low, high = _levels(min_threshold, max_threshold)
    index, value = _core.peaks(series, _days(times), low, high, bool(later), _policy(nan_policy))
    return Peaks(index, value, _times_at(times, index))


def peak_pairs(*, obs, sim, times=None, min_threshold, max_threshold, main="observed", nan_policy="propagate"):
    """Every peak of the main series (main="observed" or "simulated") beside the other series'
    peak nearest in time: PeakPairs(main_index, main_value, main_time, second_index, second_value).
    Several main peaks may share one peak of the other series.

    Raises MeasureError (E_INVALIDARG) when the main series has peaks and the other none.
    """
    low, high = _levels(min_threshold, max_threshold)
    main_index, main_value, second_index, second_value = _core.peak_pairs(
        obs, sim, _days(times), low, high, _main(main), _policy(nan_policy))
    return PeakPairs(main_index, main_value, _times_at(times, main_index), second_index, second_value)


def _peak_errors(kind, obs, sim, times, min_threshold, max_threshold, main, nan_policy, threads):
    low, high = _levels(min_threshold, max_threshold)
    return _core.peak_errors(kind, obs, sim, _days(times), low, high, _main(main), _policy(nan_policy),
                             _threads(threads))


def peak_magnitude_errors(*, obs, sim, times=None, min_threshold, max_threshold, main="observed",
                          nan_policy="propagate", threads=None):
    """Per peak of the main series, paired with the other series' peak nearest in time, the error
    of the simulated peak value in per cent, (Qo - Qs) / Qo x 100: positive when the simulated peak
    is lower. A sim of shape (runs, time) with main="observed" gives an array (runs, peaks).

    Raises MeasureError (E_FAIL) when either series has no peak.
    """
    return _peak_errors("magnitude", obs, sim, times, min_threshold, max_threshold, main, nan_policy, threads)


def peak_time_errors(*, obs, sim, times=None, min_threshold, max_threshold, main="observed",
                     nan_policy="propagate", threads=None):
    """Per pair of peaks, the time-to-peak error in per cent, (To - Ts) / (To - t1) x 100: positive
    when the simulated peak comes early."""
    return _peak_errors("time", obs, sim, times, min_threshold, max_threshold, main, nan_policy, threads)


# The calibration measures: over the pairs where both series have a value (nan_policy "omit" by
# default); the number of pairs used is part of each result.

def _weights(weights):
    values = tuple(float(w) for w in weights)
    if len(values) != 3:
        raise ValueError("weights must be three numbers (correlation, variability, bias), not %d" % len(values))
    return values


def kling_gupta(*, obs, sim, form=2009, weights=(1.0, 1.0, 1.0), nan_policy="omit", threads=None):
    """Kling-Gupta efficiency, 1 - sqrt((sr (r-1))^2 + (sa (a-1))^2 + (sb (b-1))^2):
    KlingGupta(efficiency, correlation, variability, bias, pairs). form 2009: a = sigma_s / sigma_o,
    b = mu_s / mu_o (Gupta et al. 2009); 2012: a the ratio of the coefficients of variation (Kling
    et al. 2012); 2021: b = (mu_s - mu_o) / sigma_o in place of b - 1 (Tang et al. 2021).
    Population standard deviations. weights = (sr, sa, sb).
    """
    if form not in (2009, 2012, 2021):
        raise ValueError("form must be 2009, 2012 or 2021, not %r" % (form,))
    result = _fixed("kling_gupta_%d" % form, obs, sim, None, nan_policy, threads, parameters=_weights(weights))
    return KlingGupta(*_columns(result, KlingGupta._fields))


def kling_gupta_nonparametric(*, obs, sim, weights=(1.0, 1.0, 1.0), nan_policy="omit", threads=None):
    """Non-parametric Kling-Gupta efficiency (Pool et al. 2018): Spearman's rank correlation (tied
    values share their average rank), the variability from the sorted normalized flow duration
    curves, the bias as in the 2009 form."""
    result = _fixed("kling_gupta_nonparametric", obs, sim, None, nan_policy, threads, parameters=_weights(weights))
    return KlingGupta(*_columns(result, KlingGupta._fields))


def _paired(name, obs, sim, nan_policy, threads):
    return PairedFigure(*_columns(_fixed(name, obs, sim, None, nan_policy, threads), PairedFigure._fields))


def rmse(*, obs, sim, nan_policy="omit", threads=None):
    """Root mean square error over the pairs: PairedFigure(value, pairs)."""
    return _paired("rmse", obs, sim, nan_policy, threads)


def mae(*, obs, sim, nan_policy="omit", threads=None):
    """Mean absolute error over the pairs: PairedFigure(value, pairs)."""
    return _paired("mae", obs, sim, nan_policy, threads)


def percent_bias(*, obs, sim, nan_policy="omit", threads=None):
    """Percent bias, (sum o - sum s) / sum o x 100, this component's sign (positive: the
    simulation holds too little water; hydroGOF's pbias has the opposite sign)."""
    return _paired("percent_bias", obs, sim, nan_policy, threads)


def index_of_agreement(*, obs, sim, nan_policy="omit", threads=None):
    """Willmott's index of agreement d, 1 - sum (o - s)^2 / sum (|s - mean o| + |o - mean o|)^2."""
    return _paired("index_of_agreement", obs, sim, nan_policy, threads)


def high_flow_bias(*, obs, sim, nan_policy="omit", threads=None):
    """FHV, the high-flow volume bias of the flow duration curves (Yilmaz et al. 2008), in per cent,
    this component's sign: the top 2 % of each sorted series."""
    return _paired("high_flow_bias", obs, sim, nan_policy, threads)


def low_flow_bias(*, obs, sim, nan_policy="omit", threads=None):
    """FLV, the low-flow volume bias in log space (Yilmaz et al. 2008): the bottom 30 %."""
    return _paired("low_flow_bias", obs, sim, nan_policy, threads)


def mid_segment_slope_bias(*, obs, sim, nan_policy="omit", threads=None):
    """FMS, the bias of the flow duration curve's slope between exceedance 0.2 and 0.7 (Yilmaz et
    al. 2008)."""
    return _paired("mid_segment_slope_bias", obs, sim, nan_policy, threads)


def _transformed(name, obs, sim, offset, nan_policy, threads):
    parameters = (_np.nan,) if offset is None else (float(offset),)
    result = _fixed(name, obs, sim, None, nan_policy, threads, parameters=parameters)
    return TransformedEfficiency(*_columns(result, TransformedEfficiency._fields))


def log_efficiency(*, obs, sim, offset=None, nan_policy="omit", threads=None):
    """The efficiency of log(q + offset): TransformedEfficiency(efficiency, offset, pairs). The
    offset defaults to a hundredth of the observed mean over the pairs."""
    return _transformed("log_efficiency", obs, sim, offset, nan_policy, threads)


def sqrt_efficiency(*, obs, sim, offset=None, nan_policy="omit", threads=None):
    """The efficiency of sqrt(q + offset), as log_efficiency."""
    return _transformed("sqrt_efficiency", obs, sim, offset, nan_policy, threads)


def inverse_efficiency(*, obs, sim, offset=None, nan_policy="omit", threads=None):
    """The efficiency of 1 / (q + offset), as log_efficiency."""
    return _transformed("inverse_efficiency", obs, sim, offset, nan_policy, threads)
