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
  # A fit at listed shifts has no intervals: its ends are NA.
  ends <- function(rows, column)
    if (nrow(rows)) rows[[column]] else rep(NA_real_, length(object$p_values))
  table <- data.frame(
    estimate = unname(object$point_estimates),
    lower = ends(regular, "lower"), upper = ends(regular, "upper"),
    conservative_lower = ends(conservative, "lower"),
    conservative_upper = ends(conservative, "upper"),
    p_value = unname(object$p_values),
    row.names = names(object$point_estimates))
  structure(list(table = table, alpha = object$alpha, offset = object$offset,
                 n = object$n, n1 = object$n1, sample1 = object$sample1,
                 sample2 = object$sample2,
                 name = object$name, counts = object$counts,
                 warnings = object$warnings, estimator = object$estimator),
            class = "summary.icshift")
}

# An interval as "(0.096, 0.418)", its ends to the grid's decimals; "none"
# for an end the curve never reaches.
interval_text <- function(lower, upper, decimals = 3L) {
  end <- function(v) ifelse(is.na(v), "none", formatC(v, format = "f", digits = decimals))
  paste0("(", end(lower), ", ", end(upper), ")")
}

# The same as "0.096 to 0.418", as the program's plot labels its bars.
ends_text <- function(lower, upper, decimals = 3L) {
  end <- function(v) if (is.na(v)) "none" else
    formatC(v, format = "f", digits = decimals)
  paste(end(lower), "to", end(upper))
}

