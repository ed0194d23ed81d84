# The analysis: the arguments turned into the library's study, the call
# into the compiled code, and the result as an object of class "icshift".

# The curves in the library's order.
curve_names <- function(res) paste(res$weighting, res$approximation)

# Two ends per subject from a Surv object: -Inf and Inf for the ends that
# its status opens (censoring, as the Surv object states it), NA for the
# ends of a subject that has none (both missing, which the library counts
# and warns about), t and t for an exact time.
surv_ends <- function(y, name) {
  type <- attr(y, "type")
  m <- unclass(y)
  status <- m[, "status"]
  if (identical(type, "interval")) {
    # status 0: right-censored at time1; 1: exact at time1; 2:
    # left-censored at time1; 3: in [time1, time2]; NA: both ends missing
    # (time1 NA too), or left above right.
    t1 <- m[, 1L]
    t2 <- m[, 2L]
    bad <- which(is.na(status) & !is.na(t1))
    if (length(bad))
      stop(name, ": subject ", bad[1L], " has its left end above its right ",
           "end in the Surv response; give each subject an interval",
           call. = FALSE)
    left <- ifelse(status == 2, -Inf, t1)
    right <- ifelse(status == 0, Inf, ifelse(status == 3, t2, t1))
  } else if (identical(type, "right")) {
    # status 1: an event at time; 0: right-censored there.
    time <- m[, "time"]
    left <- time
    right <- ifelse(status == 0, Inf, time)
  } else {
    stop(name, ": the response is a Surv object of type \"", type,
         "\"; give Surv(left, right, type = \"interval2\") or ",
         "Surv(time, event)", call. = FALSE)
  }
  list(left = as.double(left), right = as.double(right))
}

# The groups as the library takes them: each subject's label as text,
# whether it is missing, and a factor's levels (a logical is the factor
# FALSE, TRUE). The library's rule then says which sample is shifted.
group_labels <- function(group) {
  levels <- if (is.factor(group)) levels(group)
            else if (is.logical(group)) c("FALSE", "TRUE")
            else character()
  missing <- is.na(group)
  labels <- if (is.numeric(group)) format_numbers(group) else as.character(group)
  labels[missing] <- ""
  list(labels = enc2utf8(labels), missing = missing, levels = enc2utf8(levels))
}

# Numbers as labels: the shortest text that reads back as the number.
format_numbers <- function(x) {
  out <- as.character(x)
  inexact <- !is.na(x) & as.double(out) != x
  out[inexact] <- sprintf("%.17g", x[inexact])
  out
}

# The arguments a method does not know are an error, not silently dropped.
check_no_more_arguments <- function(...) {
  extra <- list(...)
  if (!length(extra)) return(invisible())
  given <- names(extra)
  if (is.null(given)) given <- rep("", length(extra))
  given[given == ""] <- "(unnamed)"
  hint <- if ("conf.level" %in% given) "; the level is 1 - alpha, give alpha"
          else if ("weights" %in% given) "; icshift takes no weights"
          else ""
  stop("unknown argument", if (length(given) > 1L) "s" else "", ": ",
       paste(given, collapse = ", "), hint, call. = FALSE)
}

# An interrupt during the analysis, once the compiled code has stopped and
# cleaned up: R's own interrupt condition, which tryCatch(interrupt = ) and
# withCallingHandlers see and tryCatch(error = ) does not, then back to the
# top level as an interrupt goes.
interrupted <- function() {
  signalCondition(structure(class = c("interrupt", "condition"),
                            list(message = "", call = NULL)))
  invokeRestart("abort")
}

check_number <- function(x, what) {
  if (!is.numeric(x) || length(x) != 1L || is.na(x))
    stop(what, " must be a single number", call. = FALSE)
  as.double(x)
}


icshift <- function(...) UseMethod("icshift")

