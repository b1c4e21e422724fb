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

__all__ = ["efficiency", "determination", "volume_error"]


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


def score_runs(obs, sim, *, name, times, nan_policy, threads, min_threshold=0.0, max_threshold=0.0,
               main_simulated=False):
    """The worker: obs and sim with the time dimension last and any leading dimensions; returns
    the scores with the broadcast leading shape (and the measure's results last, if several)."""
    steps = sim.shape[-1]
    lead = np.broadcast_shapes(obs.shape[:-1], sim.shape[:-1])
    one_observed = int(np.prod(obs.shape[:-1], dtype=np.int64)) == 1
    sim_rows = np.broadcast_to(sim, lead + (steps,)).reshape(-1, steps)
    obs_rows = np.broadcast_to(obs, lead + (steps,)).reshape(-1, steps)
    results = _rivurorudo._core.results(name)
    days = _rivurorudo._days(times)
    arguments = (days, nan_policy, threads, min_threshold, max_threshold, main_simulated)
    if sim_rows.shape[0] == 0:
        scores = np.empty((0, results))
    elif one_observed:
        scores = _rivurorudo._core.fixed(name, obs_rows[0], sim_rows, *arguments)
    else:
        # One observed series per row (a catchment's, say): each run is scored against its own.
        scores = np.array([_rivurorudo._core.fixed(name, o, s, *arguments) for o, s in zip(obs_rows, sim_rows)])
    return np.asarray(scores, dtype=np.float64).reshape(lead + ((results,) if results > 1 else ()))


def _apply(name, obs, sim, dim, nan_policy, threads, **thresholds):
    if not isinstance(obs, xr.DataArray):
        raise TypeError("obs must be an xarray.DataArray, not %s" % type(obs).__name__)
    if not isinstance(sim, (xr.DataArray, xr.Dataset)):
        raise TypeError("sim must be an xarray.DataArray or Dataset, not %s" % type(sim).__name__)
    for label, obj in (("obs", obs), ("sim", sim)):
        if dim not in obj.dims:
            raise ValueError("%s has no dimension %r (its dimensions: %s)" % (label, dim, ", ".join(map(str, obj.dims))))
    if obs.sizes[dim] != sim.sizes[dim]:
        raise ValueError("obs has %d steps along %r and sim has %d: they must have the same length"
                         % (obs.sizes[dim], dim, sim.sizes[dim]))
    if threads is None:
        threads = 1 if (_is_dask(obs) or _is_dask(sim)) else 0
    else:
        threads = _rivurorudo._threads(threads)
    results = _rivurorudo._core.results(name)
    obs = _single_chunk_along(obs, dim)
    sim = _single_chunk_along(sim, dim)
    output_core_dims = [["result"]] if results > 1 else [[]]
    gufunc = {"output_sizes": {"result": results}} if results > 1 else {}
    return xr.apply_ufunc(
        score_runs, obs, sim,
        input_core_dims=[[dim], [dim]],
        output_core_dims=output_core_dims,
        kwargs=dict(name=name, times=_time_axis(obs, sim, dim), nan_policy=nan_policy, threads=threads,
                    **thresholds),
        dask="parallelized",
        output_dtypes=[np.float64],
        dask_gufunc_kwargs=gufunc,
        keep_attrs=False,
    )


def efficiency(*, obs, sim, dim="time", nan_policy="propagate", threads=None):
    """Nash-Sutcliffe efficiency of every simulation along dim; see rivurorudo.efficiency."""
    return _apply("efficiency", obs, sim, dim, nan_policy, threads)


def determination(*, obs, sim, dim="time", nan_policy="propagate", threads=None):
    """r^2 of every simulation along dim; see rivurorudo.determination."""
    return _apply("determination", obs, sim, dim, nan_policy, threads)


def volume_error(*, obs, sim, dim="time", nan_policy="propagate", threads=None):
    """Volume error in per cent of every simulation along dim, over the coordinate of dim; see
    rivurorudo.volume_error."""
    return _apply("volume_error", obs, sim, dim, nan_policy, threads)
