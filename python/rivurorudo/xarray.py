"""The measures over xarray: a DataArray or Dataset of simulations scored along a named time
dimension against an observed series, through ``xarray.apply_ufunc(..., dask="parallelized")``.

    import xarray as xr
    import rivurorudo.xarray as rx

    runs = xr.open_dataset("runs.nc", chunks={"run": 500})       # sim(run, time), obs(time)
    nse = rx.efficiency(obs=runs.obs, sim=runs.sim, dim="time")   # lazy, one score per run
    nse.compute()                                                # on a dask.distributed cluster too

``sim`` may have any dimensions besides ``dim`` (runs, catchments, ensemble members); ``obs`` has
``dim`` and may share some of the others (one observed series per catchment), and xarray lines
them up by name. A Dataset of simulations gives a Dataset with one score per variable. The time
axis is the coordinate of ``dim`` when there is one (numbers or datetime64, which count in days),
else the step numbers.

The peak errors take one observed series, which leads: every run has one error per observed peak,
along a dimension "peak" whose coordinate is the observed peaks' times.

The scoring runs on whole series: a dask array chunked along ``dim`` is first rechunked to a
single chunk along it (every other dimension keeps its chunks), so the answer never depends on the
chunking. On dask arrays each chunk is scored on one thread by default (dask runs the chunks in
parallel); on numpy arrays every processor is used. ``threads=`` overrides both.

The functions that run on the workers are plain functions of this module, importable and
picklable, so a dask.distributed cluster runs them as they are.
"""
import numpy as np
import xarray as xr

import rivurorudo as _rivurorudo

__all__ = ["efficiency", "determination", "volume_error", "centroid_time_error", "centroid", "rising_limb_slopes",
           "falling_limb_slopes", "kling_gupta", "kling_gupta_nonparametric", "rmse", "mae", "percent_bias",
           "index_of_agreement", "high_flow_bias", "low_flow_bias", "mid_segment_slope_bias", "log_efficiency",
           "sqrt_efficiency", "inverse_efficiency", "peak_magnitude_errors", "peak_time_errors"]


def _is_dask(obj):
    if isinstance(obj, xr.Dataset):
        return any(_is_dask(variable) for variable in obj.data_vars.values())
    return obj.chunks is not None


def _single_chunk_along(obj, dim):
    """obj with one chunk along dim, when it is a dask array chunked along it."""
    if not _is_dask(obj) or dim not in obj.dims:
        return obj
    return obj.chunk({dim: -1})


def _time_axis(obs, sim, dim):
    for obj in (obs, sim):
        if obj is not None and dim in obj.coords:
            return np.asarray(obj.coords[dim].values)
    return None


def score_runs(first, second=None, *, name, times, nan_policy, threads, min_threshold=0.0, max_threshold=0.0,
               parameters=()):
    """The worker: the series with the time dimension last and any leading dimensions (obs and sim,
    or one series); returns the scores with the broadcast leading shape (and the measure's results
    last, if it has several)."""
    results = _rivurorudo._core.results(name)
    days = _rivurorudo._days(times)
    arguments = (days, nan_policy, threads, min_threshold, max_threshold, False, list(parameters))
    if second is None:
        lead, steps = first.shape[:-1], first.shape[-1]
        rows = first.reshape(-1, steps)
        scores = (_rivurorudo._core.fixed(name, rows, None, *arguments) if rows.shape[0]
                  else np.empty((0, results)))
    else:
        steps = second.shape[-1]
        lead = np.broadcast_shapes(first.shape[:-1], second.shape[:-1])
        one_observed = int(np.prod(first.shape[:-1], dtype=np.int64)) == 1
        sim_rows = np.broadcast_to(second, lead + (steps,)).reshape(-1, steps)
        obs_rows = np.broadcast_to(first, lead + (steps,)).reshape(-1, steps)
        if sim_rows.shape[0] == 0:
            scores = np.empty((0, results))
        elif one_observed:
            scores = _rivurorudo._core.fixed(name, obs_rows[0], sim_rows, *arguments)
        else:
            # One observed series per row (a catchment's, say): each run against its own.
            scores = np.array([_rivurorudo._core.fixed(name, o, s, *arguments) for o, s in zip(obs_rows, sim_rows)])
    return np.asarray(scores, dtype=np.float64).reshape(tuple(lead) + ((results,) if results > 1 else ()))


def _check_series(label, obj, dim, kinds):
    if not isinstance(obj, kinds):
        wanted = "an xarray.DataArray" if kinds is xr.DataArray else "an xarray.DataArray or Dataset"
        raise TypeError("%s must be %s, not %s" % (label, wanted, type(obj).__name__))
    if dim not in obj.dims:
        raise ValueError("%s has no dimension %r (its dimensions: %s)" % (label, dim, ", ".join(map(str, obj.dims))))


