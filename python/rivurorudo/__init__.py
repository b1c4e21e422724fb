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
import numpy as _np

from . import _core
from ._errors import MeasureError

__all__ = ["MeasureError", "efficiency", "determination", "volume_error"]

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


def _pair(name, obs, sim, times, nan_policy, threads):
    return _core.fixed(name, obs, sim, _days(times), nan_policy, _threads(threads), 0.0, 0.0, False)


def efficiency(*, obs, sim, nan_policy="propagate", threads=None):
    """Nash-Sutcliffe efficiency, 1 - sum (o - s)^2 / sum (o - mean o)^2.

    1 is a perfect simulation, 0 one no better than the observed mean, below 0 a worse one.
    Raises MeasureError (E_UNEXPECTED) for a constant observed series.
    """
    return _pair("efficiency", obs, sim, None, nan_policy, threads)


def determination(*, obs, sim, nan_policy="propagate", threads=None):
    """Coefficient of determination r^2: the square of Pearson's correlation of obs and sim.

    Raises MeasureError (E_UNEXPECTED) when either series has no variance.
    """
    return _pair("determination", obs, sim, None, nan_policy, threads)


def volume_error(*, obs, sim, times=None, nan_policy="propagate", threads=None):
    """Volume error in per cent, (Vo - Vs) / Vo x 100, each volume the trapezoidal integral of the
    series over the time axis. Positive: the simulation holds too little water.

    Raises MeasureError (E_UNEXPECTED) when the observed volume is 0.
    """
    return _pair("volume_error", obs, sim, times, nan_policy, threads)