icshift.formula <- function(formula, data, subset, na.action, alpha = 0.05,
                            offset = 1, sample1 = NULL, grid = c(-3, 3, 0.001),
                            threads = NULL, permutations = 0, seed = 1,
                            dense_estimator = FALSE, progress = NULL,
                            estimator = "auto", ..., rho = NULL,
                            time_unit = NULL, log_constant = NULL, at = NULL) {
  check_no_more_arguments(...)
  # The data's name in diagnostics: the data frame's own name when it has
  # one.
  data_expression <- substitute(data)
  name <- if (!missing(data) && is.name(data_expression))
    as.character(data_expression) else "data"
  if (length(formula) != 3L)
    stop("the formula must be Surv(left, right, type = \"interval2\") ~ group",
         call. = FALSE)
  # Surv is found even when the survival package is not attached.
  env <- new.env(parent = environment(formula))
  env$Surv <- survival::Surv
  # strata(centre) as survival writes it: the variable's values as the
  # labels (several variables: their combinations).
  env$strata <- function(...) {
    parts <- list(...)
    if (length(parts) == 1L) parts[[1L]]
    else interaction(parts, drop = TRUE, sep = ", ", lex.order = TRUE)
  }
  environment(formula) <- env
  specials <- attr(stats::terms(formula, specials = "strata"), "specials")$strata
  # The model frame as survival's modelling functions build it, with
  # subset and na.action; without na.action a subject with no group or no
  # ends is refused by name rather than dropped.
  call <- match.call(expand.dots = FALSE)
  call <- call[c(1L, match(c("formula", "data", "subset", "na.action"),
                           names(call), 0L))]
  call[[1L]] <- quote(stats::model.frame)
  call$formula <- formula
  if (is.null(call$na.action)) call$na.action <- quote(stats::na.pass)
  frame <- eval(call, parent.frame())
  y <- stats::model.response(frame)
  if (!inherits(y, "Surv"))
    stop(name, ": the left side of the formula must be ",
         "Surv(left, right, type = \"interval2\")", call. = FALSE)
  strata <- NULL
  strata_name <- "stratum"
  if (length(specials) > 1L)
    stop(name, ": give one strata() term, strata(a, b) for several ",
         "variables", call. = FALSE)
  if (length(specials)) {
    strata <- frame[[specials]]
    strata_name <- sub("^strata\\((.*)\\)$", "\\1", names(frame)[specials])
    frame <- frame[-specials]
  }
  if (ncol(frame) != 2L)
    stop(name, ": the right side of the formula must be one variable, ",
         "the group, and at most a strata() term", call. = FALSE)
  ends <- surv_ends(y, name)
  scale <- time_scale(offset, !missing(offset), time_unit, log_constant)
  fit <- analyse_study(ends$left, ends$right, frame[[2L]], alpha, offset,
                       sample1, grid, threads, permutations, seed,
                       dense_estimator, name, progress, estimator, rho,
                       strata, strata_name, scale, at)
  fit$call <- match.call()
  fit
}

icshift.default <- function(left, right, group, alpha = 0.05, offset = 1,
                            sample1 = NULL, grid = c(-3, 3, 0.001),
                            threads = NULL, permutations = 0, seed = 1,
                            dense_estimator = FALSE, progress = NULL,
                            estimator = "auto", ..., rho = NULL,
                            strata = NULL, time_unit = NULL,
                            log_constant = NULL, at = NULL) {
  if (inherits(left, "formula")) stop("use icshift(formula, data)", call. = FALSE)
  check_no_more_arguments(...)
  scale <- time_scale(offset, !missing(offset), time_unit, log_constant)
  fit <- analyse_study(left, right, group, alpha, offset, sample1, grid,
                       threads, permutations, seed, dense_estimator, "data",
                       progress, estimator, rho, strata, scale = scale, at = at)
  fit$call <- match.call()
  fit
}

# The time scale as given: whether offset was, the unit ("" for none) and
# the constant (NA for none). The library refuses two of them.
time_scale <- function(offset, offset_given, time_unit, log_constant) {
  if (!is.null(time_unit) &&
      (!is.character(time_unit) || length(time_unit) != 1L || is.na(time_unit)))
    stop("time_unit must be \"days\", \"weeks\", \"months\" or \"years\"",
         call. = FALSE)
  if (!is.null(log_constant))
    log_constant <- check_number(log_constant, "log_constant")
  list(offset_given = offset_given,
       time_unit = if (is.null(time_unit)) "" else enc2utf8(time_unit),
       log_constant = if (is.null(log_constant)) NA_real_ else log_constant)
}

