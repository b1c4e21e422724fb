"""Every entry of the table of measures against an independent numpy formula.

One row per entry in FORMULAS (or, for the peaks and limbs, in SHAPES): the formula as the papers
and the peers' documentation write it, computed here with numpy on the complete pairs, and None
where the formula is undefined for the series (too few pairs, a zero denominator, a logarithm of a
flow that is not positive), where the kernel must fail instead. An entry without a row fails the
test, so a new measure cannot land without its formula.

The series are random, with NaN in either series, tied values, zeros and negative values; an
entry over every step (StepRule everyStep) is handed the complete steps only, each at its own time,
as the surfaces do when they leave out incomplete pairs. The peaks and limbs are checked on
hydrographs made of triangular events, whose peaks, crossings and limb slopes are known exactly.
"""
import math

import numpy as np
import pytest

from rivurorudo import _core

TABLE = {entry["name"]: entry for entry in _core.measure_table()}


class Undefined(Exception):
    """The formula has no value for these series."""


def need(condition):
    if not condition:
        raise Undefined()


def pop_sd(x):
    return math.sqrt(np.mean((x - x.mean()) ** 2))


def pearson(o, s):
    need(len(o) >= 2)
    do, ds = o - o.mean(), s - s.mean()
    need(np.sum(do * do) != 0 and np.sum(ds * ds) != 0)
    return np.sum(do * ds) / math.sqrt(np.sum(do * do) * np.sum(ds * ds))


def average_ranks(x):
    order = np.argsort(x, kind="stable")
    ranks = np.empty(len(x))
    sorted_x = x[order]
    start = 0
    while start < len(x):
        end = start
        while end + 1 < len(x) and sorted_x[end + 1] == sorted_x[start]:
            end += 1
        ranks[order[start:end + 1]] = (start + end) / 2 + 1
        start = end + 1
    return ranks


def trapezoid(values, times):
    return float(np.sum(np.diff(times) * (values[1:] + values[:-1]) / 2))


def centroid(values, times):
    if len(values) == 1:
        return times[0], values[0] / 2
    m = values.min()
    dt = np.diff(times)
    area = np.sum(dt * (values[1:] - m))
    need(area != 0)
    return (np.sum(dt * times[1:] * (values[1:] - m)) / area,
            np.sum(dt * (values[1:] ** 2 - m ** 2)) / (2 * area))


def nse(o, s):
    sst = np.sum((o - o.mean()) ** 2)
    need(sst != 0)
    return 1 - np.sum((o - s) ** 2) / sst


def kge(o, s, form, weights=(1.0, 1.0, 1.0)):
    r = pearson(o, s)
    so, ss = pop_sd(o), pop_sd(s)
    alpha, beta_term = ss / so, None
    if form == 2021:
        beta = (s.mean() - o.mean()) / so
        beta_term = beta
    else:
        need(o.mean() != 0)
        beta = s.mean() / o.mean()
        beta_term = beta - 1
        if form == 2012:
            need(s.mean() != 0)
            alpha = (ss / s.mean()) / (so / o.mean())
    wr, wa, wb = weights
    efficiency = 1 - math.sqrt((wr * (r - 1)) ** 2 + (wa * (alpha - 1)) ** 2 + (wb * beta_term) ** 2)
    return efficiency, r, alpha, beta


def kge_np(o, s):
    need(len(o) >= 2)
    n = len(o)
    need(o.mean() != 0 and s.mean() != 0)
    r = pearson(average_ranks(o), average_ranks(s))
    alpha = 1 - 0.5 * np.sum(np.abs(np.sort(s) / (n * s.mean()) - np.sort(o) / (n * o.mean())))
    beta = s.mean() / o.mean()
    return 1 - math.sqrt((r - 1) ** 2 + (alpha - 1) ** 2 + (beta - 1) ** 2), r, alpha, beta


def transformed(o, s, transform):
    need(len(o) >= 2)
    need(o.mean() > 0)
    offset = o.mean() / 100
    shifted_o, shifted_s = o + offset, s + offset
    if transform is np.sqrt:
        need(np.all(shifted_o >= 0) and np.all(shifted_s >= 0))
    else:
        need(np.all(shifted_o > 0) and np.all(shifted_s > 0))
    to = transform(shifted_o)
    need(not np.all(to == to[0]))  # constant, whatever the rounding of its mean
    return nse(to, transform(shifted_s)), offset


def segment(fraction, n):
    return round(fraction * n)  # half to even, as numpy rounds


