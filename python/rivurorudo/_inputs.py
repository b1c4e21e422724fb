"""Arguments as users hand them, made into what the compiled module reads.

The time axis: numbers as they are; numpy datetime64 (any unit, any byte order), pandas
DatetimeIndex (tz-aware ones in UTC) and datetime objects as a linear day count, days since
1899-12-30 00:00 on a straight line (1899-12-29 06:00 is -0.75), computed from the dates' own
integer counts, so that no date outside 1677-2262 wraps through nanoseconds; timedelta64 as days;
cftime dates (noleap, 360_day, ... calendars) as days since their first time in their own calendar.
NaT and missing dates are NaN, and follow nan_policy. Times computed from the axis (a centroid) come
back in its kind: datetime64 in the unit given (seconds where that unit is coarser), cftime dates
in their calendar.

pandas: a Series or DataFrame gives its values (nullable Float64 and Int64 with their missing
values as NaN) and, where the measure reads times and none are given, a DatetimeIndex as the
times. A DataFrame holds one run per column; obs and sim on different indexes are aligned on the
steps that both have.
"""
import os
import sys

import numpy as np

from . import _core

# 1970-01-01 is day 25569 after 1899-12-30.
_EPOCH_DAY = 25569
_SECONDS_PER_DAY = 86400
# Counts per second of the units finer than a second.
_PER_SECOND = {"ms": 10 ** 3, "us": 10 ** 6, "ns": 10 ** 9, "ps": 10 ** 12, "fs": 10 ** 15, "as": 10 ** 18}
# Seconds per count of the units from a second to an hour.
_SECONDS = {"s": 1, "m": 60, "h": 3600}


def _pandas():
    """pandas, when the program has imported it (nothing of it is needed otherwise)."""
    return sys.modules.get("pandas")


def is_pandas(value):
    pandas = _pandas()
    return pandas is not None and isinstance(value, (pandas.Series, pandas.DataFrame, pandas.Index))


# Values -------------------------------------------------------------------------------------------

def pandas_values(value):
    """The numbers of a Series (1-D) or a DataFrame (runs, time): one run per column."""
    pandas = _pandas()
    frame = isinstance(value, pandas.DataFrame)
    plain = all(isinstance(dtype, np.dtype) and dtype.kind in "fiu" for dtype in
                (value.dtypes if frame else [value.dtype]))
    if plain:
        numbers = value.to_numpy()
    else:
        try:
            numbers = value.to_numpy(dtype=np.float64, na_value=np.nan)
        except (TypeError, ValueError):
            numbers = value.to_numpy()  # refused with its type by the module
    return numbers.T if frame else numbers


# The time axis ------------------------------------------------------------------------------------

