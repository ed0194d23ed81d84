# The analysis: the arguments turned into the library's study, the call
# into the compiled code, and the result as an object of class "icshift".

# The curves in the library's order.
curve_names <- function(res) paste(res$weighting, res$approximation)

# Two ends per subject from a Surv object: NA for an open end.
surv_ends <- function(y, name) {
  type <- attr(y, "type")
  m <- unclass(y)
  status <- m[, "status"]
  if (identical(type, "interval")) {
    # status 0: right-censored at time1; 1: exact at time1; 2:
    # left-censored at time1; 3: in [time1, time2].
    t1 <- m[, 1L]
    t2 <- m[, 2L]
    left <- ifelse(status == 2, NA_real_, t1)
    right <- ifelse(status == 0, NA_real_, ifelse(status == 3, t2, t1))
  } else {
    stop(name, ": the response is a Surv object of type \"", type,
         "\"; give Surv(left, right, type = \"interval2\")", call. = FALSE)
  }
  bad <- which(is.na(status))
  if (length(bad))
    stop(name, ": subject ", bad[1L], " has no usable ends in the Surv ",
         "response (both missing, or left above right); give each subject ",
         "an interval", call. = FALSE)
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
                            estimator = "faithful", at = NULL, ...) {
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
  environment(formula) <- env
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
  if (ncol(frame) != 2L)
    stop(name, ": the right side of the formula must be one variable, ",
         "the group", call. = FALSE)
  ends <- surv_ends(y, name)
  fit <- analyse_study(ends$left, ends$right, frame[[2L]], alpha, offset,
                       sample1, grid, threads, permutations, seed,
                       dense_estimator, name, progress, estimator, at)
  fit$call <- match.call()
  fit
}

icshift.default <- function(left, right, group, alpha = 0.05, offset = 1,
                            sample1 = NULL, grid = c(-3, 3, 0.001),
                            threads = NULL, permutations = 0, seed = 1,
                            dense_estimator = FALSE, progress = NULL,
                            estimator = "faithful", at = NULL, ...) {
  if (inherits(left, "formula")) stop("use icshift(formula, data)", call. = FALSE)
  check_no_more_arguments(...)
  fit <- analyse_study(left, right, group, alpha, offset, sample1, grid,
                       threads, permutations, seed, dense_estimator, "data",
                       progress, estimator, at)
  fit$call <- match.call()
  fit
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
                          progress = NULL, estimator = "faithful",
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
             threads < 1 || threads > .Call(icshift_max_threads) ||
             threads != round(threads)) {
    stop("threads must be NULL (one per processor) or a whole number from 1 ",
         "to ", .Call(icshift_max_threads), call. = FALSE)
  }
  exact <- identical(permutations, "exact")
  if (!exact && (!is.numeric(permutations) || length(permutations) != 1L ||
                 is.na(permutations) || permutations < 0 ||
                 permutations > 1e7 || permutations != round(permutations)))
    stop("permutations must be a whole number from 0 to 1e7, or \"exact\"",
         call. = FALSE)
  if (!is.numeric(seed) || length(seed) != 1L || is.na(seed) || seed < 0 ||
      seed > 2^53 || seed != round(seed))
    stop("seed must be a whole number from 0 to 2^53", call. = FALSE)
  if (!is.logical(dense_estimator) || length(dense_estimator) != 1L ||
      is.na(dense_estimator))
    stop("dense_estimator must be TRUE or FALSE", call. = FALSE)
  if (!is.character(estimator) || length(estimator) != 1L || is.na(estimator))
    stop("estimator must be \"faithful\" or \"converged\"", call. = FALSE)
  if (!is.null(at) && (!is.numeric(at) || !length(at) || anyNA(at)))
    stop("at must be NULL (the grid) or the shifts to test, numbers in ",
         "increasing order such as 0 or c(-0.5, 0, 0.5)", call. = FALSE)
  if (length(group) != length(left))
    stop(name, ": left, right and group hold ", length(left), ", ",
         length(right), " and ", length(group),
         " values; give one of each per subject", call. = FALSE)
  groups <- group_labels(group)
  progress <- show_progress(progress, threads)
  shifted <- if (is.null(sample1)) "" else {
    if (length(sample1) != 1L || is.na(sample1))
      stop("sample1 must be one group label", call. = FALSE)
    if (is.numeric(sample1)) format_numbers(sample1) else as.character(sample1)
  }
  res <- .Call(icshift_analyse, left, right, groups$labels, groups$missing,
               groups$levels, enc2utf8(shifted), alpha, offset,
               as.double(grid), as.integer(threads), name,
               if (exact) 0 else as.double(permutations), exact,
               as.double(seed), dense_estimator, progress, estimator,
               if (is.null(at)) double(0) else as.double(at))
  if (isTRUE(res$interrupted)) interrupted()
  if (!is.null(res$error)) stop(res$error, call. = FALSE)
  fit <- make_result(res, alpha, offset, res$samples[1L], name,
                     n = length(left), n1 = NA_integer_)
  fit$n1 <- sum(!groups$missing & groups$labels == res$samples[1L])
  fit$sample2 <- res$samples[2L]
  for (text in fit$warnings$text) warning(text, call. = FALSE)
  fit
}

make_result <- function(res, alpha, offset, sample1, name, n, n1) {
  curves <- curve_names(res)
  intervals <- as.data.frame(res$interval_table, stringsAsFactors = FALSE)
  curve_frame <- as.data.frame(res$curve_table)
  curve_frame$k <- as.integer(curve_frame$k)
  counts <- res$counts
  names(counts) <- c("skipped_shifts", "support_bound_notes",
                     "t_hat_zero_notes", "estimates_at_iteration_limit",
                     "saddlepoint_solves_failed")
  plot_data <- list(
    curves = stats::setNames(res$plot_curves, curves),
    estimate_cdf = stats::setNames(res$point_estimate_cdf, curves),
    span_found = res$span_found, span_from = res$span_from,
    span_to = res$span_to)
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
    elapsed = res$elapsed, at_listed_shifts = isTRUE(res$at_listed_shifts)),
    class = "icshift")
}