def fhv(o, s):
    h = segment(0.02, len(o))
    need(h >= 1)
    top_o, top_s = np.sort(o)[::-1][:h], np.sort(s)[::-1][:h]
    need(top_o.sum() != 0)
    return (top_o.sum() - top_s.sum()) / top_o.sum() * 100


def flv(o, s):
    low = segment(0.3, len(o))
    need(low >= 2)

    def spread(x):
        lowest = np.sort(x)[:low]
        need(np.all(lowest > 0))
        return np.sum(np.log(lowest) - np.log(lowest.min()))

    qo, qs = spread(o), spread(s)
    need(qo != 0)
    return (qo - qs) / qo * 100


def fms(o, s):
    n = len(o)
    first, second = segment(0.2, n), segment(0.7, n)
    need(n >= 2 and second < n and first < second)

    def slope(x):
        curve = np.sort(x)[::-1]
        need(curve[first] > 0 and curve[second] > 0)
        return math.log(curve[first]) - math.log(curve[second])

    so, ss = slope(o), slope(s)
    need(so != 0)
    return (so - ss) / so * 100


def pbias(o, s):
    need(o.sum() != 0)
    return np.sum(o - s) / o.sum() * 100


def agreement(o, s):
    need(len(o) >= 2)
    mo = o.mean()
    potential = np.sum((np.abs(s - mo) + np.abs(o - mo)) ** 2)
    need(potential != 0)
    return 1 - np.sum((o - s) ** 2) / potential


def centroid_time_error(o, s, t):
    observed_time = centroid(o, t)[0]
    simulated_time = centroid(s, t)[0]
    need(observed_time - t[0] != 0)
    return (observed_time - simulated_time) / (observed_time - t[0]) * 100


def volume_error(o, s, t):
    volume = trapezoid(o, t)
    need(volume != 0)
    return (volume - trapezoid(s, t)) / volume * 100

# ---- hydroGOF's gof() beyond the measures above: the formulas of its manual pages -----------------------

# A date axis for the measures that split by year or window: the series' times spread ten days a
# step from 2000-01-01, so that they cover several years.
DATE_ORIGIN = 36526.0


def dated(t):
    return DATE_ORIGIN + 10.0 * t


def full_series(formula):
    """Marks a formula that takes the whole series, missing values included, not the pairs."""
    formula.full_series = True
    return formula


def years_of(t, start_month=1):
    days = np.datetime64("1899-12-30") + np.floor(t).astype(np.int64).astype("timedelta64[D]")
    year = days.astype("datetime64[Y]").astype(np.int64) + 1970
    month = days.astype("datetime64[M]").astype(np.int64) % 12 + 1
    return np.where(month >= start_month, year, year - 1)


def by_year(o, s, t):
    years = years_of(t)
    return [(o[years == y], s[years == y]) for y in np.unique(years)]


def ratio(errors, benchmark):
    need(benchmark != 0)
    return 1 - errors / benchmark


def observed_sd(o):
    """The observed sample standard deviation, where it is not zero."""
    need(len(o) >= 2)
    sd = np.std(o, ddof=1)
    need(sd > 0)
    return sd


def nrmse(o, s):
    return 100 * math.sqrt(np.mean((s - o) ** 2)) / observed_sd(o)


def relative_efficiency(o, s, agreement):
    need(len(o) >= 2 and np.all(o != 0) and o.mean() != 0)
    mo = o.mean()
    if agreement:
        return ratio(np.sum(((s - o) / o) ** 2), np.sum(((np.abs(s - mo) + np.abs(o - mo)) / mo) ** 2))
    return ratio(np.sum(((s - o) / o) ** 2), np.sum(((o - mo) / mo) ** 2))


def wsnse(o, s, j=2, lam=0.95, low_thr=0.6, high_thr=0.1):
    need(len(o) >= 2)
    low, high = np.quantile(o, 1 - low_thr), np.quantile(o, 1 - high_thr)
    with np.errstate(divide="ignore", invalid="ignore"):
        w = np.where(o <= low, 1 - lam, np.where(o >= high, lam, (1 - lam) + (2 * lam - 1) * (o - low) / (high - low)))
    return ratio(np.sum(w * np.abs(s - o) ** j), np.sum(w * np.abs(o - o.mean()) ** j))


def refined_agreement(o, s):
    need(len(o) >= 2)
    a, b = np.sum(np.abs(s - o)), 2 * np.sum(np.abs(o - o.mean()))
    need(a != 0 or b != 0)
    return 1 - a / b if a <= b else b / a - 1


