# Many runs at once: a matrix, a data frame or a zoo series of several columns gives, for each
# column, the doubles of the call on that column alone, whatever the number of threads; obs may be
# one series for every run or a column per run.

set.seed(7)
steps <- 200
runs <- 7L
obs_m <- matrix(abs(rnorm(steps * runs, 10, 3)), steps, runs)
sim_m <- obs_m * matrix(runif(steps * runs, 0.7, 1.3), steps, runs)
sim_m[sample(length(sim_m), 40)] <- NA
obs_m[sample(length(obs_m), 20)] <- NA
colnames(sim_m) <- paste0("run", seq_len(runs))
obs_v <- obs_m[, 1]

scalar_forms <- Filter(function(form) form$pair && form$shape %in% c("scalar", "components") && !form$needsDates,
                       forms)

test_that("each column of a matrix, a data frame and a zoo series is the call on that column", {
    frame <- as.data.frame(sim_m)
    zoo_sim <- zoo::zoo(sim_m, as.Date("2000-01-01") + seq_len(steps))
    zoo_obs <- zoo::zoo(obs_v, as.Date("2000-01-01") + seq_len(steps))
    for (form in scalar_forms) {
        f <- fn_of(form$name)
        for (entry in form$entries) {
            method <- if (!is.null(form$methods)) list(method = entry$method)
            one <- function(k, o = obs_v) suppressWarnings(do.call(f, c(list(sim_m[, k], o), method)))
            columns <- vapply(seq_len(runs), one, 0)
            info <- paste(form$name, entry$name)
            many <- suppressWarnings(do.call(f, c(list(sim_m, obs_v), method)))
            expect_named(many, colnames(sim_m))
            expect_bits(many, columns, info)
            expect_bits(suppressWarnings(do.call(f, c(list(frame, obs_v), method))), columns, paste(info, "frame"))
            # The zoo index is the time axis: the columns' call with those times.
            on_axis <- if (form$readsTimes)
                vapply(seq_len(runs), function(k) suppressWarnings(do.call(f, c(list(sim_m[, k], obs_v,
                    times = zoo::index(zoo_obs)), method))), 0)
                else columns
            expect_bits(suppressWarnings(do.call(f, c(list(zoo_sim, zoo_obs), method))), on_axis, paste(info, "zoo"))
            expect_bits(suppressWarnings(do.call(f, c(list(sim_m, obs_v, threads = 1), method))), columns,
                        paste(info, "one thread"))
            # A column of obs per run: each run against its own.
            paired <- vapply(seq_len(runs), function(k) one(k, obs_m[, k]), 0)
            expect_bits(suppressWarnings(do.call(f, c(list(sim_m, obs_m), method))), paired, paste(info, "paired"))
        }
    }
})

test_that("components and per-peak lists of many runs are those of each run", {
    full <- KGE(sim_m, obs_v, out.type = "full")
    expect_identical(dim(full$KGE.elements), c(3L, runs))
    for (k in c(1, runs)) {
        one <- KGE(sim_m[, k], obs_v, out.type = "full")
        expect_bits(full$KGE.elements[, k], one$KGE.elements, "KGE elements")
    }
    hydro <- cbind(a = hydro_sim, b = rev(hydro_sim))
    pairs <- PeakPairs(hydro, hydro_obs, min_threshold = 1.5, max_threshold = 3)
    expect_named(pairs, c("a", "b"))
    expect_identical(pairs$b, PeakPairs(rev(hydro_sim), hydro_obs, min_threshold = 1.5, max_threshold = 3))
    centroids <- Centroid(cbind(a = hydro_obs, b = hydro_sim))
    expect_identical(rownames(centroids), c("a", "b"))
    expect_bits(unlist(centroids["b", ]), unlist(Centroid(hydro_sim)), "Centroid")
})

test_that("gof gives every row's function on every run, rows named as hydroGOF names them", {
    g <- suppressWarnings(gof(sim_m, obs_v))
    expect_identical(colnames(g), colnames(sim_m))
    expect_true(all(c("NSE", "KGE", "RMSE", "PBIAS %", "d", "KGEnp") %in% rownames(g)))
    for (form in scalar_forms) {
        entry <- form$entries[[1]]
        if (!is.na(entry$gofSwitch))
            next  # an optional row, given when its switch asks
        row <- if (is.na(entry$gofRow)) form$name else entry$gofRow
        expect_bits(g[row, ], suppressWarnings(fn_of(form$name)(sim_m, obs_v)), paste("gof row", row))
    }
    expect_bits(suppressWarnings(gof(sim_m, obs_v, method = "2012"))["KGE", ],
                KGE(sim_m, obs_v, method = "2012"), "gof method")
    expect_bits(suppressWarnings(gof(sim_m[, 3], obs_v)), suppressWarnings(gof(sim_m, obs_v))[, 3], "gof column")
    expect_identical(suppressWarnings(gof(sim_m, obs_v, digits = 2)), round(g, 2))
    expect_bits(suppressWarnings(gof(sim_m, obs_v, s = c(2, 1, 1)))["KGE", ], KGE(sim_m, obs_v, s = c(2, 1, 1)), "gof s")
})

test_that("a run that cannot be scored is NA with one warning that names it, the others as alone", {
    sim2 <- cbind(good = yearly_sim[1:50], flat = rep(3, 50))
    obs2 <- rep(3, 50)  # a constant observed series: no NSE, whatever the run
    expect_warning(r <- NSE(sim2, obs2), "run 1 \\('good'\\).*constant.*run 2 \\('flat'\\)")
    expect_true(all(is.na(r)))
    short <- cbind(a = yearly_sim[1:10], b = yearly_sim[1:10])
    expect_warning(f <- FHV(short, yearly_obs[1:10]), "too few pairs")
    expect_true(all(is.na(f)))
    few <- cbind(a = c(1, NA, NA, NA), b = c(1, 2, 3, 5))
    expect_warning(k <- KGE(few, c(1, 2, 3, 4)), "run 1 \\('a'\\)")
    expect_true(is.na(k["a"]))
    expect_bits(k["b"], KGE(c(1, 2, 3, 5), c(1, 2, 3, 4)), "the run beside a failing one")
})

test_that("na.rm leaves out incomplete steps, and without it a missing value gives NA", {
    o <- c(1, 2, NA, 4, 5, 6)
    s <- c(1.1, 2.3, 2.9, NA, 5.2, 5.8)
    keep <- !is.na(o) & !is.na(s)
    for (name in c("NSE", "KGE", "rmse", "d")) {
        f <- fn_of(name)
        expect_bits(f(s, o), f(s[keep], o[keep]), name)
        expect_true(is.na(f(s, o, na.rm = FALSE)), info = name)
        expect_bits(f(s[keep], o[keep], na.rm = FALSE), f(s[keep], o[keep]), name)
    }
    # An infinity is missing as NA is.
    expect_bits(NSE(c(s[1:2], Inf, s[4:6]), o), NSE(s, o), "Inf")
})

test_that("a forked child scores on threads of its own, as its parent does", {
    skip_on_os("windows")
    parent <- NSE(sim_m, obs_v, threads = 4)  # the parent's threads are waiting now
    children <- parallel::mclapply(1:2, function(k) NSE(sim_m, obs_v, threads = 4), mc.cores = 2)
    for (child in children)
        expect_bits(child, parent, "forked child")
    expect_bits(NSE(sim_m, obs_v, threads = 4), parent, "the parent afterwards")
})
