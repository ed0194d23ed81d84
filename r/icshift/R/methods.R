# What an "icshift" object offers: the summary block, the estimates, the
# intervals as a matrix and as a tidy data frame, the curves as a data
# frame and a picture.

print.icshift <- function(x, ...) {
  cat(x$summary_text)
  invisible(x)
}

summary.icshift <- function(object, ...) {
  regular <- object$intervals[object$intervals$kind == "regular", ]
  conservative <- object$intervals[object$intervals$kind == "conservative", ]
  table <- data.frame(
    estimate = unname(object$point_estimates),
    lower = regular$lower, upper = regular$upper,
    conservative_lower = conservative$lower,
    conservative_upper = conservative$upper,
    p_value = unname(object$p_values),
    row.names = names(object$point_estimates))
  structure(list(table = table, alpha = object$alpha, offset = object$offset,
                 n = object$n, n1 = object$n1, sample1 = object$sample1,
                 sample2 = object$sample2,
                 name = object$name, counts = object$counts,
                 warnings = object$warnings),
            class = "summary.icshift")
}

print.summary.icshift <- function(x, digits = 4L, ...) {
  cat("Shift of log(", 30 * x$offset, " + t) between two interval-censored samples\n",
      sep = "")
  cat(x$name, ": ", x$n, " subjects, ", x$n1, " in sample 1 (group ",
      format(x$sample1), ", shifted against group ", format(x$sample2), ")\n",
      sep = "")
  cat(format(100 * (1 - x$alpha)), "% intervals (regular and conservative), ",
      "p-values for theta = 0:\n", sep = "")
  print(x$table, digits = digits)
  notes <- x$counts[x$counts > 0]
  if (length(notes))
    cat("Counts: ", paste(names(notes), notes, sep = " = ", collapse = ", "),
        "\n", sep = "")
  for (text in x$warnings$text) cat("Warning: ", text, "\n", sep = "")
  invisible(x)
}

# R's column names of a confidence interval: "2.5 %" and "97.5 %".
percent_names <- function(probabilities) {
  paste(format(100 * probabilities, trim = TRUE, scientific = FALSE,
               digits = 3L), "%")
}

confint.icshift <- function(object, parm, level = 1 - object$alpha,
                            kind = c("regular", "conservative"), ...) {
  kind <- match.arg(kind)
  if (!isTRUE(all.equal(level, 1 - object$alpha)))
    stop("the intervals were computed at level ", 1 - object$alpha,
         "; rerun icshift with alpha = ", 1 - level, " for level ", level,
         call. = FALSE)
  rows <- object$intervals[object$intervals$kind == kind, ]
  ci <- cbind(rows$lower, rows$upper)
  dimnames(ci) <- list(paste(rows$weighting, rows$approximation),
                       percent_names(c(object$alpha / 2, 1 - object$alpha / 2)))
  if (!missing(parm)) ci <- ci[parm, , drop = FALSE]
  ci
}

# The point estimates, one per curve ("LR normal", ...).
coef.icshift <- function(object, ...) object$point_estimates

nobs.icshift <- function(object, ...) object$n

# The intervals in broom's manner: one row per curve with its point
# estimate, the interval of `kind` and the p-value of theta = 0. Also
# broom's tidy() when the generics package is installed.
tidy.icshift <- function(x, kind = c("regular", "conservative"), ...) {
  kind <- match.arg(kind)
  check_no_more_arguments(...)
  rows <- x$intervals[x$intervals$kind == kind, ]
  data.frame(term = paste(rows$weighting, rows$approximation),
             estimate = unname(x$point_estimates),
             conf.low = rows$lower, conf.high = rows$upper,
             p.value = unname(x$p_values), stringsAsFactors = FALSE)
}

as.data.frame.icshift <- function(x, row.names = NULL, optional = FALSE, ...) {
  curves <- x$curves
  if (!is.null(row.names)) row.names(curves) <- row.names
  curves
}

plot.icshift <- function(x, xlim = NULL, col = c("black", "grey45", "blue", "deepskyblue"),
                         lty = c(1, 2, 1, 2), main = NULL,
                         xlab = expression(theta), ylab = "approximate CDF", ...) {
  curves <- x$curves
  names_ <- names(x$point_estimates)
  if (is.null(xlim)) {
    ends <- c(x$intervals$lower, x$intervals$upper, x$point_estimates)
    ends <- ends[is.finite(ends)]
    xlim <- if (length(ends)) {
      width <- max(diff(range(ends)), 0.1)
      range(ends) + c(-1, 1) * width
    } else range(curves$theta)
    xlim <- c(max(xlim[1L], min(curves$theta)), min(xlim[2L], max(curves$theta)))
  }
  bars <- length(names_)
  bottom <- -0.06 * (bars + 1)
  graphics::plot(NA, xlim = xlim, ylim = c(bottom, 1), xlab = xlab, ylab = ylab,
                 main = if (is.null(main)) paste("icshift:", x$name) else main,
                 yaxt = "n", ...)
  graphics::axis(2, at = seq(0, 1, 0.25))
  graphics::abline(h = c(x$alpha / 2, 1 - x$alpha / 2), lty = 3)
  graphics::abline(v = 0, col = "grey80")
  for (i in seq_along(names_)) {
    graphics::lines(curves$theta, curves[[i + 2L]], col = col[i], lty = lty[i])
    y <- -0.06 * i
    for (kind in c("conservative", "regular")) {
      row <- x$intervals[x$intervals$kind == kind, ][i, ]
      lower <- if (is.na(row$lower)) xlim[1L] else row$lower
      upper <- if (is.na(row$upper)) xlim[2L] else row$upper
      graphics::segments(lower, y, upper, y, col = col[i],
                         lwd = if (kind == "regular") 4 else 1)
    }
    if (is.finite(x$point_estimates[i]))
      graphics::points(x$point_estimates[i], y, pch = 19, col = col[i], cex = 0.7)
  }
  graphics::legend("topleft", legend = names_, col = col, lty = lty, bty = "n",
                   cex = 0.8)
  invisible(x)
}

# tidy() of broom and generics finds tidy.icshift once either is loaded,
# without the package depending on them.
.onLoad <- function(libname, pkgname) {
  register <- function(...)
    registerS3method("tidy", "icshift", tidy.icshift,
                     envir = asNamespace("generics"))
  if (isNamespaceLoaded("generics")) register()
  setHook(packageEvent("generics", "onLoad"), register)
  invisible()
}