print.summary.icshift <- function(x, digits = 4L, ...) {
  cat("Shift of log(", format(30 * x$offset), " + t) between two ",
      "interval-censored samples\n", sep = "")
  cat(x$name, ": ", x$n, " subjects, ", x$n1, " in sample 1 (group ",
      format(x$sample1), ", shifted against group ", format(x$sample2), ")\n",
      sep = "")
  cat(format(100 * (1 - x$alpha)), "% intervals, p-values for theta = 0:\n",
      sep = "")
  if (identical(x$estimator, "converged"))
    cat("Estimator: converged (order-free, run to convergence: not the classic ",
        "program's digits)\n", sep = "")
  t <- x$table
  shown <- data.frame(
    estimate = formatC(t$estimate, format = "f", digits = 3L),
    regular = interval_text(t$lower, t$upper),
    conservative = interval_text(t$conservative_lower, t$conservative_upper),
    "p-value" = format(signif(t$p_value, digits)),
    row.names = row.names(t), check.names = FALSE)
  print(shown, right = FALSE)
  notes <- x$counts[x$counts > 0]
  if (length(notes))
    cat(strwrap(paste0("Counts: ", paste(names(notes), notes, sep = " = ",
                                         collapse = ", ")),
                width = 79L, exdent = 2L), sep = "\n")
  for (text in x$warnings$text)
    cat(strwrap(paste0("Warning: ", text), width = 79L, exdent = 2L), sep = "\n")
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
  if (isTRUE(object$at_listed_shifts))
    stop("a fit at listed shifts (at =) has no intervals; leave out at = ",
         "for the grid", call. = FALSE)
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

# The picture of the program's --plot: colour tells the weighting, the line
# the approximation (a wide pale normal curve, a thin dashed saddlepoint
# curve over it, a dotted permutation curve).
curve_style <- function(weighting, approximation) {
  colours <- list(LR = c(mark = "#0072B2", pale = "#9cc9e8", dark = "#003f6b"),
                  GW = c(mark = "#D55E00", pale = "#f3b58f", dark = "#8a3a00"))[[weighting]]
  switch(approximation,
         normal = list(col = colours[["pale"]], lwd = 5, lty = "solid",
                       mark = colours[["mark"]]),
         saddlepoint = list(col = colours[["mark"]], lwd = 1.6, lty = "53",
                            mark = colours[["mark"]]),
         permutation = list(col = colours[["dark"]], lwd = 2, lty = "13",
                            mark = colours[["mark"]]))
}

curve_label <- function(weighting, approximation) {
  paste(c(normal = "Normal", saddlepoint = "Saddlepoint",
          permutation = "Permutation")[[approximation]], weighting)
}

plot.icshift <- function(x, curves = "all", main = x$name, xlim = NULL, ...) {
  if (isTRUE(x$at_listed_shifts))
    stop("a fit at listed shifts (at =) has no curves over a grid to plot; ",
         "leave out at = for the grid", call. = FALSE)
  pd <- x$plot_data
  all_names <- names(x$point_estimates)
  chosen <- checked(.Call(icshift_curve_choice,
                          paste(as.character(curves), collapse = ",")))
  picked <- which(all_names %in% paste(chosen$weighting, chosen$approximation))
  if (!length(picked))
    stop("curves: none of the curves chosen was computed", call. = FALSE)
  theta <- x$curves$theta
  if (is.null(xlim))
    xlim <- .Call(icshift_plot_range, pd$span_found[picked],
                  pd$span_from[picked], pd$span_to[picked],
                  theta[1L], theta[length(theta)])
  parts <- strsplit(all_names[picked], " ", fixed = TRUE)
  weighting <- vapply(parts, `[`, "", 1L)
  approximation <- vapply(parts, `[`, "", 2L)
  labels <- mapply(curve_label, weighting, approximation, USE.NAMES = FALSE)
  styles <- Map(curve_style, weighting, approximation)
  rows <- length(picked)
  titled <- !is.null(main) && nzchar(main)

  old <- graphics::par(no.readonly = TRUE)
  on.exit(graphics::par(old))
  graphics::layout(matrix(1:2, 2L), heights = c(3.2, 0.42 * rows + 0.6))
  right_margin <- 17
  graphics::par(mar = c(5.2, 8, if (titled) 4.5 else 3, right_margin),
                mgp = c(3, 0.7, 0), las = 1)

  # The curves.
  graphics::plot.new()
  graphics::plot.window(xlim = xlim, ylim = c(0, 1), xaxs = "i", yaxs = "i")
  graphics::abline(v = graphics::axTicks(1), h = seq(0, 1, 0.2), col = "#e4e4e4")
  a2 <- x$alpha / 2
  graphics::abline(h = c(a2, 1 - a2), lty = "13", col = "#444444")
  if (xlim[1L] <= 0 && 0 <= xlim[2L]) {
    graphics::abline(v = 0, lwd = 1.2, col = "#222222")
    graphics::mtext(expression(theta == 0), side = 3, at = 0, line = 0.2,
                    cex = 0.8, las = 0)
  }
  order <- c(which(approximation == "normal"), which(approximation != "normal"))
  for (i in order) {
    st <- styles[[i]]
    graphics::lines(theta, pd$curves[[picked[i]]], col = st$col, lwd = st$lwd,
                    lty = st$lty, lend = if (st$lty == "solid") "butt" else "round")
  }
  for (i in seq_len(rows)) {
    row <- x$intervals[x$intervals$kind == "regular", ][picked[i], ]
    graphics::points(c(row$lower, row$upper), c(row$cdf_lower, row$cdf_upper),
                     pch = 21, bg = styles[[i]]$mark, col = "white", cex = 1.1)
    graphics::points(x$point_estimates[picked[i]], pd$estimate_cdf[picked[i]],
                     pch = 23, bg = styles[[i]]$mark, col = "black", cex = 1.3)
  }
  graphics::axis(1)
  graphics::axis(2, at = seq(0, 1, 0.2))
  graphics::box()
  # The program's axis title in plotmath, which every device can draw.
  offset <- format(x$offset)
  c30 <- format(30 * x$offset)
  graphics::mtext(bquote("shift" ~ theta ~ "of" ~ log(30 %.% OFFSET + t) *
                           ", OFFSET =" ~ .(offset)),
                  side = 1, line = 2.4, las = 0)
  graphics::mtext(bquote(log(.(c30) + T[1]) == log(.(c30) + T[2]) + theta),
                  side = 1, line = 3.6, cex = 0.85, las = 0)
  graphics::mtext("approximate distribution function", side = 2, line = 3, las = 0)
  if (titled)
    graphics::mtext(main, side = 3, line = 2.6, adj = 0, font = 2, cex = 1.25)
  graphics::mtext(paste0(x$name, ": N = ", x$n, " (N1 = ", x$n1, ", N2 = ",
                         x$n - x$n1, "), ALPHA = ", format(x$alpha),
                         ", OFFSET = ", format(x$offset)),
                  side = 3, line = 1.3, adj = 0, cex = 0.8, col = "#333333")
  graphics::legend(graphics::par("usr")[2L] + 0.03 * diff(xlim), 1,
                   xpd = NA, bty = "n", cex = 0.85, title = "Curves",
                   title.adj = 0, seg.len = 3,
                   legend = c(as.expression(labels),
                              bquote("thresholds" ~ alpha / 2 == .(format(a2))),
                              bquote("and" ~ 1 - alpha / 2 == .(format(1 - a2))),
                              "ends of the regular interval",
                              "point estimate (passage of 0.5)",
                              expression(theta == 0 * ", no shift"), "",
                              "LR: logrank scores",
                              "GW: generalized Wilcoxon scores"),
                   col = c(vapply(styles, `[[`, "", "col"), "#444444", NA,
                           "#333333", "black", "#222222", NA, NA, NA),
                   pt.bg = c(rep(NA, rows), NA, NA, "#333333", "#333333", NA,
                             NA, NA, NA),
                   lty = c(vapply(styles, `[[`, "", "lty"), "13", NA, NA, NA,
                           "solid", NA, NA, NA),
                   lwd = c(vapply(styles, `[[`, 0, "lwd"), 1, NA, NA, NA, 1.2,
                           NA, NA, NA),
                   pch = c(rep(NA, rows), NA, NA, 21, 23, NA, NA, NA, NA))

  # The intervals, the first curve's on top, labelled with their ends.
  graphics::par(mar = c(0.5, 8, 2, right_margin))
  graphics::plot.new()
  graphics::plot.window(xlim = xlim, ylim = c(0.4, rows + 0.6), xaxs = "i")
  graphics::abline(v = graphics::axTicks(1), col = "#eeeeee")
  if (xlim[1L] <= 0 && 0 <= xlim[2L])
    graphics::abline(v = 0, lwd = 1.2, col = "#222222")
  usr <- graphics::par("usr")
  for (i in seq_len(rows)) {
    y <- rows + 1 - i
    k <- picked[i]
    reg <- x$intervals[x$intervals$kind == "regular", ][k, ]
    con <- x$intervals[x$intervals$kind == "conservative", ][k, ]
    mark <- styles[[i]]$mark
    graphics::text(usr[1L], y, labels[i], pos = 2, xpd = NA, cex = 0.85)
    if (is.na(con$lower) && is.na(con$upper)) {
      graphics::text(mean(xlim), y, "no crossing of either threshold",
                     cex = 0.8, col = "#555555")
    } else {
      ends <- function(lo, hi) c(if (is.na(lo)) usr[1L] else lo,
                                 if (is.na(hi)) usr[2L] else hi)
      ce <- ends(con$lower, con$upper)
      re <- ends(reg$lower, reg$upper)
      graphics::segments(ce[1L], y, ce[2L], y, col = mark, lwd = 1.2)
      graphics::segments(re[1L], y, re[2L], y, col = mark, lwd = 6, lend = "butt")
      for (j in 1:2) {
        if (is.na(c(con$lower, con$upper)[j]))
          graphics::points(ce[j], y, pch = if (j == 1L) "<" else ">", col = mark)
        else graphics::segments(ce[j], y - 0.25, ce[j], y + 0.25, col = mark, lwd = 1.2)
      }
      if (is.finite(x$point_estimates[k]))
        graphics::points(x$point_estimates[k], y, pch = 23, bg = "white",
                         col = "black", cex = 1.2)
    }
    graphics::text(usr[2L] + 0.03 * diff(xlim), y, adj = c(0, 0.5), xpd = NA,
                   cex = 0.8, paste0(ends_text(reg$lower, reg$upper), " (",
                                     ends_text(con$lower, con$upper), ")"))
  }
  graphics::text(usr[1L], rows + 0.9, "Intervals", pos = 2, xpd = NA, font = 2,
                 cex = 0.9)
  graphics::text(usr[2L] + 0.03 * diff(xlim), rows + 0.9, adj = c(0, 0.5),
                 xpd = NA, font = 2, cex = 0.8, "regular (conservative)")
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