def persistence(o, s):
    need(len(o) >= 2)
    return ratio(np.sum((s[1:] - o[1:]) ** 2), np.sum(np.diff(o) ** 2))


def weighted_determination(o, s):
    need(len(o) >= 2)
    r2 = nse(o, s)  # hydroGOF's R2, 1 - SSE / SST
    need(np.sum(o * o) != 0)
    b = np.sum(o * s) / np.sum(o * o)
    return abs(b) * r2 if b <= 1 else r2 / abs(b)


def kgelf(o, s):
    flows = kge(o, s, 2009)[0]
    need(o.mean() > 0)
    eps = o.mean() / 100
    need(np.all(o + eps > 0) and np.all(s + eps > 0))
    return (flows + kge(1 / (o + eps), 1 / (s + eps), 2009)[0]) / 2


def knowable_dispersion(x):
    n = len(x)
    k2 = np.sum(2 * np.arange(n) * np.sort(x)) / (n * (n - 1))
    need(k2 >= 0)
    return math.sqrt(2 * k2)


def kgekm(o, s):
    r = pearson(o, s)
    so, ss = knowable_dispersion(o), knowable_dispersion(s)
    need(so != 0 and o.mean() != 0 and s.mean() != 0)
    gamma = (ss / s.mean()) / (so / o.mean())
    beta = s.mean() / o.mean()
    return 1 - math.sqrt((r - 1) ** 2 + (gamma - 1) ** 2 + (beta - 1) ** 2), r, gamma, beta


def jdkge(o, s):
    _, r, alpha, beta = kge(o, s, 2009)
    positive = np.concatenate([o[o > 0], s[s > 0]])
    need(len(positive) > 0)
    eps = min(1e-6, 0.1 * positive.min())
    need(np.all(o + eps > 0) and np.all(s + eps > 0))
    lo, ls = np.log(o + eps), np.log(s + eps)
    bins = math.ceil(math.log2(len(o)) + 1)
    lowest, highest = min(lo.min(), ls.min()), max(lo.max(), ls.max())
    width = (highest - lowest) / bins

    def histogram(x):
        index = np.zeros(len(x), dtype=int) if width <= 0 else np.minimum(np.floor((x - lowest) / width).astype(int),
                                                                            bins - 1)
        return np.bincount(index, minlength=bins) / len(x)

    p, q = histogram(lo), histogram(ls)
    m = (p + q) / 2
    jsd = 0.5 * np.sum(p[p > 0] * np.log2(p[p > 0] / m[p > 0])) + 0.5 * np.sum(q[q > 0] * np.log2(q[q > 0] / m[q > 0]))
    delta = 1 - jsd
    efficiency = 1 - math.sqrt((r - 1) ** 2 + (alpha - 1) ** 2 + (beta - 1) ** 2 + (delta - 1) ** 2)
    return efficiency, r, alpha, beta, delta


def lce(o, s):
    r = pearson(o, s)
    need(o.mean() != 0)
    alpha = math.sqrt(np.sum((s - s.mean()) ** 2)) / math.sqrt(np.sum((o - o.mean()) ** 2))
    beta = s.mean() / o.mean()
    return 1 - math.sqrt((r * alpha - 1) ** 2 + (r / alpha - 1) ** 2 + (beta - 1) ** 2), r, alpha, beta


def skge(o, s, t):
    need(len(o) >= 2)
    years = by_year(o, s, t)
    for oy, _ in years:
        need(len(oy) >= 2)
    return np.mean([kge(oy, sy, 2009)[0] for oy, sy in years])


def apfb(o, s, t):
    need(len(o) >= 2)
    years = by_year(o, s, t)
    observed = np.mean([oy.max() for oy, _ in years])
    need(observed != 0)
    return abs(np.mean([sy.max() for _, sy in years]) / observed - 1)


def hfb(o, s, t):
    need(len(o) >= 2)
    threshold = np.quantile(o, 0.9)
    medians = []
    for oy, sy in by_year(o, s, t):
        high = oy >= threshold
        if high.any():
            need(np.all(oy[high] != 0))
            medians.append(np.median(np.abs(sy[high] / oy[high] - 1)))
    return np.median(medians)


def pbiasfdc(o, s):
    need(len(o) >= 2)

    def slope(x):
        high, low = np.quantile(x, 0.8), np.quantile(x, 0.3)
        need(high > 0 and low > 0)
        return math.log(high) - math.log(low)

    so, ss = slope(o), slope(s)
    need(so != 0)
    return (so - ss) / so * 100


