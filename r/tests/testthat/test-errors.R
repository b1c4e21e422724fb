# Refusals are stop()s that say what is wrong; no input crashes.

obs <- c(1, 2, 3, 4, 5)
sim <- c(1.2, 1.9, 3.4, 3.8, 5.5)
frame <- data.frame(a = sim, b = letters[1:5])

test_that("every refused argument stops with a sentence that names it", {
    cases <- list(
        list(quote(NSE("a", obs)), "NSE: sim must be numeric, not character"),
        list(quote(NSE(sim, list(1, 2))), "NSE: obs is a list"),
        list(quote(NSE(factor(sim), obs)), "sim must be numeric, not a factor"),
        list(quote(NSE(sim, NULL)), "NSE: obs is missing"),
        list(quote(NSE(sim)), "NSE: obs is missing"),
        list(quote(NSE(sim, obs[1:4])), "sim has 5 steps and obs 4"),
        list(quote(NSE(cbind(sim, sim, sim), cbind(obs, obs))), "obs has 2 columns and sim 3"),
        list(quote(NSE(frame, obs)), "sim column 2 \\('b'\\) is character, not numeric"),
        list(quote(NSE(array(1, c(5, 2, 2)), obs)), "sim has 3 dimensions"),
        list(quote(NSE(complex(real = sim), obs)), "sim must be numeric, not complex"),
        list(quote(NSE(sim > 2, obs)), "sim must be numeric, not logical"),
        list(quote(NSE(as.Date("2020-01-01") + 0:4, obs)), "sim must be numeric, not a Date"),
        list(quote(NSE(sim, obs, na.rm = NA)), "na.rm must be TRUE or FALSE"),
        list(quote(NSE(sim, obs, threads = 0)), "threads must be a whole number"),
        list(quote(NSE(sim, obs, FUN = log)), "unused argument"),
        list(quote(KGE(sim, obs, s = c(1, 1))), "KGE: s must be 3 finite numbers"),
        list(quote(KGE(sim, obs, s = c(1, NA, 1))), "s must be 3 finite numbers"),
        list(quote(KGE(sim, obs, s = "a")), "s must be 3 finite numbers"),
        list(quote(KGE(sim, obs, s = c(-1, 1, 1))), "KGE: .*weight"),
        list(quote(KGE(sim, obs, method = "2015")), 'method must be one of "2009", "2012", "2021"'),
        list(quote(KGE(sim, obs, out.type = "all")), 'out.type must be one of "single", "full"'),
        list(quote(pbias(sim, obs, dec = "one")), "dec must be one number"),
        list(quote(VolumeError(sim, obs, times = 1:4)), "times has 4 steps and the series 5"),
        list(quote(VolumeError(sim, obs, times = c(1, 2, 2, 3, 4))), "times must increase: step 3 is not after step 2"),
        list(quote(VolumeError(sim, obs, times = letters[1:5])), "times must be numbers, Date or POSIXct"),
        list(quote(VolumeError(zoo::zoo(sim, 1:5), zoo::zoo(obs, 1:5), times = 1:5)), "times come from the zoo index"),
        list(quote(NSE(zoo::zoo(sim, 1:5), zoo::zoo(obs, 2:6))), "different indices"),
        list(quote(Peaks(obs)), "Peaks: min_threshold and max_threshold are needed"),
        list(quote(Peaks(obs, min_threshold = 2)), "min_threshold and max_threshold are needed"),
        list(quote(Peaks(obs, min_threshold = 3, max_threshold = 2)), "max_threshold \\(2\\) is below min_threshold \\(3\\)"),
        list(quote(Peaks(obs, min_threshold = NA, max_threshold = 2)), "min_threshold must be one number"),
        list(quote(PeakPairs(sim, obs, min_threshold = 1, max_threshold = 2, main = "both")), "main must be one of"),
        list(quote(gof(sim, obs, digits = "2")), "gof: digits must be one number"),
        list(quote(gof(sim, obs, method = "1999")), "gof: method must be one of"),
        list(quote(measure("no_such_measure", sim, obs)), "no measure is called 'no_such_measure'"),
        list(quote(measure("nse", sim)), "nse compares two series"),
        list(quote(measure("centroid", sim, obs)), "centroid describes one series"),
        list(quote(measure("kge_2009", sim, obs, options = list(weight = 2))), "kge_2009 has no option weight"),
        list(quote(NSE(numeric(0), numeric(0))), "NSE: ")
    )
    for (case in cases)
        expect_error(eval(case[[1]]), case[[2]], info = deparse(case[[1]]))
})

test_that("a measure that splits by year refuses a series without dates", {
    for (form in Filter(function(form) form$needsDates, forms)) {
        s <- series_for(form)
        expect_error(do.call(fn_of(form$name), form_args(form, zoo::coredata(s$obs), zoo::coredata(s$sim))),
                     "needs dates", info = form$name)
    }
})

test_that("no function crashes on missing, infinite, empty, single or odd series", {
    odd <- list(
        all_na = rep(NA_real_, 5), nan = c(NaN, 1, 2, NaN, 3), inf = c(Inf, 1, -Inf, 2, 3),
        empty = numeric(0), single = 4, constant = rep(2, 5), integers = 1:5, negative = -(1:5),
        zeros = rep(0, 5), huge = c(1e308, -1e308, 1e308, 1, 2), tiny = c(5e-324, 0, 1e-310, 2, 3))
    for (form in forms) {
        f <- fn_of(form$name)
        for (name in names(odd)) {
            x <- odd[[name]]
            other <- if (length(x)) seq_along(x) + 0.5 else numeric(0)
            for (args in list(form_args(form, x, other), form_args(form, other, x), form_args(form, x, x))) {
                args$na.rm <- FALSE
                for (na.rm in c(TRUE, FALSE)) {
                    args$na.rm <- na.rm
                    outcome <- tryCatch(suppressWarnings(do.call(f, args)), error = function(e) e)
                    expect_true(inherits(outcome, "error") && grepl(paste0("^", form$name, ": "), conditionMessage(outcome)) ||
                                    !inherits(outcome, "error"),
                                info = paste(form$name, name, if (inherits(outcome, "error")) conditionMessage(outcome)))
                }
            }
        }
    }
    # No runs at all: an empty result of the form's shape.
    for (form in forms) {
        if (form$needsDates)
            next  # refused without dates before the runs are counted
        args <- form_args(form, hydro_obs, matrix(numeric(0), length(hydro_obs), 0))
        if (!form$pair) args$x <- matrix(numeric(0), length(hydro_obs), 0)
        expect_identical(NROW(do.call(fn_of(form$name), args)), 0L, info = form$name)
    }
    # Its rows without dates and without the switches of the optional ones.
    plain_rows <- Filter(function(form) !form$needsDates && is.na(form$entries[[1]]$gofSwitch),
                         rivurorudo:::.gof_forms())
    expect_identical(dim(gof(matrix(numeric(0), 5, 0), 1:5)), c(length(plain_rows), 0L))
    expect_error(NSE(1:5, matrix(numeric(0), 5, 0)), "NSE: obs has 0 columns and sim 1")
    # gof on the same series: a matrix of NA where nothing can be scored, never a crash.
    for (x in odd) {
        g <- tryCatch(suppressWarnings(gof(x, x)), error = function(e) e)
        expect_true(is.matrix(g) || grepl("^gof: ", conditionMessage(g)))
    }
})
