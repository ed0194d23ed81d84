library(icshift)
fit <- icshift(Surv(left, right, type = "interval2") ~ group,
               data = breast_cosmesis, threads = 2)

# The eight intervals of the bundled example as the icshift program writes
# them in result.txt: lower, upper, CDF at each end, to 8 decimals.
expected <- read.table(header = TRUE, stringsAsFactors = FALSE, text = "
weighting approximation kind lower upper cdf_lower cdf_upper
LR normal conservative 0.09500000 0.41900000 0.02493187 0.98138097
LR normal regular 0.09600000 0.41800000 0.02551083 0.94686785
LR saddlepoint conservative 0.09500000 0.41900000 0.02477604 0.98218580
LR saddlepoint regular 0.09600000 0.41800000 0.02536132 0.94693974
GW normal conservative 0.02800000 0.37000000 0.02465847 0.97718084
GW normal regular 0.02900000 0.36900000 0.02664967 0.97402220
GW saddlepoint conservative 0.02800000 0.37000000 0.02447280 0.97733858
GW saddlepoint regular 0.02900000 0.36900000 0.02648032 0.97414867")

# The intervals of `f` in the order and the digits of `table`.
as_printed <- function(f, table) {
  key <- function(d) paste(d$weighting, d$approximation, d$kind)
  got <- f$intervals[match(key(table), key(f$intervals)), ]
  vapply(c("lower", "upper", "cdf_lower", "cdf_upper"),
         function(column) sprintf("%.8f", got[[column]]), character(nrow(table)))
}
expected_text <- vapply(c("lower", "upper", "cdf_lower", "cdf_upper"),
                        function(column) sprintf("%.8f", expected[[column]]),
                        character(nrow(expected)))
expect_identical(as_printed(fit, expected), expected_text)

# The vector form gives the same result, on any number of threads.
by_vectors <- with(breast_cosmesis, icshift(left, right, group, threads = 1))
expect_identical(by_vectors$intervals, fit$intervals)
expect_identical(by_vectors$curves, fit$curves)

# The program itself on the same data, when the tests know where it is.
cli <- Sys.getenv("ICSHIFT_CLI")
if (nzchar(cli)) {
  dir <- tempfile("icshift")
  dir.create(dir)
  d <- breast_cosmesis
  records <- sprintf("%s %s %d", ifelse(is.na(d$left), "0", format(d$left)),
                     ifelse(is.na(d$right), "10000", format(d$right)), d$group)
  writeLines(c(nrow(d), sum(d$group), "0.05", "1.0", records),
             file.path(dir, "data1.txt"))
  status <- system2(cli, c("-C", dir, "--threads", "2"), stdout = FALSE)
  expect_equal(status, 0L)
  report <- readLines(file.path(dir, "result.txt"))
  rows <- regmatches(report, regexec(paste0(
    "^ (Normal|Saddle) (conservative|regular) C\\.I\\. for (LR|GW) is ",
    "\\( *(\\S+), *(\\S+)\\) with CDF +(\\S+) and +(\\S+)"), report))
  rows <- do.call(rbind, rows[lengths(rows) == 8L])
  from_cli <- data.frame(
    weighting = rows[, 4], kind = rows[, 3],
    approximation = ifelse(rows[, 2] == "Normal", "normal", "saddlepoint"),
    lower = rows[, 5], upper = rows[, 6], cdf_lower = rows[, 7],
    cdf_upper = rows[, 8], stringsAsFactors = FALSE)
  expect_equal(nrow(from_cli), 8L)
  cli_text <- as.matrix(from_cli[, c("lower", "upper", "cdf_lower", "cdf_upper")])
  dimnames(cli_text) <- NULL
  got <- as_printed(fit, from_cli)
  dimnames(got) <- NULL
  expect_identical(got, cli_text)
}

# The components.
curves <- c("LR normal", "LR saddlepoint", "GW normal", "GW saddlepoint")
expect_identical(names(fit$point_estimates), curves)
expect_identical(names(fit$p_values), curves)
expect_true(all(fit$p_values > 0 & fit$p_values < 0.05))
expect_equal(unname(fit$point_estimates), c(0.26, 0.26, 0.197, 0.197))
expect_identical(names(fit$notes), c("shift", "theta", "weighting", "kind", "mid_p"))
expect_identical(fit$n1, 46L)

# confint: R's matrix, regular intervals by default.
ci <- confint(fit)
expect_identical(dimnames(ci), list(curves, c("2.5 %", "97.5 %")))
expect_equal(unname(ci["GW normal", ]), c(0.029, 0.369))
expect_equal(unname(confint(fit, "LR normal", kind = "conservative")[1, ]),
             c(0.095, 0.419))
expect_error(confint(fit, level = 0.9), "alpha = 0.1")

# The curves: one row per shift of the grid, 0 among the shifts.
curve_frame <- as.data.frame(fit)
expect_identical(names(curve_frame),
                 c("k", "theta", "np_lr", "sp_lr", "np_gw", "sp_gw"))
expect_equal(nrow(curve_frame), 6001L)
expect_true(any(curve_frame$theta == 0))

# at = the grid's shifts: the grid's curves and p-values there, to the bit,
# one fit per shift and no intervals.
rows <- c(2501L, 3001L, 3261L)
listed <- with(breast_cosmesis, icshift(left, right, group,
                                        at = curve_frame$theta[rows]))
expect_identical(unname(as.list(listed$curves[, -1L])),
                 unname(as.list(curve_frame[rows, -1L])))
expect_identical(listed$p_values, fit$p_values)
expect_true(all(is.na(listed$point_estimates)))
expect_identical(nrow(listed$intervals), 0L)
expect_error(confint(listed), "no intervals")
expect_true(all(is.na(summary(listed)$table$lower)))
at_zero <- with(breast_cosmesis, icshift(left, right, group, at = 0))
expect_identical(at_zero$p_values, fit$p_values)
away <- with(breast_cosmesis, icshift(left, right, group, at = c(0.1, 0.2)))
expect_true(all(is.na(away$p_values)))
expect_error(with(breast_cosmesis, icshift(left, right, group, at = "0")),
             "at must be NULL")
expect_error(with(breast_cosmesis, icshift(left, right, group, at = c(1, 0))),
             "increasing order")

# print shows the library's summary block; summary a table per curve.
expect_identical(capture.output(print(fit)),
                 strsplit(sub("\n$", "", fit$summary_text), "\n")[[1]])
expect_identical(rownames(summary(fit)$table), curves)
printed <- capture.output(print(summary(fit)))
expect_true(all(nchar(printed) <= 80L))
expect_true(any(grepl("(0.096, 0.418)", printed, fixed = TRUE)))
pdf(NULL)
expect_silent(plot(fit))
expect_silent(plot(fit, curves = c("saddlepoint", "gw-normal"), main = ""))
expect_error(plot(fit, curves = "wilcoxon"), "names no curve")
expect_error(plot(fit, curves = "permutation"), "none of the curves")
expect_error(plot(fit, subtitle = "long"), "should be one of")
expect_error(plot(fit, xlim = c(1, 0)), "xlim")
dev.off()
# The plot's layout from 3.5 x 2.5 to 10 x 6.5 inches: every text, as the
# plot measured and placed it, lies inside the page and apart from every
# other (the report's case: at 7 x 4.5 the y axis's title overprinted the
# x axis's), and the curves' panel keeps its share of the page.
apart <- function(b) {
  n <- nrow(b)
  for (i in seq_len(n - 1L)) for (j in (i + 1L):n)
    if (b$x0[i] < b$x1[j] && b$x0[j] < b$x1[i] && b$y0[i] < b$y1[j] &&
        b$y0[j] < b$y1[i]) return(paste(b$text[i], "|", b$text[j]))
  ""
}
for (size in list(c(3.5, 2.5), c(7, 4.5), c(10, 6.5))) {
  for (options in list(list(), list(curves = "lr"),
                       list(subtitle = "none", title = ""),
                       list(subtitle = "short", xlim = c(-1, 1)))) {
    pdf(NULL, width = size[1], height = size[2])
    drawn <- do.call(plot, c(list(fit), options))
    dev.off()
    b <- attr(drawn, "layout")
    expect_true(nrow(b) > 10L)
    expect_true(all(b$x0 >= 0 & b$y0 >= 0 & b$x1 <= size[1] & b$y1 <= size[2]),
                info = paste(size, collapse = "x"))
    expect_identical(apart(b), "", info = paste(size, collapse = "x"))
  }
}
# Six curves on a small page: the legend takes smaller type, then two
# columns, and still keeps apart from the intervals' texts.
six <- with(breast_cosmesis, icshift(left, right, group, grid = c(-1, 1, 0.01),
                                     permutations = 200, threads = 2))
for (size in list(c(3.5, 2.5), c(7, 4.5))) {
  pdf(NULL, width = size[1], height = size[2])
  b <- attr(plot(six), "layout")
  dev.off()
  expect_identical(apart(b), "", info = paste(size, collapse = "x"))
  expect_true(all(b$x0 >= 0 & b$y0 >= 0 & b$x1 <= size[1] & b$y1 <= size[2]))
}
# Only what is drawn: no GW line for the LR curves, no theta = 0 off the
# axis; the subtitle's forms; the y axis names the quantity.
pdf(NULL, width = 7, height = 4.5)
texts <- attr(plot(fit, curves = "lr", xlim = c(0.05, 0.6), subtitle = "short"),
              "layout")$text
dev.off()
expect_false(any(grepl("GW|generalized", texts)))
expect_true(any(grepl("LR: logrank scores", texts, fixed = TRUE)))
expect_false(any(grepl("no shift", texts, fixed = TRUE)))
expect_true(any(texts == "N = 94 (N1 = 46, N2 = 48), ALPHA = 0.05, OFFSET = 1"))
expect_false(any(grepl("notes", texts, fixed = TRUE)))
expect_true(any(grepl("TOBS", texts, fixed = TRUE)))
expect_identical(fit$plot_data$scale_constant, "30")
# The plot spans where the curves change, not the whole grid.
span <- .Call(icshift:::icshift_plot_range, fit$plot_data$span_found,
              fit$plot_data$span_from, fit$plot_data$span_to, -3, 3)
expect_true(span[1] > -0.3 && span[1] < 0.03 && span[2] > 0.42 && span[2] < 1)
# Gaps, not zeros, where a shift was skipped or has no value.
expect_identical(is.na(fit$plot_data$curves[[1]]), is.na(fit$curves[[2]]))

# Threads: the argument, else the option icshift.threads, else
# ICSHIFT_THREADS; a progress bar only when asked outside an interactive
# session.
small_grid <- c(-1, 1, 0.01)
old_options <- options(icshift.threads = 3)
expect_identical(with(breast_cosmesis, icshift(left, right, group,
                                               grid = small_grid))$threads, 3L)
options(icshift.threads = "lots")
expect_error(with(breast_cosmesis, icshift(left, right, group, grid = small_grid)),
             "option icshift.threads: 'lots' is not a thread count")
options(icshift.threads = NULL)
old_variable <- Sys.getenv("ICSHIFT_THREADS", unset = NA)
Sys.setenv(ICSHIFT_THREADS = "2")
expect_identical(with(breast_cosmesis, icshift(left, right, group,
                                               grid = small_grid))$threads, 2L)
expect_identical(with(breast_cosmesis, icshift(left, right, group, threads = 1,
                                               grid = small_grid))$threads, 1L)
Sys.setenv(ICSHIFT_THREADS = "0")
expect_error(with(breast_cosmesis, icshift(left, right, group, grid = small_grid)),
             "ICSHIFT_THREADS: '0' is not a thread count")
if (is.na(old_variable)) Sys.unsetenv("ICSHIFT_THREADS") else
  Sys.setenv(ICSHIFT_THREADS = old_variable)
options(old_options)
quiet <- capture.output(quiet_fit <- with(breast_cosmesis,
                                          icshift(left, right, group, grid = small_grid)))
expect_identical(quiet, character(0))
bar <- capture.output(bar_fit <- with(breast_cosmesis,
                                      icshift(left, right, group, grid = small_grid,
                                              progress = TRUE)))
expect_true(any(grepl("100% of the work", bar, fixed = TRUE)))
# The bar counts the planned work: its percentages only grow, and 100 only
# at the end.
shares <- as.integer(sub(".*\\| *([0-9]+)% of the work.*", "\\1",
                         strsplit(paste(bar, collapse = ""), "\r", fixed = TRUE)[[1]][-1]))
expect_identical(shares, sort(shares))
expect_identical(shares[length(shares)], 100L)
expect_true(all(shares[-length(shares)] < 100L))

# The converged estimator: named in the result, the print and the summary,
# the intervals within about a grid step of the faithful ones.
fast <- icshift(Surv(left, right, type = "interval2") ~ group,
                data = breast_cosmesis, threads = 2, estimator = "converged")
expect_identical(c(fit$estimator, fast$estimator), c("faithful", "converged"))
expect_true(any(grepl("estimator: converged", capture.output(print(fast)))))
expect_true(any(grepl("not the classic", capture.output(summary(fast)))))
expect_true(all(abs(fast$intervals$lower - fit$intervals$lower) <= 0.0011))
expect_true(all(abs(fast$intervals$upper - fit$intervals$upper) <= 0.0011))
expect_error(icshift(c(1, 2), c(2, 3), c(0, 1), estimator = "fast"),
             "auto, faithful, converged or dense")

# The automatic estimator, the library's rule: faithful up to 1000
# subjects, converged above; a named one at any size; the older spelling
# dense_estimator refused beside another.
expect_identical(fit$estimator_choice, "faithful: at most 1000 subjects")
expect_identical(fast$estimator_choice, "converged: asked for")
set.seed(27)
big_left <- runif(1001, 1, 50)
big <- suppressWarnings(  # a grid of five shifts: no interval ends
  icshift(big_left, big_left + 5, rep(0:1, length.out = 1001),
          grid = c(-0.002, 0.002, 0.001), threads = 2))
expect_identical(big$estimator, "converged")
expect_identical(big$estimator_choice, "converged: more than 1000 subjects")
expect_true(any(grepl("converged: more than 1000 subjects",
                      capture.output(print(big)), fixed = TRUE)))
expect_error(icshift(Surv(left, right, type = "interval2") ~ group,
                     data = breast_cosmesis, dense_estimator = TRUE,
                     estimator = "converged"), "dense_estimator")

# sample1 chooses the shifted sample: the other choice moves the estimate
# to the other side of 0.
other <- with(breast_cosmesis, icshift(left, right, group, sample1 = 0, threads = 2))
expect_true(all(other$point_estimates < 0))
# A factor shifts its second level against the first, the reference, as
# survreg's coefficient of that level; text labels need sample1.
labelled <- with(breast_cosmesis,
                 icshift(left, right, factor(group, 0:1, c("RCT", "RT")), threads = 2))
expect_identical(labelled$intervals, fit$intervals)
expect_identical(c(labelled$sample1, labelled$sample2), c("RT", "RCT"))
expect_true(any(grepl("theta: shift of RT (sample 1) against RCT",
                      capture.output(print(labelled)), fixed = TRUE)))
swapped <- with(breast_cosmesis,
                icshift(left, right, factor(group, 1:0, c("RT", "RCT")), threads = 2))
expect_true(all(swapped$point_estimates < 0))
text <- with(breast_cosmesis, ifelse(group == 1, "RT", "RCT"))
expect_error(with(breast_cosmesis, icshift(left, right, text)),
             'sample1 = "RCT" or sample1 = "RT"|sample1 = "RT" or sample1 = "RCT"')
by_text <- with(breast_cosmesis, icshift(left, right, text, sample1 = "RT", threads = 2))
expect_identical(by_text$intervals, fit$intervals)

# Errors are R errors with the library's text, naming the data and subject.
d <- breast_cosmesis
d$left[3] <- -3
expect_error(icshift(Surv(left, right, type = "interval2") ~ group, data = d),
             "^d: subject 3: ")
expect_error(with(d, icshift(left, right, group)), "^data: subject 3: ")
expect_error(icshift(c(1, 2, 3), c(2, 3, 4), c(0, 1, 2)), "a third group label")
expect_error(icshift(c(1, 2), c(2, 3), c(0, 1), sample1 = 5), "none of the group labels")
expect_error(icshift(c(1, 2), c(2, 3), c(0, NA)), "subject 2: no group label")
expect_error(icshift(c(1, 2), c(2, 3), c(0, 1), threads = 0), "threads")
expect_error(suppressWarnings(icshift(Surv(left, right, type = "interval2") ~ group,
                     data = data.frame(left = c(1, 5), right = c(2, 4), group = 0:1))),
             "subject 2 has its left end above its right end")

# The warnings of the library are R warnings, the same as in the result.
caught <- character()
wide <- withCallingHandlers(
  with(breast_cosmesis, icshift(left, right, group, alpha = 0.6, threads = 2)),
  warning = function(w) {
    caught <<- c(caught, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
expect_identical(caught, wide$warnings$text)
expect_true(length(caught) > 0)

# Open interval ends and support-bound notes: the warnings and the summary
# send the reader to the fit's tables, not to a result.txt that R never
# writes.
few <- suppressWarnings(icshift(c(10, 0, 7), c(20, 5, Inf), c(1, 0, 0),
                                grid = c(-0.1, 0.1, 0.05), threads = 1))
expect_true(any(grepl("(NA in fit$intervals)", few$warnings$text, fixed = TRUE)))
expect_true(any(grepl("(the mid-p values are in fit$notes)", few$warnings$text,
                      fixed = TRUE)))
expect_false(any(grepl("result.txt", c(few$warnings$text, few$summary_text),
                       fixed = TRUE)))

# Open ends as NA, or infinite; 10000 as an ordinary time.
infinite <- with(breast_cosmesis, icshift(ifelse(is.na(left), -Inf, left),
                                          ifelse(is.na(right), Inf, right),
                                          group, threads = 2))
expect_identical(infinite$intervals, fit$intervals)
# One subject ends at 10000, before another's left end of 15000: as a time
# it lies below that end, as an open end it would lie above it.
later <- rbind(breast_cosmesis,
               data.frame(left = 15000, right = NA, group = 0))
open_fit <- with(later, icshift(left, right, group, threads = 2))
later$right[1] <- 10000
finite_fit <- with(later, icshift(left, right, group, threads = 2))
expect_false(identical(finite_fit$curves, open_fit$curves))

# A grid of one's own.
coarse <- with(breast_cosmesis, icshift(left, right, group, grid = c(-1, 1, 0.01),
                                        threads = 2))
expect_equal(nrow(as.data.frame(coarse)), 201L)
expect_true(any(coarse$curves$theta == 0))

# An interrupt in the middle of a large analysis (each faithful estimate
# takes half a minute) stops it within a generous bound, as R's interrupt condition:
# tryCatch(error = ) lets it through, tryCatch(interrupt = ) catches it.
if (.Platform$OS.type == "unix" && nzchar(Sys.which("kill"))) {
  set.seed(7)
  n <- 40000
  left <- runif(n, 1, 60)
  right <- left + runif(n, 0.5, 25)
  group <- rep(c(1, 0), length.out = n)
  for (threads in c(1, 3)) {
    # In a subshell, so that system() returns at once (it ignores SIGINT
    # while it waits).
    system(paste0("(sleep 1; kill -INT ", Sys.getpid(), ")"), wait = FALSE)
    started <- Sys.time()
    outcome <- tryCatch(
      tryCatch(icshift(left, right, group, grid = c(-0.002, 0.002, 0.001),
                       threads = threads, estimator = "faithful"),
               error = function(e) "error"),
      interrupt = function(e) "interrupt")
    took <- as.numeric(difftime(Sys.time(), started, units = "secs"))
    expect_identical(outcome, "interrupt")
    expect_true(took < 10)
  }
}

# The same while 500,000 relabellings of 1000 subjects are drawn (a second
# or more, before the grid).
if (.Platform$OS.type == "unix" && nzchar(Sys.which("kill"))) {
  left <- rep(1:40, 50)
  group <- rep(c(1, 0), each = 1000)
  system(paste0("(sleep 0.3; kill -INT ", Sys.getpid(), ")"), wait = FALSE)
  started <- Sys.time()
  outcome <- tryCatch(
    tryCatch(icshift(left, left + 5, group, permutations = 500000, threads = 1),
             error = function(e) "error"),
    interrupt = function(e) "interrupt")
  expect_identical(outcome, "interrupt")
  expect_true(as.numeric(difftime(Sys.time(), started, units = "secs")) < 10)
}

# Relabellings beyond an address-space limit are refused before any is
# drawn, as an R error with the need, the limit and a count that fits.
if (.Platform$OS.type == "unix" && nzchar(Sys.which("bash"))) {
  script <- tempfile(fileext = ".R")
  writeLines(c(
    "suppressMessages(library(icshift))",
    "left <- rep(1:40, 50); group <- rep(c(1, 0), each = 1000)",
    "tryCatch(icshift(left, left + 5, group, permutations = 1e7),",
    "         error = function(e) cat('error:', conditionMessage(e), '\\n'))"),
    script)
  said <- system2("bash", c("-c", shQuote(paste0(
    "ulimit -v 4000000 && R_LIBS=", shQuote(paste(.libPaths(), collapse = ":")),
    " ", shQuote(file.path(R.home("bin"), "Rscript")), " ", shQuote(script)))),
    stdout = TRUE, stderr = TRUE)
  said <- paste(said, collapse = " ")
  expect_true(grepl("error: .*needs 20 GB for 10,000,000 relabellings", said), info = said)
  expect_true(grepl("allowed by the address-space limit", said, fixed = TRUE), info = said)
}

# The limits and their refusals are the library's, as are the plot's
# colours.
expect_error(icshift(c(1, 2), c(2, 3), c(0, 1), permutations = 1e7 + 1),
             "permutations: give a whole number from 0 (none) to 10000000, or \"exact\"",
             fixed = TRUE)
expect_error(icshift(c(1, 2), c(2, 3), c(0, 1), threads = 0),
             "threads: give a whole number from 1 to 1024, or NULL for one per processor, not 0",
             fixed = TRUE)
expect_identical(icshift:::library_constants()$plot_colours$GW[["mark"]], "#D55E00")
# The compiled entry takes its arguments by name and names what it returns.
expect_identical(.Call(icshift:::icshift_analyse, list(left = 1))$error,
                 "icshift_analyse: argument right missing or of the wrong type")
expect_identical(names(fit$counts)[1L], "skipped_shifts")

# threads outside 1 to 1024 are refused, never run on every processor.
for (threads in c(0, 1025, 1e10)) {
  expect_error(icshift(breast_cosmesis$left, breast_cosmesis$right,
                       breast_cosmesis$group, threads = threads),
               "from 1 to 1024")
}

# Studies as they arrive: exact and right-censored times, the time unit,
# missing ends; the program's rules, bit for bit.
weeks <- data.frame(
  time = c(6, 6, 7, 9, 10, 13, 16, 20, 22, 23, 1, 2, 3, 4, 5, 8, 8, 11, 12, 15),
  event = c(1, 0, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1),
  arm = rep(1:0, each = 10))
by_event <- icshift(Surv(time, event) ~ arm, data = weeks, time_unit = "weeks",
                    threads = 2)
by_ends <- with(weeks, icshift(time, ifelse(event == 1, time, Inf), arm,
                               offset = 30 / 7, threads = 2))
by_interval2 <- icshift(Surv(time, ifelse(event == 1, time, NA), type = "interval2") ~ arm,
                        data = weeks, log_constant = 30 * (30 / 7), threads = 2)
expect_identical(by_event$curves, by_ends$curves)
expect_identical(by_event$curves, by_interval2$curves)
expect_equal(unname(by_event$study_counts[c("exact", "right")]), c(17L, 3L))
expect_true(grepl("c = 128.6 weeks, the classic 30 months", by_event$summary_text,
                  fixed = TRUE))
expect_identical(by_event$scale_text, "c = 128.6 weeks, the classic 30 months")
expect_true(grepl("17 exact", by_event$summary_text, fixed = TRUE))
expect_error(icshift(Surv(time, event) ~ arm, data = weeks, offset = 1,
                     time_unit = "weeks"),
             "offset and time_unit both set the time scale")
expect_error(icshift(Surv(time, event) ~ arm, data = weeks, time_unit = "fortnights"),
             "is no time unit")
# Both ends missing: analysed as open at both ends, counted and warned
# about, as the program and Python do.
gap <- data.frame(left = c(1, NA, 3, 4, NA), right = c(2, NA, 5, 8, 6), g = c(0, 1, 0, 1, 1))
expect_warning(none <- icshift(gap$left, gap$right, gap$g, threads = 2),
               "1 subject has both ends missing")
expect_equal(unname(none$study_counts[c("missing_left", "missing_right", "missing_both",
                                        "unbounded")]), c(2L, 1L, 1L, 1L))
expect_warning(icshift(Surv(left, right, type = "interval2") ~ g, data = gap, threads = 2),
               "1 subject has both ends missing")

# Every subject exact: the exact permutation GW interval is the exact
# Wilcoxon (Hodges-Lehmann) interval of wilcox.test for the shift of
# log(30 + t), within one grid step, in both sample orders.
set.seed(29)
for (study in 1:3) {
  x <- 0.5 + rexp(6, 1 / 30)
  y <- 0.5 + rexp(7, 1 / 20)
  for (first in c(TRUE, FALSE)) {
    a <- if (first) x else y
    b <- if (first) y else x
    times <- c(a, b)
    fit_w <- icshift(times, times, rep(1:0, c(length(a), length(b))),
                     permutations = "exact", threads = 2)
    hl <- wilcox.test(log(30 + a), log(30 + b), conf.int = TRUE, exact = TRUE)$conf.int
    perm <- fit_w$intervals[fit_w$intervals$weighting == "GW" &
                            fit_w$intervals$approximation == "permutation" &
                            fit_w$intervals$kind == "regular", ]
    expect_true(abs(perm$lower - hl[1]) <= 0.001 + 1e-9)
    expect_true(abs(perm$upper - hl[2]) <= 0.001 + 1e-9)
  }
}