def pmr(o, s, t):
    """Over the whole series: every window of k steps, k the steps within 1825 days of the first."""
    valid = np.isfinite(o) & np.isfinite(s)
    need(valid.any())
    mo = o[valid].mean()
    need(mo != 0)
    overall = s[valid].mean() - mo
    k = int(np.sum(t - t[0] < 1825))
    deviations = []
    for first in range(len(o) - k + 1):
        window = slice(first, first + k)
        v = valid[window]
        if v.any():
            deviations.append(abs(s[window][v].mean() - o[window][v].mean() - overall))
    return 2 * np.mean(deviations) / mo


# ---- HydroErr's further measures: its formulas as its docstrings write them (where a docstring's
# formula and its printed value differ, as HydroErr computes them: log(1 + x) for the logarithms,
# the series' smallest and largest ratio for H7 and H8, the fraction for MAPD), with numpy's float
# rules: a division by zero or a logarithm out of its domain gives an infinity or a NaN, which the
# test takes for undefined.

def hydroerr(formula):
    def row(o, s, t):
        need(len(o) >= 1)
        with np.errstate(all="ignore"):
            return (float(formula(o, s)),)
    return row


def rmse_of(o, s):
    return np.sqrt(np.mean((s - o) ** 2))


def angle(a, b):
    """The angle between two vectors; a cosine that rounding carries past 1 or -1 is taken as 1 or -1."""
    return np.arccos(np.clip(np.dot(a, b) / (np.linalg.norm(a) * np.linalg.norm(b)), -1.0, 1.0))


def mase(o, s, m=1):
    need(len(o) > m)
    return np.mean(np.abs(s - o)) / (np.sum(np.abs(o[m:] - o[:-m])) / (len(o) - m))


def watterson(o, s):
    need(len(o) >= 2)
    spread = np.var(s, ddof=1) + np.var(o, ddof=1) + (s.mean() - o.mean()) ** 2
    return 2 / np.pi * np.arcsin(np.clip(1 - np.mean((s - o) ** 2) / spread, -1.0, 1.0))


def legates_mccabe(o, s, reference=None, agreement=False):
    reference = o.mean() if reference is None else reference
    deviations = np.abs(o - reference) + (np.abs(s - reference) if agreement else 0)
    return 1 - np.sum(np.abs(s - o)) / np.sum(deviations)


def spectral_information_divergence(o, s):
    need(np.all(o > 0) and np.all(s > 0))  # the logarithms of the values themselves, as HydroErr takes them
    return np.dot(o / o.mean() - s / s.mean(),
                  (np.log10(o) - np.log10(o.mean())) - (np.log10(s) - np.log10(s.mean())))


def geometric_mean_difference(o, s):
    def geometric_mean(x):
        return np.exp(np.mean(np.log(x)))
    return np.exp(geometric_mean(np.log1p(s)) - geometric_mean(np.log1p(o)))


# H of each pair (H6 as HydroErr computes it, from the ratio s / o, which is undefined at o = 0
# where the docstring's (s - o) / ((o^k + s^k) / 2)^(1 / k) is not).
RELATIVE_CHANGES = {
    "h1": lambda o, s, k: (s - o) / o,
    "h2": lambda o, s, k: (s - o) / s,
    "h3": lambda o, s, k: (s - o) / (0.5 * (s + o)),
    "h4": lambda o, s, k: (s - o) / np.sqrt(s * o),
    "h5": lambda o, s, k: (s - o) / (0.5 * (1 / o + 1 / s)) ** -1,
    "h6": lambda o, s, k: (s / o - 1) / (0.5 * (1 + (s / o) ** k)) ** (1 / k),
    "h7": lambda o, s, k: (s / o - 1) / np.min(s / o),
    "h8": lambda o, s, k: (s / o - 1) / np.max(s / o),
    "h10": lambda o, s, k: np.log1p(s) - np.log1p(o),
}
H_AVERAGES = {
    "mhe": np.mean,
    "mahe": lambda h: np.mean(np.abs(h)),
    "rmshe": lambda h: np.sqrt(np.mean(h ** 2)),
}


def relative_change_rows():
    return {"%s_%s" % (h, average): hydroerr(lambda o, s, change=change, of=of: of(change(o, s, 1.0)))
            for h, change in RELATIVE_CHANGES.items() for average, of in H_AVERAGES.items()}