def _apply(name, inputs, dim, nan_policy, threads, fields=None, **options):
    """inputs: [obs, sim] or [series]. fields names the results of a measure that has several: they
    go along a new dimension "result"."""
    if len(inputs) == 2:
        _check_series("obs", inputs[0], dim, xr.DataArray)
        _check_series("sim", inputs[1], dim, (xr.DataArray, xr.Dataset))
        if inputs[0].sizes[dim] != inputs[1].sizes[dim]:
            raise ValueError("obs has %d steps along %r and sim has %d: they must have the same length"
                             % (inputs[0].sizes[dim], dim, inputs[1].sizes[dim]))
    else:
        _check_series("series", inputs[0], dim, (xr.DataArray, xr.Dataset))
    dask_backed = any(_is_dask(obj) for obj in inputs)
    threads = (1 if dask_backed else 0) if threads is None else _rivurorudo._threads(threads)
    inputs = [_single_chunk_along(obj, dim) for obj in inputs]
    results = _rivurorudo._core.results(name)
    several = results > 1
    scores = xr.apply_ufunc(
        score_runs, *inputs,
        input_core_dims=[[dim]] * len(inputs),
        output_core_dims=[["result"]] if several else [[]],
        kwargs=dict(name=name, times=_time_axis(inputs[0], inputs[-1], dim), nan_policy=nan_policy,
                    threads=threads, **options),
        dask="parallelized",
        output_dtypes=[np.float64],
        dask_gufunc_kwargs={"output_sizes": {"result": results}} if several else {},
        keep_attrs=False,
    )
    if several:
        scores = scores.assign_coords(result=list(fields))
    return scores


def efficiency(*, obs, sim, dim="time", nan_policy="propagate", threads=None):
    """Nash-Sutcliffe efficiency of every simulation along dim; see rivurorudo.efficiency."""
    return _apply("efficiency", [obs, sim], dim, nan_policy, threads)


def determination(*, obs, sim, dim="time", nan_policy="propagate", threads=None):
    """r^2 of every simulation along dim; see rivurorudo.determination."""
    return _apply("determination", [obs, sim], dim, nan_policy, threads)


def volume_error(*, obs, sim, dim="time", nan_policy="propagate", threads=None):
    """Volume error in per cent of every simulation, over the coordinate of dim; see
    rivurorudo.volume_error."""
    return _apply("volume_error", [obs, sim], dim, nan_policy, threads)


def centroid_time_error(*, obs, sim, dim="time", nan_policy="propagate", threads=None):
    """Time-to-centroid error in per cent of every simulation; see rivurorudo.centroid_time_error."""
    return _apply("centroid_time_error", [obs, sim], dim, nan_policy, threads)


def centroid(*, series, dim="time", nan_policy="propagate", threads=None):
    """The centroid of every series, along a dimension "result" ("time", "value"); the time in the
    numbers of the axis (automation dates, in days, on a datetime64 axis). See rivurorudo.centroid."""
    return _apply("centroid", [series], dim, nan_policy, threads, _rivurorudo.Centroid._fields)


def _levels(min_threshold, max_threshold):
    low, high = _rivurorudo._levels(min_threshold, max_threshold)
    return dict(min_threshold=low, max_threshold=high)


def rising_limb_slopes(*, series, min_threshold, max_threshold, dim="time", nan_policy="propagate", threads=None):
    """Rising limb slopes of every series, along "result" ("first", "second"); see
    rivurorudo.rising_limb_slopes."""
    return _apply("rising_limb_slopes", [series], dim, nan_policy, threads, _rivurorudo.LimbSlopes._fields,
                  **_levels(min_threshold, max_threshold))


def falling_limb_slopes(*, series, min_threshold, max_threshold, dim="time", nan_policy="propagate", threads=None):
    """Falling limb slopes of every series, along "result" ("first", "second")."""
    return _apply("falling_limb_slopes", [series], dim, nan_policy, threads, _rivurorudo.LimbSlopes._fields,
                  **_levels(min_threshold, max_threshold))


def kling_gupta(*, obs, sim, form=2009, weights=(1.0, 1.0, 1.0), dim="time", nan_policy="omit", threads=None):
    """Kling-Gupta efficiency of every simulation, along "result" (efficiency, correlation,
    variability, bias, pairs); see rivurorudo.kling_gupta."""
    if form not in (2009, 2012, 2021):
        raise ValueError("form must be 2009, 2012 or 2021, not %r" % (form,))
    return _apply("kling_gupta_%d" % form, [obs, sim], dim, nan_policy, threads, _rivurorudo.KlingGupta._fields,
                  parameters=_rivurorudo._weights(weights))