def _linear_days(dates):
    """datetime64 of any unit as linear days since 1899-12-30 (float64), NaT as NaN."""
    dates = np.asarray(dates)
    dates = dates.astype(dates.dtype.newbyteorder("="), copy=False)
    unit, _ = np.datetime_data(dates.dtype)
    missing = np.isnat(dates)
    if unit in ("Y", "M", "W", "D"):
        whole = dates.astype("datetime64[D]").view(np.int64)
        days = (whole + _EPOCH_DAY).astype(np.float64)
    elif unit in _SECONDS:
        counts = dates.astype("datetime64[%s]" % unit).view(np.int64)
        whole, within = np.divmod(counts, _SECONDS_PER_DAY // _SECONDS[unit])
        days = (whole + _EPOCH_DAY).astype(np.float64) + (within * _SECONDS[unit]) / float(_SECONDS_PER_DAY)
    else:
        counts = dates.astype("datetime64[%s]" % unit).view(np.int64)
        per_second = _PER_SECOND[unit]
        if per_second * _SECONDS_PER_DAY < 2 ** 63:
            whole, within = np.divmod(counts, per_second * _SECONDS_PER_DAY)
            seconds = within / float(per_second)
        else:
            whole_seconds, below = np.divmod(counts, per_second)
            whole, within = np.divmod(whole_seconds, _SECONDS_PER_DAY)
            seconds = within + below / float(per_second)
        days = (whole + _EPOCH_DAY).astype(np.float64) + seconds / float(_SECONDS_PER_DAY)
    days = np.asarray(days, dtype=np.float64)
    days[missing] = np.nan
    return days


def _result_unit(dtype):
    """The unit that computed times come back in: the one given, or seconds where it is coarser."""
    unit, _ = np.datetime_data(dtype)
    return unit if unit in _PER_SECOND or unit == "s" else "s"


def _dates_of(days, unit):
    """Linear days as datetime64[unit] (a unit of a second or finer), NaN as NaT."""
    days = np.asarray(days, dtype=np.float64)
    missing = ~np.isfinite(days)
    safe = np.where(missing, 0.0, days)
    whole = np.floor(safe)
    per_day = (_PER_SECOND.get(unit, 1)) * _SECONDS_PER_DAY
    if per_day < 2 ** 53:
        counts = (whole.astype(np.int64) - _EPOCH_DAY) * per_day + np.round((safe - whole) * per_day).astype(np.int64)
    else:  # femto- and attoseconds span only hours around 1970
        counts = np.round((safe - _EPOCH_DAY) * per_day).astype(np.int64)
    counts[missing] = np.iinfo(np.int64).min
    return counts.view("datetime64[%s]" % unit)


class TimeAxis:
    """The time axis of a call: days, the numbers the module reads (None: step numbers), and the
    way back from days to the kind of times given."""

    def __init__(self, times=None):
        self.given = times
        self.kind = "steps"
        self.days = None
        self.calendar = None
        if times is None:
            return
        times = _plain_times(times)
        self.given = times
        kind = times.dtype.kind
        if kind == "M":
            self.kind, self.days = "dates", _linear_days(times)
            self.unit = _result_unit(times.dtype)
        elif kind == "m":
            unit, count = np.datetime_data(times.dtype)
            seconds = times.astype(times.dtype.newbyteorder("="), copy=False) / np.timedelta64(1, "s")
            self.kind, self.days = "durations", np.asarray(seconds / _SECONDS_PER_DAY, dtype=np.float64)
        elif kind == "O" and _is_cftime(times):
            self.kind = "cftime"
            self.days, self.calendar, self._reference = _cftime_days(times)
        else:
            self.kind, self.days = "numbers", times
        if self.kind != "numbers":
            check_increasing(self.days, self)

    def times_of(self, days):
        """Days computed on this axis (a centroid time) in the kind of times given."""
        if self.kind == "dates":
            return _dates_of(days, self.unit)
        if self.kind == "durations":
            return np.round(np.asarray(days) * _SECONDS_PER_DAY * 1e9).astype("timedelta64[ns]")
        if self.kind == "cftime":
            import cftime
            days = np.asarray(days, dtype=np.float64)
            dates = cftime.num2date(np.ma.masked_invalid(np.atleast_1d(days)), self._reference,
                                    calendar=self.calendar)
            return dates.reshape(days.shape)[()] if days.ndim == 0 else np.asarray(dates, dtype=object)
        return days

    def at(self, index):
        """The given times at the 0-based steps index (the step numbers without times)."""
        if self.kind == "steps":
            return np.asarray(index).astype(np.float64)
        return np.asarray(self.given)[index]

    def show(self, step):
        """Step's time as a user reads it, for messages."""
        if self.kind == "steps":
            return "step %d" % step
        return str(np.asarray(self.given)[step])


def _plain_times(times):
    """The times as a numpy array: pandas and xarray indexes, tz-aware ones in UTC; masked dates as
    NaT; datetime objects as datetime64[us]."""
    pandas = _pandas()
    if pandas is not None and isinstance(times, (pandas.Series, pandas.Index)):
        if isinstance(times, pandas.Series):
            times = pandas.Index(times)
        if isinstance(times, pandas.DatetimeIndex) and times.tz is not None:
            times = times.tz_convert("UTC").tz_localize(None)
        if isinstance(times, pandas.DatetimeIndex):
            return times.to_numpy(dtype="datetime64[ns]")
        if times.dtype.kind in "fiu":
            return times.to_numpy()
        try:
            return times.to_numpy(dtype=np.float64, na_value=np.nan)
        except (TypeError, ValueError):
            return np.asarray(times)
    if np.ma.isMaskedArray(times):
        if times.dtype.kind in "Mm":
            return np.ma.filled(times, np.array("NaT", dtype=times.dtype))
        if times.dtype.kind == "O":
            return np.where(np.ma.getmaskarray(times), None, np.ma.getdata(times))
        return times  # numbers: the module reads the mask
    times = np.asarray(times)
    if times.dtype.kind == "O" and times.size and not _is_cftime(times):
        import datetime
        first = _first_present(times)
        if isinstance(first, datetime.datetime):
            if first.tzinfo is not None:
                times = np.array([None if t is None else t.astimezone(datetime.timezone.utc).replace(tzinfo=None)
                                  for t in times], dtype=object)
            return np.array([np.datetime64("NaT") if t is None else t for t in times], dtype="datetime64[us]")
    return times


def _first_present(times):
    for time in times.ravel():
        if time is not None and time == time:
            return time
    return None


def _is_cftime(times):
    cftime = sys.modules.get("cftime")
    if cftime is None or times.dtype.kind != "O":
        return False
    return isinstance(_first_present(times), cftime.datetime)


def _cftime_days(times):
    """cftime dates as days since the first of them, in their own calendar."""
    import cftime
    first = _first_present(times)
    calendar = first.calendar
    reference = "days since %04d-%02d-%02d" % (first.year, first.month, first.day)
    present = np.array([t is not None for t in times.ravel()]).reshape(times.shape)
    filled = np.where(present, times, first)
    days = np.asarray(cftime.date2num(filled, reference, calendar=calendar), dtype=np.float64)
    start = float(cftime.date2num(first, reference, calendar=calendar))
    days = days - start
    days[~present] = np.nan
    # Days since the first time: the way back adds the first time's offset within its day.
    return days, calendar, "days since %s" % first.strftime("%Y-%m-%d %H:%M:%S")


def check_increasing(days, axis):
    """Each time after the one before it (NaN left out): a ValueError naming the first bad step, in
    the times as given."""
    present = np.flatnonzero(~np.isnan(days))
    if present.size < 2:
        return
    values = days[present]
    bad = np.flatnonzero(values[1:] <= values[:-1])
    if bad.size == 0:
        return
    step, before = present[bad[0] + 1], present[bad[0]]
    if values[bad[0] + 1] == values[bad[0]]:
        raise ValueError("times repeat at step %d: %s is also the time of step %d; each time must come after the "
                         "one before it" % (step, axis.show(step), before))
    raise ValueError("times decrease at step %d: %s comes after %s at step %d; each time must come after the one "
                     "before it" % (step, axis.show(step), axis.show(before), before))


# Arguments ----------------------------------------------------------------------------------------

def processors():
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def threads(value):
    """threads=: None for every processor (0 to the module); at most the processors there are."""
    if value is None:
        return 0
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, np.integer)):
        raise TypeError("threads must be a whole number of threads, not %s" % type(value).__name__)
    if value < 1:
        raise ValueError("threads must be at least 1, not %d" % value)
    return int(min(value, processors()))