def at_least(count):
    def check(o):
        need(len(o) >= count)
    return check


# name: formula(o, s, t) -> the entry's fixed results. o and s are the complete pairs (a descriptor
# gets its one series as o), t their times.
FORMULAS = {
    "nse": lambda o, s, t: (nse(o, s),),
    "r2": lambda o, s, t: (pearson(o, s) ** 2,),
    "volume_error": lambda o, s, t: (volume_error(o, s, t),),
    "centroid_time_error": lambda o, s, t: (centroid_time_error(o, s, t),),
    "centroid": lambda o, s, t: centroid(o, t),
    "kge_2009": lambda o, s, t: kge(o, s, 2009),
    "kge_2012": lambda o, s, t: kge(o, s, 2012),
    "kge_2021": lambda o, s, t: kge(o, s, 2021),
    "kgenp": lambda o, s, t: kge_np(o, s),
    "rmse": lambda o, s, t: (at_least(1)(o), math.sqrt(np.mean((o - s) ** 2)))[1:],
    "mae": lambda o, s, t: (at_least(1)(o), np.mean(np.abs(o - s)))[1:],
    "pbias": lambda o, s, t: (at_least(1)(o), pbias(o, s))[1:],
    "d": lambda o, s, t: (agreement(o, s),),
    "log_efficiency": lambda o, s, t: transformed(o, s, np.log),
    "sqrt_efficiency": lambda o, s, t: transformed(o, s, np.sqrt),
    "inverse_efficiency": lambda o, s, t: transformed(o, s, lambda x: 1 / x),
    "fhv": lambda o, s, t: (fhv(o, s),),
    "flv": lambda o, s, t: (flv(o, s),),
    "fms": lambda o, s, t: (fms(o, s),),

    # hydroGOF's gof(), beyond the measures above.
    "me": lambda o, s, t: (at_least(1)(o), np.mean(s - o))[1:],
    "mse": lambda o, s, t: (at_least(1)(o), np.mean((s - o) ** 2))[1:],
    "ubrmse": lambda o, s, t: (at_least(1)(o), math.sqrt(np.mean(((s - o) - np.mean(s - o)) ** 2)))[1:],
    "nrmse": lambda o, s, t: (nrmse(o, s),),
    "rsr": lambda o, s, t: (observed_sd(o) and math.sqrt(np.mean((s - o) ** 2)) / observed_sd(o),),
    "rsd": lambda o, s, t: (observed_sd(o) and np.std(s, ddof=1) / observed_sd(o),),
    "nse_mod": lambda o, s, t: (at_least(2)(o), ratio(np.sum(np.abs(s - o)), np.sum(np.abs(o - o.mean()))))[1:],
    "nse_rel": lambda o, s, t: (relative_efficiency(o, s, False),),
    "wnse": lambda o, s, t: (at_least(2)(o), ratio(np.sum(o * (s - o) ** 2), np.sum(o * (o - o.mean()) ** 2)))[1:],
    "wsnse": lambda o, s, t: (wsnse(o, s),),
    "dr": lambda o, s, t: (refined_agreement(o, s),),
    "dmod": lambda o, s, t: (at_least(2)(o), ratio(np.sum(np.abs(s - o)),
                                                   np.sum(np.abs(s - o.mean()) + np.abs(o - o.mean()))))[1:],
    "drel": lambda o, s, t: (relative_efficiency(o, s, True),),
    "cp": lambda o, s, t: (persistence(o, s),),
    "pearson_r": lambda o, s, t: (pearson(o, s),),
    "br2": lambda o, s, t: (weighted_determination(o, s),),
    "ve": lambda o, s, t: (at_least(1)(o), ratio(np.sum(np.abs(s - o)), np.sum(o)))[1:],
    "kgelf": lambda o, s, t: (kgelf(o, s),),
    "kgekm": lambda o, s, t: kgekm(o, s),
    "jdkge": lambda o, s, t: jdkge(o, s),
    "lme": lambda o, s, t: (at_least(1)(o), ratio(np.mean((s - o) ** 2), o.mean() ** 2))[1:],
    "lce": lambda o, s, t: lce(o, s),
    "skge": lambda o, s, t: (skge(o, s, t),),
    "apfb": lambda o, s, t: (apfb(o, s, t),),
    "hfb": lambda o, s, t: (hfb(o, s, t),),
    "spearman_r": lambda o, s, t: (pearson(average_ranks(o), average_ranks(s)),),
    "pbiasfdc": lambda o, s, t: (pbiasfdc(o, s),),
    "pmr": full_series(lambda o, s, t: (pmr(o, s, t),)),

    # (the two families are kept apart, each in its own block)

    # HydroErr, beyond the measures above.
    "mle": hydroerr(lambda o, s: np.mean(np.log1p(s) - np.log1p(o))),
    "male": hydroerr(lambda o, s: np.mean(np.abs(np.log1p(s) - np.log1p(o)))),
    "msle": hydroerr(lambda o, s: np.mean((np.log1p(s) - np.log1p(o)) ** 2)),
    "mde": hydroerr(lambda o, s: np.median(s - o)),
    "mdae": hydroerr(lambda o, s: np.median(np.abs(s - o))),
    "mdse": hydroerr(lambda o, s: np.median((s - o) ** 2)),
    "ed": hydroerr(lambda o, s: np.sqrt(np.sum((s - o) ** 2))),
    "ned": hydroerr(lambda o, s: np.sqrt(np.sum((o / o.mean() - s / s.mean()) ** 2))),
    "rmsle": hydroerr(lambda o, s: np.sqrt(np.mean((np.log1p(s) - np.log1p(o)) ** 2))),
    "nrmse_range": hydroerr(lambda o, s: rmse_of(o, s) / (o.max() - o.min())),
    "nrmse_mean": hydroerr(lambda o, s: rmse_of(o, s) / o.mean()),
    "nrmse_iqr": hydroerr(lambda o, s: rmse_of(o, s) / (np.percentile(o, 75) - np.percentile(o, 25))),
    "irmse": hydroerr(lambda o, s: (need(len(o) >= 3), rmse_of(o, s) / np.std(np.diff(o), ddof=1))[1]),
    "mase": hydroerr(mase),
    "acc": hydroerr(lambda o, s: (need(len(o) >= 2), np.sum((s - s.mean()) * (o - o.mean()))
                                  / (len(o) * np.std(s, ddof=1) * np.std(o, ddof=1)))[1]),
    "mape": hydroerr(lambda o, s: 100 * np.mean(np.abs((s - o) / o))),
    "mapd": hydroerr(lambda o, s: np.sum(np.abs(s - o)) / np.sum(np.abs(o))),
    "maape": hydroerr(lambda o, s: np.mean(np.arctan(np.abs((s - o) / o)))),
    "smape1": hydroerr(lambda o, s: 100 * np.mean(np.abs(s - o) / (np.abs(s) + np.abs(o)))),
    "smape2": hydroerr(lambda o, s: 100 * np.mean(np.abs((s - o) / ((s + o) / 2)))),
    "watt_m": hydroerr(watterson),
    "mb_r": hydroerr(lambda o, s: 1 - np.mean(np.abs(s - o))
                     / (np.sum(np.abs(s[:, None] - o[None, :])) / len(o) ** 2)),
    "lm_index": hydroerr(legates_mccabe),
    "d1_p": hydroerr(lambda o, s: legates_mccabe(o, s, agreement=True)),
    "sa": hydroerr(lambda o, s: angle(s, o)),
    "sc": hydroerr(lambda o, s: (need(len(o) >= 2), angle(s - s.mean(), o - o.mean()))[1]),
    "sid": hydroerr(spectral_information_divergence),
    "sga": hydroerr(lambda o, s: (need(len(o) >= 2), angle(np.diff(o), np.diff(s)))[1]),
    **relative_change_rows(),
    "g_mean_diff": hydroerr(geometric_mean_difference),
    "mean_var": hydroerr(lambda o, s: np.var(np.log1p(o) - np.log1p(s))),

}


