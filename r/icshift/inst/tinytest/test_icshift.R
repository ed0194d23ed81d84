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
dev.off()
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
expect_true(any(grepl("100%", bar, fixed = TRUE)))

# The converged estimator: named in the result, the print and the summary,
# the intervals within about a grid step of the faithful ones.
fast <- icshift(Surv(left, right, type = "interval2") ~ group,
                data = breast_cosmesis, threads = 2, estimator = "converged")
expect_identical(c(fit$estimator, fast$estimator), c("faithful", "converged"))
expect_true(any(grepl("estimator: converged", capture.output(print(fast)))))
expect_true(any(grepl("not the classic", capture.output(summary(fast)))))
expect_true(all(abs(fast$intervals$lower - fit$intervals$lower) <= 0.0011))
expect_true(all(abs(fast$intervals$upper - fit$intervals$upper) <= 0.0011))
expect_error(icshift(c(1, 2), c(2, 3), c(0, 1), estimator = "fast"), "estimator must be")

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
expect_error(icshift(Surv(left, right, type = "interval2") ~ group,
                     data = data.frame(left = c(1, NA), right = c(2, NA), group = 0:1)),
             "subject 2 has no usable ends")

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

# An interrupt in the middle of a large analysis (each estimate takes half
# a minute) stops it within a generous bound, as R's interrupt condition:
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
                       threads = threads),
               error = function(e) "error"),
      interrupt = function(e) "interrupt")
    took <- as.numeric(difftime(Sys.time(), started, units = "secs"))
    expect_identical(outcome, "interrupt")
    expect_true(took < 10)
  }
}

# threads outside 1 to 1024 are refused, never run on every processor.
for (threads in c(0, 1025, 1e10)) {
  expect_error(icshift(breast_cosmesis$left, breast_cosmesis$right,
                       breast_cosmesis$group, threads = threads),
               "from 1 to 1024")
}