# The library's limits, estimator names and plot colours.
library_constants <- function() .Call(icshift_constants)

# A value as a refusal quotes it.
given_text <- function(value) {
  paste(deparse(value, width.cutoff = 500L), collapse = " ")
}

# A value of the compiled code: a string "error: ..." is raised.
checked <- function(value) {
  if (is.character(value) && length(value) == 1L && startsWith(value, "error: "))
    stop(substring(value, 8L), call. = FALSE)
  value
}

# The threads when the call gives none: the option icshift.threads, else
# the environment's ICSHIFT_THREADS, else 0 (one per processor).
default_threads <- function() {
  option <- getOption("icshift.threads")
  if (!is.null(option))
    return(checked(.Call(icshift_thread_count,
                         format(option, scientific = FALSE),
                         "option icshift.threads")))
  variable <- Sys.getenv("ICSHIFT_THREADS")
  if (nzchar(variable))
    return(checked(.Call(icshift_thread_count, variable, "ICSHIFT_THREADS")))
  0L
}

# A progress bar by default in an interactive session, unless the analysis
# runs on one thread (as in parallel::mclapply over many data sets); the
# option icshift.progress sets the default.
show_progress <- function(progress, threads) {
  if (is.null(progress))
    progress <- getOption("icshift.progress", interactive() && threads != 1L)
  if (!is.logical(progress) || length(progress) != 1L || is.na(progress))
    stop("progress must be TRUE, FALSE or NULL", call. = FALSE)
  progress
}

analyse_study <- function(left, right, group, alpha, offset, sample1, grid,
                          threads, permutations, seed, dense_estimator, name,
                          progress = NULL, estimator = "auto",
                          rho = NULL, strata = NULL, strata_name = "stratum",
                          scale = time_scale(offset, TRUE, NULL, NULL),
                          at = NULL) {
  if (!is.numeric(left) || !is.numeric(right))
    stop(name, ": left and right must be numeric vectors", call. = FALSE)
  left <- as.double(left)
  right <- as.double(right)
  alpha <- check_number(alpha, "alpha")
  offset <- check_number(offset, "offset")
  if (!is.numeric(grid) || length(grid) != 3L || anyNA(grid))
    stop("grid must be c(from, to, step), three numbers", call. = FALSE)
  if (is.null(threads)) {
    threads <- default_threads()
  } else if (!is.numeric(threads) || length(threads) != 1L || is.na(threads) ||
             threads < 1 || threads > library_constants()$max_threads ||
             threads != round(threads)) {
    stop(.Call(icshift_threads_refusal, given_text(threads)), call. = FALSE)
  }
  exact <- identical(permutations, "exact")
  if (!exact && (!is.numeric(permutations) || length(permutations) != 1L ||
                 is.na(permutations) || permutations < 0 ||
                 permutations > library_constants()$max_permutations ||
                 permutations != round(permutations)))
    stop(.Call(icshift_permutations_refusal, given_text(permutations)),
         call. = FALSE)
  if (!is.numeric(seed) || length(seed) != 1L || is.na(seed) || seed < 0 ||
      seed > 2^53 || seed != round(seed))
    stop("seed must be a whole number from 0 to 2^53", call. = FALSE)
  if (!is.logical(dense_estimator) || length(dense_estimator) != 1L ||
      is.na(dense_estimator))
    stop("dense_estimator must be TRUE or FALSE", call. = FALSE)
  if (!is.character(estimator) || length(estimator) != 1L || is.na(estimator))
    stop("estimator must be one name: ", library_constants()$estimator_names,
         call. = FALSE)
  if (!is.null(at) && (!is.numeric(at) || !length(at) || anyNA(at)))
    stop("at must be NULL (the grid) or the shifts to test, numbers in ",
         "increasing order such as 0 or c(-0.5, 0, 0.5)", call. = FALSE)
  if (length(group) != length(left))
    stop(name, ": left, right and group hold ", length(left), ", ",
         length(right), " and ", length(group),
         " values; give one of each per subject", call. = FALSE)
  groups <- group_labels(group)
  if (is.null(rho)) rho <- numeric()
  if (!is.numeric(rho) || anyNA(rho))
    stop("rho must be numbers of 0 or more, such as c(0.5, 2)", call. = FALSE)
  strata_labels <- character()
  if (!is.null(strata)) {
    if (length(strata) != length(left))
      stop(name, ": strata holds ", length(strata), " values for ",
           length(left), " subjects; give one per subject", call. = FALSE)
    if (anyNA(strata))
      stop(name, ": subject ", which(is.na(strata))[1L], " has no stratum; ",
           "give every subject one", call. = FALSE)
    strata_labels <- enc2utf8(if (is.numeric(strata)) format_numbers(strata)
                              else as.character(strata))
  }
  progress <- show_progress(progress, threads)
  shifted <- if (is.null(sample1)) "" else {
    if (length(sample1) != 1L || is.na(sample1))
      stop("sample1 must be one group label", call. = FALSE)
    if (is.numeric(sample1)) format_numbers(sample1) else as.character(sample1)
  }
  res <- .Call(icshift_analyse, list(
    left = left, right = right, labels = groups$labels,
    missing = groups$missing, levels = groups$levels,
    sample1 = enc2utf8(shifted), alpha = alpha, offset = offset,
    grid = as.double(grid), threads = as.integer(threads), name = name,
    permutations = if (exact) 0 else as.double(permutations), exact = exact,
    seed = as.double(seed), dense_estimator = dense_estimator,
    progress = progress, estimator = estimator, rho = as.double(rho),
    strata = strata_labels, strata_name = enc2utf8(strata_name),
    offset_given = scale$offset_given, time_unit = scale$time_unit,
    log_constant = scale$log_constant,
    at = if (is.null(at)) double(0) else as.double(at)))
  if (isTRUE(res$interrupted)) interrupted()
  if (!is.null(res$error)) stop(res$error, call. = FALSE)
  fit <- make_result(res, alpha, res$offset, res$samples[1L], name,
                     n = length(left), n1 = NA_integer_)
  fit$n1 <- sum(!groups$missing & groups$labels == res$samples[1L])
  fit$sample2 <- res$samples[2L]
  fit$scale_text <- res$scale_text
  fit$axis_title <- res$axis_title
  fit$log_constant <- res$log_constant
  fit$study_counts <- stats::setNames(res$study_counts,
    c("exact", "interval", "left", "right", "unbounded", "missing_left",
      "missing_right", "missing_both"))
  for (text in fit$warnings$text) warning(text, call. = FALSE)
  fit
}