# ---- The peaks and limbs, on hydrographs of triangular events ------------------------------------------

BASE, LOW, HIGH = 0.5, 1.0, 3.0  # the baseline lies below min_threshold; every apex above max_threshold


def layout(generator, count):
    """count triangular events, each (start, apex, end, height), apart by a stretch of BASE."""
    shape, start = [], 2
    for _ in range(count):
        rise, fall = int(generator.integers(2, 7)), int(generator.integers(3, 9))
        shape.append((start, start + rise, start + rise + fall, float(generator.uniform(4.0, 10.0))))
        start += rise + fall + 14
    return shape


def render(shape, n):
    values = np.full(n, BASE)
    for start, apex, end, height in shape:
        values[start:apex + 1] = BASE + (height - BASE) * (np.arange(start, apex + 1) - start) / (apex - start)
        values[apex:end + 1] = height + (BASE - height) * (np.arange(apex, end + 1) - apex) / (end - apex)
    return values


def shape_case(generator):
    observed = layout(generator, int(generator.integers(1, 5)))
    # The simulation: each event up to two steps later, of another height.
    simulated = [(start + k, apex + k, end + k, float(generator.uniform(4.0, 10.0)))
                 for (start, apex, end, _), k in zip(observed, generator.integers(0, 3, size=len(observed)))]
    n = simulated[-1][2] + 10
    step = float(generator.choice([0.25, 1.0, 3.0]))
    t = 10.0 + step * np.arange(n)
    return render(observed, n), render(simulated, n), t, observed, simulated