def kling_gupta_nonparametric(*, obs, sim, weights=(1.0, 1.0, 1.0), dim="time", nan_policy="omit", threads=None):
    """Non-parametric Kling-Gupta efficiency of every simulation, along "result"."""
    return _apply("kling_gupta_nonparametric", [obs, sim], dim, nan_policy, threads, _rivurorudo.KlingGupta._fields,
                  parameters=_rivurorudo._weights(weights))


def _paired(name):
    def measure(*, obs, sim, dim="time", nan_policy="omit", threads=None):
        return _apply(name, [obs, sim], dim, nan_policy, threads, _rivurorudo.PairedFigure._fields)
    measure.__name__ = name
    measure.__doc__ = ("%s of every simulation along dim, along \"result\" (value, pairs); see rivurorudo.%s."
                       % (name, name))
    return measure


rmse = _paired("rmse")
mae = _paired("mae")
percent_bias = _paired("percent_bias")
index_of_agreement = _paired("index_of_agreement")
high_flow_bias = _paired("high_flow_bias")
low_flow_bias = _paired("low_flow_bias")
mid_segment_slope_bias = _paired("mid_segment_slope_bias")


def _transformed(name):
    def measure(*, obs, sim, offset=None, dim="time", nan_policy="omit", threads=None):
        parameters = (np.nan,) if offset is None else (float(offset),)
        return _apply(name, [obs, sim], dim, nan_policy, threads, _rivurorudo.TransformedEfficiency._fields,
                      parameters=parameters)
    measure.__name__ = name
    measure.__doc__ = ("%s of every simulation along dim, along \"result\" (efficiency, offset, pairs); see "
                       "rivurorudo.%s." % (name, name))
    return measure


log_efficiency = _transformed("log_efficiency")
sqrt_efficiency = _transformed("sqrt_efficiency")
inverse_efficiency = _transformed("inverse_efficiency")


def score_peak_errors(obs, sim, *, kind, times, nan_policy, threads, min_threshold, max_threshold):
    """The worker of the peak errors: one observed series (any leading dimensions of size 1) and the
    simulations with the time dimension last; returns their errors with a last dimension per
    observed peak."""
    steps = sim.shape[-1]
    lead = sim.shape[:-1]
    rows = sim.reshape(-1, steps)
    observed = obs.reshape(-1, steps)[0]
    errors = _rivurorudo._core.peak_errors(kind, observed, rows, _rivurorudo._days(times), min_threshold,
                                           max_threshold, False, nan_policy, threads)
    return errors.reshape(tuple(lead) + (errors.shape[-1],))


def _peak_errors(kind, obs, sim, dim, min_threshold, max_threshold, nan_policy, threads):
    _check_series("obs", obs, dim, xr.DataArray)
    _check_series("sim", sim, dim, (xr.DataArray, xr.Dataset))
    if obs.dims != (dim,):
        raise ValueError("the peak errors take one observed series, along %r only; obs has dimensions %s"
                         % (dim, ", ".join(map(str, obs.dims))))
    levels = _levels(min_threshold, max_threshold)
    times = _time_axis(obs, sim, dim)
    # The observed series leads: every run has one error per observed peak, at the peak's time.
    observed_peaks = _rivurorudo.peaks(series=obs.values, times=times, nan_policy=nan_policy, **levels)
    dask_backed = _is_dask(obs) or _is_dask(sim)
    threads = (1 if dask_backed else 0) if threads is None else _rivurorudo._threads(threads)
    errors = xr.apply_ufunc(
        score_peak_errors, _single_chunk_along(obs, dim), _single_chunk_along(sim, dim),
        input_core_dims=[[dim], [dim]],
        output_core_dims=[["peak"]],
        kwargs=dict(kind=kind, times=times, nan_policy=nan_policy, threads=threads, **levels),
        dask="parallelized",
        output_dtypes=[np.float64],
        dask_gufunc_kwargs={"output_sizes": {"peak": len(observed_peaks.index)}},
        keep_attrs=False,
    )
    return errors.assign_coords(peak=observed_peaks.time)


def peak_magnitude_errors(*, obs, sim, min_threshold, max_threshold, dim="time", nan_policy="propagate",
                          threads=None):
    """Per observed peak, the magnitude error in per cent of every simulation, along a dimension
    "peak" whose coordinate is the observed peaks' times; see rivurorudo.peak_magnitude_errors."""
    return _peak_errors("magnitude", obs, sim, dim, min_threshold, max_threshold, nan_policy, threads)


def peak_time_errors(*, obs, sim, min_threshold, max_threshold, dim="time", nan_policy="propagate", threads=None):
    """Per observed peak, the time-to-peak error in per cent of every simulation, along "peak"."""
    return _peak_errors("time", obs, sim, dim, min_threshold, max_threshold, nan_policy, threads)
