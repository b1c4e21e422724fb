# The functions are the table's: one per R name, with the arguments its form gives, and a manual
# page for every exported function.

test_that("every entry with an R name has its function, with the form's arguments", {
    named <- Filter(function(entry) !is.na(entry$rName), table_entries)
    expect_true(length(named) > 0)
    for (entry in named) {
        form <- forms[[entry$rName]]
        expect_true(entry$name %in% names(form$entries), info = entry$name)
        f <- fn_of(entry$rName)
        expect_identical(names(formals(f)), names(form$formals), info = entry$rName)
        expect_true(entry$rName %in% getNamespaceExports("rivurorudo"), info = entry$rName)
    }
    expect_identical(names(formals(KGE))[1:8],
                     c("sim", "obs", "s", "ddof", "na.rm", "method", "out.type", "threads"))
    expect_identical(eval(formals(KGE)$method), c("2009", "2012", "2021"))
    expect_identical(eval(formals(KGE)$s), c(1, 1, 1))
})

test_that("every exported function has a manual page with its formula, unit and direction", {
    pages <- tools::Rd_db("rivurorudo")
    aliases <- unlist(lapply(pages, function(page) tools:::.Rd_get_metadata(page, "alias")))
    exports <- getNamespaceExports("rivurorudo")
    expect_true(all(exports %in% aliases), info = paste(setdiff(exports, aliases), collapse = ", "))
    for (form in forms) {
        text <- paste(as.character(pages[[paste0("table-", form$name, ".Rd")]]), collapse = "")
        for (entry in form$entries) {
            expect_match(text, "Formula:", fixed = TRUE, info = form$name)
            expect_match(text, "Direction:", fixed = TRUE, info = form$name)
            expect_match(text, paste0("Unit: ", entry$unit), fixed = TRUE, info = form$name)
        }
    }
    pbias_page <- paste(as.character(pages[["table-pbias.Rd"]]), collapse = "")
    expect_match(pbias_page, "opposite sign", fixed = TRUE)
    expect_match(pbias_page, "rounds its result to 1 decimals", fixed = TRUE)
})

test_that("measures() lists every entry, and measure() runs any of them by its table name", {
    table <- measures()
    expect_identical(table$name, vapply(table_entries, function(entry) entry$name, ""))
    obs <- yearly_obs[1:100]
    sim <- yearly_sim[1:100]
    for (entry in Filter(function(entry) !is.na(entry$rName) && entry$reads == "pair" && !entry$needsLevels &&
                             !entry$needsDates && !length(entry$lists$name), table_entries)) {
        form <- forms[[entry$rName]]
        via_name <- suppressWarnings(measure(entry$name, sim, obs))$values[1, ]
        args <- form_args(form, obs, sim, entry = entry)
        expect_bits(via_name, unlist(suppressWarnings(do.call(fn_of(entry$rName), args)))[1], entry$name)
    }
})

test_that("options become hydroGOF's arguments: one vector of one R name, a word of a few ways", {
    options <- list(name = c("sr", "sa", "sb", "norm", "offset"), default = c(1, 1, 1, 0, NaN),
                    meaning = c("r", "alpha", "beta", "how", "added"), whole = c(FALSE, FALSE, FALSE, TRUE, FALSE),
                    rName = c("s", "s", "s", NA, NA), choices = c(NA, NA, NA, "sd maxmin mean IQR", NA))
    args <- rivurorudo:::.option_args(options)
    expect_named(args, c("s", "norm", "offset"))
    expect_equal(args$s$positions, 1:3)
    expect_identical(args$s$default, c(1, 1, 1))
    expect_identical(args$norm$default, "sd")
    expect_null(args$offset$default)
    form <- list(options = args)
    entry <- list(options = options)
    values <- function(...) rivurorudo:::.option_values(form, entry, list(...), "f")
    expect_identical(values(), c(1, 1, 1, 0, NaN))
    expect_identical(values(s = c(2, 1, 0.5), norm = "mean", offset = 0.25), c(2, 1, 0.5, 2, 0.25))
    expect_error(values(norm = "max"), 'f: norm must be one of "sd", "maxmin", "mean", "IQR"')
    expect_error(values(norm = 1), "f: norm must be one of")
    expect_error(values(s = 1), "f: s must be 3 finite numbers")
})