def limb_slope(shape, t, rising):
    start, apex, end, height = shape
    step = t[1] - t[0]
    return (height - BASE) / ((apex - start) * step) if rising else -(height - BASE) / ((end - apex) * step)


def peak_errors(observed, simulated, t, kind):
    errors = []
    for (_, apex_o, _, height_o), (_, apex_s, _, height_s) in zip(observed, simulated):
        if kind == "magnitude":
            errors.append((height_o - height_s) / height_o * 100)
        else:
            errors.append((t[apex_o] - t[apex_s]) / (t[apex_o] - t[0]) * 100)
    return errors


# name: formula(o, s, t, observed shape, simulated shape) -> fixed results or lists (per-peak
# entries), of the observed series for a descriptor.
SHAPES = {
    "peak_values": lambda o, s, t, obs, sim: ([h for *_, h in obs], [t[apex] for _, apex, _, _ in obs]),
    "peak_magnitude_errors": lambda o, s, t, obs, sim: (peak_errors(obs, sim, t, "magnitude"),),
    "peak_time_errors": lambda o, s, t, obs, sim: (peak_errors(obs, sim, t, "time"),),
    "peak_pairs": lambda o, s, t, obs, sim: ([h for *_, h in obs], [h for *_, h in sim],
                                               [t[apex] for _, apex, _, _ in obs]),
    "rising_limb_slopes": lambda o, s, t, obs, sim: (limb_slope(obs[0], t, True),) * 2,
    "falling_limb_slopes": lambda o, s, t, obs, sim: (limb_slope(obs[-1], t, False),) * 2,
}


def test_every_entry_has_a_formula():
    assert sorted(set(TABLE) - set(FORMULAS) - set(SHAPES)) == []
    assert sorted((set(FORMULAS) | set(SHAPES)) - set(TABLE)) == []


# ---- Random series --------------------------------------------------------------------------------------

def random_case(generator, kind):
    n = int(generator.integers(2, 90)) if kind != "long" else 400
    o = generator.gamma(2.0, 3.0, n) + 0.1
    s = o * generator.uniform(0.6, 1.4) + generator.normal(0, 1.0, n)
    s = np.abs(s) + 0.05
    if kind == "nan":
        o[generator.random(n) < 0.15] = np.nan
        s[generator.random(n) < 0.15] = np.nan
    elif kind == "ties":
        o, s = np.round(o), np.round(s)
    elif kind == "zeros":
        o[generator.random(n) < 0.2] = 0.0
        s[generator.random(n) < 0.2] = 0.0
    elif kind == "negative":
        o -= 4.0
        s -= 3.0
    elif kind == "constant":
        o[:] = 2.5
    t = np.cumsum(generator.uniform(0.5, 1.5, n))
    return o, s, t


KINDS = ["plain", "long", "nan", "ties", "zeros", "negative", "constant"]
CASES = [(kind, seed) for kind in KINDS for seed in range(6)]


def close(got, want):
    return got == want or (math.isfinite(want) and abs(got - want) <= 1e-11 * max(1.0, abs(want)))


@pytest.mark.parametrize("name", sorted(FORMULAS))
def test_kernel_equals_its_formula_on_random_series(name):
    entry = TABLE[name]
    formula = FORMULAS[name]
    for kind, seed in CASES:
        o, s, t = random_case(np.random.default_rng(seed * 100 + KINDS.index(kind)), kind)
        if entry["needs_dates"]:
            t = dated(t)
        keep = np.isfinite(o) & np.isfinite(s)
        complete = (o[keep], s[keep], t[keep])
        given = (o, s, t) if getattr(formula, "full_series", False) else complete
        if entry["steps"] == "every_step":
            o, s, t = complete  # handed the complete steps, each at its own time
        pair = entry["reads"] == "pair"
        code, values, pairs, _, cause = _core.run_measure(name, o, s if pair else None, t,
                                                          dates=entry["needs_dates"])
        where = "%s on %s series (seed %d)" % (name, kind, seed)
        try:
            want = formula(*given)
        except (Undefined, ZeroDivisionError, ValueError):
            want = None
        if want is None or not all(math.isfinite(w) for w in want):
            assert code & 0x80000000, "%s: the formula is undefined, the kernel gave %r" % (where, values)
            assert cause, where
            continue
        assert code == 0, "%s: %s (0x%08X)" % (where, cause, code)
        assert len(values) == len(want), where
        for label, got, expected in zip(entry["results"], values, want):
            assert close(got, expected), "%s %s: %r, formula %r" % (where, label[0], got, expected)
        if entry["steps"] == "pairs":
            assert pairs == len(complete[0]), where