make_result <- function(res, alpha, offset, sample1, name, n, n1) {
  curves <- curve_names(res)
  intervals <- as.data.frame(res$interval_table, stringsAsFactors = FALSE)
  curve_frame <- as.data.frame(res$curve_table)
  curve_frame$k <- as.integer(curve_frame$k)
  counts <- res$counts  # named by the compiled code
  plot_data <- list(
    curves = stats::setNames(res$plot_curves, curves),
    estimate_cdf = stats::setNames(res$point_estimate_cdf, curves),
    span_found = res$span_found, span_from = res$span_from,
    span_to = res$span_to,
    subtitles = stats::setNames(res$plot_subtitles, c("short", "full")),
    decimals = res$plot_decimals, scale_constant = res$scale_constant)
  structure(list(
    intervals = intervals,
    point_estimates = stats::setNames(res$point_estimate, curves),
    p_values = stats::setNames(res$p_value, curves),
    notes = data.frame(shift = res$note_shift, theta = res$note_theta,
                       weighting = res$note_weighting, kind = res$note_kind,
                       mid_p = res$note_mid_p, stringsAsFactors = FALSE),
    warnings = data.frame(code = res$warning_code, text = res$warning_text,
                          stringsAsFactors = FALSE),
    curves = curve_frame,
    counts = counts,
    summary_text = res$summary,
    plot_data = plot_data,
    alpha = alpha, offset = offset, n = n, n1 = n1, sample1 = sample1,
    name = name, threads = res$threads, estimator = res$estimator,
    estimator_choice = res$estimator_choice,
    elapsed = res$elapsed, at_listed_shifts = isTRUE(res$at_listed_shifts)),
    class = "icshift")
}
