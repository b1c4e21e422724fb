# hydroGOF's published values, on the series that publish them. A row whose function the table
# does not have yet is skipped until its entry lands; its value is hydroGOF's all the same.
#
# [tests] hydroGOF's tests/testthat/test-core-metrics.R ("error and agreement metrics match
#         hand-computed values" and the tests beside it): obs <- c(1, 2, 3, 4), sim <- c(1, 2, 2, 5),
#         to 7 decimals.
# [vignette] hydroGOF's vignette, "Ex 1: ideal integer values": NSE(2:11, 1:10) is 0.8787879.
# [pbias] hydroGOF's test "PBIAS matches a simple bias calculation": pbias(c(2, 3, 4), c(1, 2, 3)) is
#         50 there; this package's PBIAS has the opposite sign (its manual page says so).

obs <- c(1, 2, 3, 4)
sim <- c(1, 2, 2, 5)

published <- list(
    # function, arguments, value, source
    list("NSE", list(sim, obs), 0.6, "tests"),
    list("NSE", list(obs, obs), 1, "tests"),
    list("NSE", list(2:11, 1:10), 0.8787879, "vignette"),
    list("rmse", list(sim, obs), sqrt(0.5), "tests"),
    list("rmse", list(obs, obs), 0, "tests"),
    list("mae", list(sim, obs), 0.5, "tests"),
    list("d", list(sim, obs), 0.9259259, "tests"),
    list("d", list(obs, obs), 1, "tests"),
    list("KGEnp", list(sim, obs), 0.8876016, "tests"),
    list("KGEnp", list(obs, obs), 1, "tests"),
    list("pbias", list(c(2, 3, 4), c(1, 2, 3)), -50, "pbias, sign turned"),
    list("pbias", list(obs, obs), 0, "tests"),
    list("me", list(sim, obs), 0, "tests"),
    list("mse", list(sim, obs), 0.5, "tests"),
    list("ubRMSE", list(sim, obs), sqrt(0.5), "tests"),
    list("rsr", list(sim, obs), 0.5477226, "tests"),
    list("rSD", list(sim, obs), 1.3416408, "tests"),
    list("mNSE", list(sim, obs), 0.5, "tests"),
    list("rNSE", list(sim, obs), 0.7829861, "tests"),
    list("wNSE", list(sim, obs), 0.44, "tests"),
    list("md", list(sim, obs), 0.7777778, "tests"),
    list("rd", list(sim, obs), 0.9598122, "tests"),
    list("cp", list(sim, obs), 0.3333333, "tests"),
    list("dr", list(sim, obs), 0.75, "tests"),
    list("rPearson", list(sim, obs), 0.8944272, "tests"),
    list("br2", list(sim, obs), 0.5806452, "tests"),
    list("VE", list(sim, obs), 0.8, "tests"),
    list("nrmse", list(sim, obs, dec = 1), 54.8, "tests (hydroGOF rounds to 1 decimal)")
)

test_that("the functions give hydroGOF's published values", {
    for (row in published) {
        name <- row[[1]]
        if (!exists(name, envir = asNamespace("rivurorudo"), inherits = FALSE))
            next  # not in the table yet
        # Published to 7 decimals: 0.3333333 for 1/3 is 1e-7 off relative.
        expect_equal(do.call(fn_of(name), row[[2]]), row[[3]], tolerance = 5e-7,
                     info = sprintf("%s (%s)", name, row[[4]]))
    }
    expect_true(exists("NSE") && exists("KGE") && exists("rmse") && exists("pbias") && exists("d"))
})

test_that("KGE's components are hydroGOF's, by name", {
    # [tests] "KGE returns the expected 2012 components": r 0.8944272, Beta 1, Gamma 1.3416408.
    full <- KGE(sim, obs, method = "2012", out.type = "full")
    expect_named(full, c("KGE.value", "KGE.elements"))
    expect_equal(unname(full$KGE.elements["r"]), 0.8944272, tolerance = 1e-7)
    expect_equal(unname(full$KGE.elements["Beta"]), 1, tolerance = 1e-12)
    expect_equal(unname(full$KGE.elements["Gamma"]), 1.3416408, tolerance = 1e-7)
    expect_true(is.finite(KGE(obs, obs, method = "2012")))
    # The 2009 form's variability is Alpha, the ratio of the deviations; here the same number.
    expect_equal(unname(KGE(sim, obs, out.type = "full")$KGE.elements["Alpha"]), 1.3416408, tolerance = 1e-7)
    # 1 - sqrt((r - 1)^2 + (gamma - 1)^2 + (beta - 1)^2) from those components.
    expect_equal(full$KGE.value, 1 - sqrt((0.8944272 - 1)^2 + (1.3416408 - 1)^2), tolerance = 1e-7)
})

test_that("pbias rounds as hydroGOF's dec asks, and only then", {
    x <- c(1.04, 2.1, 3.3)
    y <- c(1, 2, 3)
    expect_equal(pbias(x, y), (sum(y) - sum(x)) / sum(y) * 100)
    expect_identical(pbias(x, y, dec = 1), round(pbias(x, y), 1))
})