@pytest.mark.parametrize("name", sorted(SHAPES))
def test_peaks_and_limbs_equal_their_shapes(name):
    entry = TABLE[name]
    for seed in range(25):
        o, s, t, observed, simulated = shape_case(np.random.default_rng(seed))
        pair = entry["reads"] == "pair"
        code, values, _, lists, cause = _core.run_measure(name, o, s if pair else None, t, min_threshold=LOW,
                                                          max_threshold=HIGH, levels_given=True)
        where = "%s (seed %d)" % (name, seed)
        assert code == 0, "%s: %s" % (where, cause)
        want = SHAPES[name](o, s, t, observed, simulated)
        got = lists if entry["lists"] else values
        assert len(got) == len(want), where
        for g, w in zip(got, want):
            g, w = np.atleast_1d(np.asarray(g, dtype=float)), np.atleast_1d(np.asarray(w, dtype=float))
            assert g.shape == w.shape, where
            assert np.allclose(g, w, rtol=1e-12, atol=1e-12), "%s: %r, shape %r" % (where, g, w)


@pytest.mark.parametrize("name, options, formula", [
    ("mase", [2], lambda o, s: mase(o, s, 2)),
    ("mase", [7], lambda o, s: mase(o, s, 7)),
    ("h6_mhe", [2.0], lambda o, s: np.mean(RELATIVE_CHANGES["h6"](o, s, 2.0))),
    ("h6_mahe", [0.5], lambda o, s: np.mean(np.abs(RELATIVE_CHANGES["h6"](o, s, 0.5)))),
    ("h6_rmshe", [-1.0], lambda o, s: np.sqrt(np.mean(RELATIVE_CHANGES["h6"](o, s, -1.0) ** 2))),
    ("lm_index", [5.0], lambda o, s: legates_mccabe(o, s, 5.0)),
    ("d1_p", [0.0], lambda o, s: legates_mccabe(o, s, 0.0, agreement=True)),
])
def test_options_change_the_figure_as_hydroerr_takes_them(name, options, formula):
    # Positive series, where every power and ratio is defined; with a missing value in each, so that
    # the lag of mase counts pairs.
    for seed in range(6):
        o, s, _ = random_case(np.random.default_rng(1000 + seed), "nan")
        keep = np.isfinite(o) & np.isfinite(s)
        code, values, pairs, _, cause = _core.run_measure(name, o, s, None, options=options)
        try:
            want = formula(o[keep], s[keep])
        except Undefined:
            assert code & 0x80000000, (name, seed)
            continue
        assert code == 0, "%s (seed %d): %s" % (name, seed, cause)
        assert close(values[0], want), "%s %r (seed %d): %r, formula %r" % (name, options, seed, values[0], want)
        default = _core.run_measure(name, o, s, None)[1][0]
        assert values[0] != default, (name, seed)


def test_the_cleaning_leaves_out_zero_and_negative_pairs():
    o = np.array([1.0, 0.0, 3.0, -1.0, 5.0, 2.0, 4.0])
    s = np.array([1.5, 2.0, 0.0, 2.0, 4.0, -3.0, 3.5])
    for remove_zero, remove_negative, keep in [(True, False, [0, 3, 4, 5, 6]), (False, True, [0, 1, 2, 4, 6]),
                                               (True, True, [0, 4, 6])]:
        for name in ("rmse", "kge_2009", "fms", "mle", "mape", "mb_r", "h7_mhe", "mase"):
            got = _core.run_measure(name, o, s, None, remove_zero=remove_zero, remove_negative=remove_negative)
            plain = _core.run_measure(name, o[keep], s[keep], None)
            assert got[:3] == plain[:3], (name, remove_zero, remove_negative)
