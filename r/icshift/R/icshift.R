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

# 1 for sample 1 (the shifted sample), 0 for sample 2, with the label of
# sample 1.
group_codes <- function(group, sample1, name) {
  if (anyNA(group)) {
    stop(name, ": subject ", which(is.na(group))[1L], " has no group; ",
         "give every subject a group", call. = FALSE)
  }
  values <- if (is.factor(group)) levels(droplevels(group)) else sort(unique(group))
  if (length(values) > 2L)
    stop(name, ": group takes ", length(values), " values (",
         paste(utils::head(values, 5L), collapse = ", "),
         if (length(values) > 5L) ", ..." else "",
         "); give two groups", call. = FALSE)
  if (is.null(sample1)) {
    sample1 <- if (is.logical(group)) TRUE
               else if (is.numeric(group) && all(group %in% c(0, 1))) 1
               else values[1L]
  } else if (length(sample1) != 1L || is.na(sample1) ||
             !(as.character(sample1) %in% as.character(values))) {
    stop(name, ": sample1 = ", paste(format(sample1), collapse = ", "),
         " is not one of the groups (",
         paste(values, collapse = ", "), "); give one of them", call. = FALSE)
  }
  list(codes = as.integer(as.character(group) == as.character(sample1)),
       sample1 = sample1)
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

icshift.formula <- function(formula, data, alpha = 0.05, offset = 1,
                            sample1 = NULL, grid = c(-3, 3, 0.001),
                            threads = NULL, progress = NULL, ...) {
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
  frame <- if (missing(data))
    stats::model.frame(formula, na.action = stats::na.pass)
  else stats::model.frame(formula, data = data, na.action = stats::na.pass)
  y <- stats::model.response(frame)
  if (!inherits(y, "Surv"))
    stop(name, ": the left side of the formula must be ",
         "Surv(left, right, type = \"interval2\")", call. = FALSE)
  if (ncol(frame) != 2L)
    stop(name, ": the right side of the formula must be one variable, ",
         "the group", call. = FALSE)
  ends <- surv_ends(y, name)
  fit <- analyse_study(ends$left, ends$right, frame[[2L]], alpha, offset,
                       sample1, grid, threads, name, progress)
  fit$call <- match.call()
  fit
}

icshift.default <- function(left, right, group, alpha = 0.05, offset = 1,
                            sample1 = NULL, grid = c(-3, 3, 0.001),
                            threads = NULL, progress = NULL, ...) {
  if (inherits(left, "formula")) stop("use icshift(formula, data)", call. = FALSE)
  fit <- analyse_study(left, right, group, alpha, offset, sample1, grid,
                       threads, "data", progress)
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
                          threads, name, progress = NULL) {
  if (!is.numeric(left) || !is.numeric(right))
    stop(name, ": left and right must be numeric vectors", call. = FALSE)
  left <- as.double(left)
  right <- as.double(right)
  left[is.infinite(left) & left < 0] <- NA_real_
  alpha <- check_number(alpha, "alpha")
  offset <- check_number(offset, "offset")
  if (!is.numeric(grid) || length(grid) != 3L || anyNA(grid))
    stop("grid must be c(from, to, step), three numbers", call. = FALSE)
  if (is.null(threads)) {
    threads <- default_threads()
  } else if (!is.numeric(threads) || length(threads) != 1L || is.na(threads) ||
             threads < 1 || threads > 1024 || threads != round(threads)) {
    stop("threads must be NULL (one per processor) or a whole number from 1 ",
         "to 1024", call. = FALSE)
  }
  groups <- group_codes(group, sample1, name)
  progress <- show_progress(progress, threads)
  res <- .Call(icshift_analyse, left, right, groups$codes, alpha, offset,
               as.double(grid), as.integer(threads), name, progress)
  if (isTRUE(res$interrupted)) interrupted()
  if (!is.null(res$error)) stop(res$error, call. = FALSE)
  fit <- make_result(res, alpha, offset, groups$sample1, name,
                     n = length(left), n1 = sum(groups$codes))
  for (text in fit$warnings$text) warning(text, call. = FALSE)
  fit
}

make_result <- function(res, alpha, offset, sample1, name, n, n1) {
  curves <- curve_names(res)
  kinds <- c("regular", "conservative")
  rows <- rep(seq_along(curves), each = 2L)
  kind <- rep(kinds, length(curves))
  pick <- function(regular, conservative) ifelse(kind == "regular",
                                                 regular[rows], conservative[rows])
  intervals <- data.frame(
    weighting = res$weighting[rows],
    approximation = res$approximation[rows],
    kind = kind,
    lower = pick(res$regular_lower, res$conservative_lower),
    upper = pick(res$regular_upper, res$conservative_upper),
    cdf_lower = pick(res$regular_lower_cdf, res$conservative_lower_cdf),
    cdf_upper = pick(res$regular_upper_cdf, res$conservative_upper_cdf),
    stringsAsFactors = FALSE)
  curve_frame <- data.frame(theta = res$shifts)
  for (i in seq_along(curves))
    curve_frame[[gsub(" ", "_", curves[i])]] <- res$curves[[i]]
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
    name = name, threads = res$threads, elapsed = res$elapsed),
    class = "icshift")
}