def choice(value, name, choices):
    if not isinstance(value, (bool, np.bool_)) and isinstance(value, (str, int, np.integer)) and value in choices:
        return value
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (str, int, np.integer)):
        raise TypeError("%s must be %s, not %s" % (name, _either(choices), type(value).__name__))
    raise ValueError("%s must be %s, not %r" % (name, _either(choices), value))


def _either(choices):
    shown = [repr(c) for c in choices]
    return ", ".join(shown[:-1]) + " or " + shown[-1]


def nan_policy(value):
    if not isinstance(value, str):
        raise TypeError("nan_policy must be 'propagate', 'omit' or 'raise', not %s" % type(value).__name__)
    return value


def errors(value):
    if not isinstance(value, str):
        raise TypeError("errors must be 'raise' or 'nan', not %s" % type(value).__name__)
    return value


def real(value, name):
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, float, np.integer, np.floating)):
        raise TypeError("%s must be a real number, not %s" % (name, type(value).__name__))
    return float(value)


# What the thresholds' rule (analysis/peaks.h, CheckPeakLevels) finds, as _core.threshold_fault gives it.
_NOT_A_NUMBER, _UPPER_BELOW_LOWER = 1, 2


def levels(min_threshold, max_threshold):
    low, high = real(min_threshold, "min_threshold"), real(max_threshold, "max_threshold")
    fault = _core.threshold_fault(low, high)
    if fault == _NOT_A_NUMBER:
        name = "min_threshold" if np.isnan(low) else "max_threshold"
        raise ValueError("%s is NaN; peaks are looked for above a number" % name)
    if fault == _UPPER_BELOW_LOWER:
        raise ValueError("max_threshold (%r) is below min_threshold (%r)" % (high, low))
    return low, high


def weights(value):
    if value is None or isinstance(value, (str, bytes)) or not np.iterable(value):
        raise TypeError("weights must be three numbers (correlation, variability, bias), not %s"
                        % ("None" if value is None else type(value).__name__))
    values = tuple(real(w, "each weight") for w in value)
    if len(values) != 3:
        raise ValueError("weights must be three numbers (correlation, variability, bias), not %d" % len(values))
    return values


def offset(value):
    """None for the default (NaN to the module), else a number, not NaN."""
    if value is None:
        return (np.nan,)
    value = real(value, "offset")
    if np.isnan(value):
        raise ValueError("offset is NaN: give a finite number, zero or more, or None for a hundredth of the "
                         "observed mean")
    return (value,)


def flag(value, name):
    if not isinstance(value, (bool, np.bool_)):
        raise TypeError("%s must be True or False, not %s" % (name, type(value).__name__))
    return bool(value)
