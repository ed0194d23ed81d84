library(icshift)

# The same study through the program and the package gives the same
# numbers to the bit: a table of open-end and label cases (Python runs the
# same table), the permutation curve, and the walk over the grid against
# every shift analysed alone.

# Each value of the program's CSV files as it writes them, 17 digits.
as_written <- function(x) ifelse(is.na(x), "", sprintf("%.17g", x))
program_csv <- function(path) read.csv(path, colClasses = "character",
                                       na.strings = character())

cli <- Sys.getenv("ICSHIFT_CLI")
source_dir <- Sys.getenv("ICSHIFT_SOURCE_DIR")
cases_dir <- file.path(source_dir, "tests", "fixtures", "interfaces")
if (nzchar(cli) && nzchar(source_dir)) {
  cases <- read.csv(file.path(cases_dir, "cases.csv"), colClasses = "character",
                    na.strings = character())
  run_cli <- function(...) {
    dir <- tempfile("icshift")
    dir.create(dir)
    status <- system2(cli, c("-C", dir, "--threads", "2", "--curves", "c.csv",
                             "--intervals", "i.csv", ...), stdout = FALSE)
    expect_equal(status, 0L)
    list(curves = program_csv(file.path(dir, "c.csv")),
         intervals = program_csv(file.path(dir, "i.csv")))
  }
  same_as_cli <- function(fit, out) {
    got <- as.data.frame(lapply(fit$curves, as_written))
    got$k <- as.character(fit$curves$k)
    expect_identical(got, out$curves)
    iv <- fit$intervals
    numbers <- c("lower", "upper", "cdf_lower", "cdf_upper")
    iv[numbers] <- lapply(iv[numbers], function(x)
      ifelse(is.na(x), "NA", sprintf("%.17g", x)))
    expect_identical(iv, out$intervals)
  }
  for (i in seq_len(nrow(cases))) {
    file <- file.path(cases_dir, cases$file[i])
    sample1 <- cases$sample1[i]
    out <- run_cli("--input", file, if (nzchar(sample1)) c("--sample1", sample1))
    d <- read.csv(file)
    fit <- icshift(Surv(left, right, type = "interval2") ~ group, data = d,
                   sample1 = if (nzchar(sample1)) sample1, threads = 2)
    same_as_cli(fit, out)
  }

  # The permutation curve from the same relabellings.
  file <- file.path(cases_dir, "open-ends.csv")
  out <- run_cli("--input", file, "--permutations", "300", "--seed", "7")
  fit <- icshift(Surv(left, right, type = "interval2") ~ group,
                 data = read.csv(file), permutations = 300, seed = 7, threads = 2)
  expect_true(all(c("perm_lr", "perm_gw", "perm_se_lr") %in% names(fit$curves)))
  same_as_cli(fit, out)

  # The example as npsurv ships it (0 for a left-censored time) is the
  # example.
  npsurv <- read.csv(file.path(cases_dir, "cosmesis-npsurv.csv"))
  expect_true(any(npsurv$left == 0))
  as_shipped <- icshift(Surv(left, right, type = "interval2") ~ group,
                        data = npsurv, sample1 = "RT", threads = 2)
  bundled <- icshift(Surv(left, right, type = "interval2") ~ group,
                     data = breast_cosmesis, threads = 2)
  expect_identical(as_shipped$curves, bundled$curves)
}

# The walk over the grid against every shift analysed alone, on studies
# with left ends of 0, right ends of 10000, tiny and huge times, OFFSET 0;
# then with exact times among them.
set.seed(18)
compared <- 0L
while (compared < 6L) {
  n <- sample(6:18, 1L)
  scale <- sample(c(1, 1e-3, 1e4, 1e200), 1L)
  left <- sample(1:11, n, replace = TRUE) * scale
  right <- left + sample(1:5, n, replace = TRUE) * scale
  kind <- sample(0:6, n, replace = TRUE)
  left[kind == 0] <- 0
  right[kind == 1] <- Inf
  right[kind == 2] <- 10000
  left[kind == 3] <- NA
  offset <- sample(c(1, 0, 0.04), 1L)
  if (offset == 0) left[is.na(left) | left == 0] <- 1
  bad <- !is.na(left) & right <= left
  right[bad] <- left[bad] + 1
  if (compared >= 3L) {  # about one subject in four an exact time
    exact <- !is.na(left) & left > 0 & sample(0:3, n, replace = TRUE) == 0
    right[exact] <- left[exact]
  }
  group <- seq_len(n) %% 2
  walked <- tryCatch(suppressWarnings(icshift(left, right, group, offset = offset,
                                              threads = 2)),
                     error = function(e) NULL)
  if (is.null(walked)) next
  alone <- suppressWarnings(icshift(left, right, group, offset = offset, threads = 2,
                                    dense_estimator = TRUE))
  expect_identical(walked$curves, alone$curves)
  compared <- compared + 1L
}

# R's ways: unknown arguments, subset, na.action, coef, nobs, tidy.
f <- Surv(left, right, type = "interval2") ~ group
expect_error(icshift(f, data = breast_cosmesis, conf.level = 0.9),
             "unknown argument: conf.level; the level is 1 - alpha")
expect_error(icshift(f, data = breast_cosmesis, aplha = 0.1), "unknown argument: aplha")
expect_error(icshift(f, data = breast_cosmesis, weights = rep(1, 94)), "no weights")
expect_error(with(breast_cosmesis, icshift(left, right, group, 0.05, 1, NULL,
                                           c(-3, 3, 0.001), 2, 0, 1, FALSE, FALSE,
                                           "faithful", 99)),
             "unknown argument")
fit <- icshift(f, data = breast_cosmesis, threads = 2)
expect_identical(coef(fit), fit$point_estimates)
expect_identical(nobs(fit), 94L)
tidied <- tidy.icshift(fit)
expect_identical(names(tidied), c("term", "estimate", "conf.low", "conf.high", "p.value"))
expect_identical(tidied$term, names(coef(fit)))
expect_equal(tidied$conf.low[3:4], c(0.029, 0.029))
d <- breast_cosmesis
d$group[5] <- NA
expect_error(icshift(f, data = d), "^d: subject 5: no group label")
dropped <- icshift(f, data = d, na.action = na.omit, threads = 2)
expect_identical(dropped$n, 93L)
expect_identical(dropped$curves,
                 icshift(f, data = breast_cosmesis, subset = -5, threads = 2)$curves)
expect_error(with(breast_cosmesis, icshift(as.character(left), right, group)),
             "must be numeric")

# A stratified study with G-rho weightings, as the program analyses it.
if (nzchar(cli) && nzchar(source_dir)) {
  file <- file.path(source_dir, "tests", "fixtures", "strata", "centres.csv")
  out <- run_cli("--input", file, "--strata", "centre", "--rho", "0,0.5,2",
                 "--permutations", "300")
  fit <- icshift(Surv(left, right, type = "interval2") ~ group + strata(centre),
                 data = read.csv(file), rho = c(0, 0.5, 2), permutations = 300,
                 threads = 2)
  same_as_cli(fit, out)
  expect_identical(fit$curves$sp_rho0, fit$curves$sp_lr)
  plot(fit, curves = c("rho", "lr-saddlepoint"))
}
