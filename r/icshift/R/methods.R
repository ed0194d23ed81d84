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
                 scale_text = object$scale_text,
                 log_constant = object$log_constant,
                 n = object$n, n1 = object$n1, sample1 = object$sample1,
                 sample2 = object$sample2,
                 name = object$name, counts = object$counts,
                 warnings = object$warnings, estimator = object$estimator,
                 estimator_choice = object$estimator_choice),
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
  if (length(x$scale_text) && nzchar(x$scale_text))
    cat("Shift of log(c + t), ", x$scale_text, ", between two ",
        "interval-censored samples\n", sep = "")
  else
    cat("Shift of log(", format(30 * x$offset), " + t) between two ",
        "interval-censored samples\n", sep = "")
  cat(x$name, ": ", x$n, " subjects, ", x$n1, " in sample 1 (group ",
      format(x$sample1), ", shifted against group ", format(x$sample2), ")\n",
      sep = "")
  cat(format(100 * (1 - x$alpha)), "% intervals, p-values for theta = 0:\n",
      sep = "")
  cat("Estimator: ", x$estimator_choice,
      if (identical(x$estimator, "converged"))
        " (order-free, run to convergence: not the classic program's digits)",
      "\n", sep = "")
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
# The G-rho weightings take the rest of the palette by their rank.
curve_style <- function(weighting, approximation, rho_rank = 1L) {
  constants <- library_constants()
  colours <- if (weighting %in% names(constants$plot_colours))
    constants$plot_colours[[weighting]]
  else {
    rho_colours <- constants$rho_plot_colours
    rho_colours[[(rho_rank - 1L) %% length(rho_colours) + 1L]]
  }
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

# The plot's arguments, the same in R, Python and the program: curves,
# title, xlim, size (inches), subtitle ("none", "short", "full"). main is
# title's older name.
plot.icshift <- function(x, curves = "all", title = x$name, xlim = NULL,
                         size = NULL, subtitle = c("full", "short", "none"),
                         main = NULL, ...) {
  if (!is.null(main)) title <- main
  subtitle <- match.arg(subtitle)
  if (isTRUE(x$at_listed_shifts))
    stop("a fit at listed shifts (at =) has no curves over a grid to plot; ",
         "leave out at = for the grid", call. = FALSE)
  pd <- x$plot_data
  all_names <- names(x$point_estimates)
  chosen <- checked(.Call(icshift_curve_choice,
                          paste(as.character(curves), collapse = ",")))
  # "rho" chooses every G-rho weighting.
  family <- sub("^rho[^ ]*", "rho", all_names)
  picked <- which(all_names %in% paste(chosen$weighting, chosen$approximation) |
                  (startsWith(all_names, "rho") &
                   family %in% paste(chosen$weighting, chosen$approximation)))
  if (!length(picked))
    stop("curves: none of the curves chosen was computed", call. = FALSE)
  theta <- x$curves$theta
  if (is.null(xlim)) {
    xlim <- .Call(icshift_plot_range, pd$span_found[picked],
                  pd$span_from[picked], pd$span_to[picked],
                  theta[1L], theta[length(theta)])
  } else if (!is.numeric(xlim) || length(xlim) != 2L || any(!is.finite(xlim)) ||
             !(xlim[1L] < xlim[2L])) {
    stop("xlim: give c(from, to), two shifts with from < to", call. = FALSE)
  }
  if (!is.null(size)) {
    if (!is.numeric(size) || length(size) != 2L || any(!is.finite(size)) ||
        any(size <= 0))
      stop("size: give c(width, height) in inches", call. = FALSE)
    grDevices::dev.new(width = size[1L], height = size[2L], noRStudioGD = TRUE)
  }
  parts <- strsplit(all_names[picked], " ", fixed = TRUE)
  weighting <- vapply(parts, `[`, "", 1L)
  approximation <- vapply(parts, `[`, "", 2L)
  labels <- mapply(curve_label, weighting, approximation, USE.NAMES = FALSE)
  rho_names <- unique(weighting[!weighting %in% c("LR", "GW")])
  styles <- Map(curve_style, weighting, approximation,
                match(weighting, rho_names, nomatch = 1L))
  rows <- length(picked)
  decimals <- if (is.null(pd$decimals)) 3L else pd$decimals
  regular <- x$intervals[x$intervals$kind == "regular", ][picked, ]
  conservative <- x$intervals[x$intervals$kind == "conservative", ][picked, ]
  estimates <- x$point_estimates[picked]
  estimate_cdf <- pd$estimate_cdf[picked]
  inside <- function(v) !is.na(v) & v >= xlim[1L] & v <= xlim[2L]
  ends_drawn <- any(inside(c(regular$lower, regular$upper)) &
                      !is.na(c(regular$cdf_lower, regular$cdf_upper)))
  estimate_drawn <- any(inside(estimates) & !is.na(estimate_cdf))
  zero_shown <- xlim[1L] <= 0 && 0 <= xlim[2L]

  old <- graphics::par(no.readonly = TRUE)
  on.exit(graphics::par(old))
  graphics::par(mfrow = c(1L, 1L), mar = c(0, 0, 0, 0), oma = c(0, 0, 0, 0),
                xpd = NA, las = 1)
  graphics::plot.new()
  din <- graphics::par("din")
  W <- din[1L]
  H <- din[2L]
  compact <- W < 5
  fs <- if (compact) 6.5 else if (W < 8) 8 else 9  # points
  cex <- fs / graphics::par("ps")
  lwd_scale <- if (compact) 0.75 else 1
  pad <- 0.06
  sw <- function(s, cex_of = cex, font = 1)
    max(graphics::strwidth(s, units = "inches", cex = cex_of, font = font))
  sh <- function(s, cex_of = cex, font = 1)
    max(graphics::strheight(s, units = "inches", cex = cex_of, font = font))
  line <- fs / 72 * 1.25

  # The texts, measured.
  titled <- !is.null(title) && nzchar(title)
  title_cex <- cex * if (compact) 1.3 else 1.45
  sub_lines <- if (subtitle == "none") character() else
    strsplit(pd$subtitles[[subtitle]], "\n", fixed = TRUE)[[1L]]
  sub_cex <- cex * 0.95
  heading_h <- (if (titled) sh("Ag", title_cex, 2) + 0.05 else 0) +
    length(sub_lines) * (sh("Ag", sub_cex) + 0.05)
  # A scale given by a time unit or by c itself is said in the library's
  # words, with c to four digits.
  in_words <- length(x$scale_text) && nzchar(x$scale_text)
  c30 <- if (in_words) sub(" .*", "", sub("^c = ", "", x$scale_text))
         else pd$scale_constant
  offset <- format(x$offset)
  xlab1 <- if (in_words)
    bquote("shift" ~ theta ~ "of" ~ log(c + t) * ", " * .(x$scale_text))
  else
    bquote("shift" ~ theta ~ "of" ~ log(30 %.% OFFSET + t) *
             ", OFFSET =" ~ .(offset))
  xlab2 <- bquote(log(.(c30) + T[1]) == log(.(c30) + T[2]) + theta)
  if (compact) xlab2 <- bquote("shift" ~ theta * ":" ~ log(.(c30) + T[1]) ==
                                  log(.(c30) + T[2]) + theta)
  ylab <- quote(P(T <= TOBS ~ "|" ~ theta))
  ytick <- formatC(seq(0, 1, 0.2), format = "f", digits = 1)
  row_names <- labels
  a2 <- x$alpha / 2
  legend_entries <- c(as.list(labels),
                      if (compact) list(bquote(alpha / 2 == .(format(a2)) * ","),
                                        bquote(1 - alpha / 2 == .(format(1 - a2))))
                      else list(bquote("thresholds" ~ alpha / 2 == .(format(a2))),
                                bquote("and" ~ 1 - alpha / 2 == .(format(1 - a2)))),
                      if (ends_drawn) list(if (compact) "interval ends" else
                        "ends of the regular interval"),
                      if (estimate_drawn) list(if (compact) "estimate (0.5)" else
                        "point estimate (passage of 0.5)"),
                      if (zero_shown && !compact) list(quote(theta == 0 * ", no shift")))
  kinds <- c(rep("curve", rows), "threshold", "threshold_2",
             if (ends_drawn) "ends", if (estimate_drawn) "estimate",
             if (zero_shown && !compact) "zero")
  legend_title <- if (compact) character() else "Curves"
  handle_w <- if (compact) 0.22 else 0.36
  entry_h <- line * 1.08
  entry_w <- function(cex_of) handle_w + 0.06 +
    max(vapply(legend_entries, function(e) sw(e, cex_of), 0))
  explained <- .Call(icshift_weighting_lines, as.character(weighting))
  if (compact) explained <- sub("generalized", "gen.", sub(" scores", "", explained))
  ends_text <- function(lo, hi) paste(
    ifelse(is.na(lo), "none", formatC(lo, format = "f", digits = decimals)), "to",
    ifelse(is.na(hi), "none", formatC(hi, format = "f", digits = decimals)))
  interval_labels <- ifelse(
    is.na(conservative$lower) & is.na(conservative$upper), "no crossing",
    if (compact) ends_text(regular$lower, regular$upper) else
      paste0(ends_text(regular$lower, regular$upper), " (",
             ends_text(conservative$lower, conservative$upper), ")"))
  bars_heading <- if (compact) "regular" else "regular (conservative)"

  # The layout in inches from the device's lower left corner.
  zero_h <- if (zero_shown) sh(quote(theta == 0)) + 0.05 else 0.02
  top <- pad + heading_h + (if (titled || length(sub_lines)) 0.04 else 0) + zero_h
  tick_len <- 0.04
  xticks_h <- tick_len + 0.04 + sh("0.0")
  xlab_h <- 0.04 + if (compact) sh(xlab2) else sh(xlab1) + 0.06 + sh(xlab2)
  row <- if (compact) line * 1.1 else max(line * 1.15, 0.2)
  bars_h <- rows * row
  bars_gap <- sh("Ag", cex, 2) + 0.08
  left <- pad + max(sh(ylab) + 0.06 + sw(ytick) + tick_len + 0.04,
                    sw(row_names) + 0.08, sw("Intervals", cex, 2) + 0.05)
  # The right column holds the legend down to the intervals' heading; the
  # weightings' lines go under it where there is room, else into a line at
  # the foot (always when compact), which lifts the intervals. A legend too
  # tall takes smaller type down to 5 pt, then two columns.
  above_bars <- H - top - bars_gap - bars_h - pad - 0.06
  footer_h <- sh("Ag") + 0.06
  legend_cex <- cex
  columns <- 1L
  per_column <- function() ceiling(length(legend_entries) / columns)
  legend_h <- function() length(legend_title) * (entry_h + 0.02) +
    per_column() * entry_h
  fit_legend <- function(room) {
    while (legend_h() > room && (legend_cex * graphics::par("ps") > 5 ||
                                 columns == 1L)) {
      if (legend_cex * graphics::par("ps") > 5) {
        legend_cex <<- legend_cex - 0.5 / graphics::par("ps")
        entry_h <<- legend_cex * graphics::par("ps") / 72 * 1.25 * 1.08
      } else {
        columns <<- 2L
      }
    }
  }
  explained_h <- length(explained) * line
  footer <- compact
  fit_legend(above_bars - if (footer) footer_h else 0)
  if (!footer && legend_h() + 0.06 + explained_h > above_bars) {
    footer <- TRUE
    fit_legend(above_bars - footer_h)
  }
  bottom <- pad + if (footer) footer_h else 0
  column_w <- entry_w(legend_cex)
  right_col <- max(columns * column_w + (columns - 1L) * 0.1,
                   sw(bars_heading, cex, 2),
                   sw(interval_labels), if (!footer) sw(explained) else 0)
  right <- pad + 0.1 + right_col
  panel_w <- W - left - right
  curves_h <- H - top - xticks_h - xlab_h - bars_gap - bars_h - bottom
  if (panel_w < 0.5 || curves_h < 0.3)
    stop("the device (", format(W), " x ", format(H), " in) is too small ",
         "for this plot: give at least 3.5 x 2.5 inches", call. = FALSE)
  curves_box <- c(left, W - right, H - top - curves_h, H - top)
  bars_box <- c(left, W - right, bottom, bottom + bars_h)
  column <- W - right + 0.1
  boxes <- list()  # every text's box in inches, for the layout's check
  note <- function(text, x0, y0, w, h)
    boxes[[length(boxes) + 1L]] <<- data.frame(
      text = if (is.character(text)) text else paste(deparse(text), collapse = ""),
      x0 = x0, y0 = y0,
      x1 = x0 + w, y1 = y0 + h, stringsAsFactors = FALSE)
  # Text at (x, y) inches, adjusted by adj, with its box noted.
  put <- function(text, x, y, adj = c(0, 0), cex_of = cex, font = 1,
                  col = "black", srt = 0) {
    w <- sw(text, cex_of, font)
    h <- sh(text, cex_of, font)
    if (srt == 90) {
      note(text, x - (1 - adj[2L]) * h, y - adj[1L] * w, h, w)
    } else {
      note(text, x - adj[1L] * w, y - adj[2L] * h, w, h)
    }
    graphics::text(graphics::grconvertX(x, "inches", "user"),
                   graphics::grconvertY(y, "inches", "user"), text, adj = adj,
                   cex = cex_of, font = font, col = col, srt = srt)
  }
  ux <- function(v) graphics::grconvertX(v, "inches", "user")
  uy <- function(v) graphics::grconvertY(v, "inches", "user")

  # The heading, on the whole page.
  graphics::plot.window(xlim = c(0, 1), ylim = c(0, 1), xaxs = "i", yaxs = "i")
  y <- H - pad
  if (titled) {
    put(title, pad, y, c(0, 1), title_cex, 2)
    y <- y - sh("Ag", title_cex, 2) - 0.05
  }
  for (s in sub_lines) {
    put(s, pad, y, c(0, 1), sub_cex, col = "#333333")
    y <- y - sh("Ag", sub_cex) - 0.05
  }
  put(ylab, curves_box[1L] - tick_len - 0.04 - sw(ytick) - 0.06,
      (curves_box[3L] + curves_box[4L]) / 2, c(0.5, 0), srt = 90)

  # The curves.
  graphics::par(plt = c(curves_box[1:2] / W, curves_box[3:4] / H), new = TRUE)
  graphics::plot.new()
  graphics::plot.window(xlim = xlim, ylim = c(0, 1), xaxs = "i", yaxs = "i")
  tick_w <- sw(formatC(-9.999, format = "f", digits = 3L))
  ticks <- pretty(xlim, n = max(2L, floor(panel_w / (1.6 * tick_w))))
  ticks <- ticks[ticks >= xlim[1L] - 1e-9 & ticks <= xlim[2L] + 1e-9]
  tick_digits <- max(0L, -floor(log10(diff(ticks[1:2]) + 1e-12) + 1e-9))
  graphics::abline(v = ticks, h = seq(0, 1, 0.2), col = "#e4e4e4", xpd = FALSE)
  graphics::abline(h = c(a2, 1 - a2), lty = "13", col = "#444444", xpd = FALSE)
  if (zero_shown) {
    graphics::abline(v = 0, lwd = 1.2 * lwd_scale, col = "#222222", xpd = FALSE)
    put(quote(theta == 0), curves_box[1L] + (0 - xlim[1L]) / diff(xlim) * panel_w,
        curves_box[4L] + 0.05, c(0.5, 0))
  }
  order <- c(which(approximation == "normal"), which(approximation != "normal"))
  graphics::clip(xlim[1L], xlim[2L], 0, 1)
  for (i in order) {
    st <- styles[[i]]
    graphics::lines(theta, pd$curves[[picked[i]]], col = st$col,
                    lwd = st$lwd * lwd_scale, lty = st$lty,
                    lend = if (st$lty == "solid") "butt" else "round")
  }
  for (i in seq_len(rows)) {
    graphics::points(c(regular$lower[i], regular$upper[i]),
                     c(regular$cdf_lower[i], regular$cdf_upper[i]),
                     pch = 21, bg = styles[[i]]$mark, col = "white",
                     cex = 1.1 * lwd_scale)
    if (inside(estimates[i]))
      graphics::points(estimates[i], estimate_cdf[i], pch = 23,
                       bg = styles[[i]]$mark, col = "black", cex = 1.3 * lwd_scale)
  }
  graphics::clip(-1e300, 1e300, -1e300, 1e300)
  graphics::box()
  graphics::segments(ticks, 0, ticks, 0 - tick_len / curves_h, xpd = NA)
  graphics::segments(xlim[1L], seq(0, 1, 0.2),
                     xlim[1L] - tick_len / panel_w * diff(xlim), seq(0, 1, 0.2))
  for (t in ticks)
    put(formatC(t, format = "f", digits = tick_digits),
        curves_box[1L] + (t - xlim[1L]) / diff(xlim) * panel_w,
        curves_box[3L] - tick_len - 0.04, c(0.5, 1))
  for (i in seq_along(ytick))
    put(ytick[i], curves_box[1L] - tick_len - 0.04,
        curves_box[3L] + (i - 1) * 0.2 * curves_h, c(1, 0.5))
  centre <- (curves_box[1L] + curves_box[2L]) / 2
  y <- curves_box[3L] - xticks_h - 0.04
  if (!compact) {
    put(xlab1, centre, y, c(0.5, 1))
    y <- y - sh(xlab1) - 0.06
  }
  put(xlab2, centre, y, c(0.5, 1), if (compact) cex else cex * 0.9)

  # The legend of what is drawn, at the right of the curves.
  y <- curves_box[4L]
  if (length(legend_title)) {
    put(legend_title, column, y, c(0, 1), legend_cex, 2)
    y <- y - entry_h - 0.02
  }
  for (j in seq_along(legend_entries)) {
    at <- column + ((j - 1L) %/% per_column()) * (column_w + 0.1)
    mid <- y - (((j - 1L) %% per_column()) + 0.5) * entry_h
    hx <- c(ux(at), ux(at + handle_w))
    kind <- kinds[j]
    if (kind == "curve") {
      st <- styles[[j]]
      graphics::segments(hx[1L], uy(mid), hx[2L], uy(mid), col = st$col,
                         lwd = st$lwd * lwd_scale, lty = st$lty,
                         lend = if (st$lty == "solid") "butt" else "round")
    } else if (kind == "threshold") {
      graphics::segments(hx[1L], uy(mid), hx[2L], uy(mid), lty = "13",
                         col = "#444444")
    } else if (kind == "ends") {
      graphics::points(mean(hx), uy(mid), pch = 21, bg = "#333333", col = "white")
    } else if (kind == "estimate") {
      graphics::points(mean(hx), uy(mid), pch = 23, bg = "#333333", col = "black")
    } else if (kind == "zero") {
      graphics::segments(hx[1L], uy(mid), hx[2L], uy(mid), col = "#222222",
                         lwd = 1.2)
    }
    put(legend_entries[[j]], at + handle_w + 0.06, mid, c(0, 0.5), legend_cex)
  }
  y <- y - per_column() * entry_h
  if (length(explained)) {
    if (footer) {
      put(paste(explained, collapse = "; "), pad, pad, c(0, 0), col = "#333333")
    } else {
      y <- y - 0.06
      for (e in explained) {
        put(e, column, y, c(0, 1), col = "#333333")
        y <- y - line
      }
    }
  }

  # The intervals, the first curve's on top, labelled with their ends.
  graphics::par(plt = c(bars_box[1:2] / W, bars_box[3:4] / H), new = TRUE)
  graphics::plot.new()
  graphics::plot.window(xlim = xlim, ylim = c(0.5, rows + 0.5), xaxs = "i",
                        yaxs = "i")
  graphics::abline(v = ticks, col = "#eeeeee", xpd = FALSE)
  if (zero_shown)
    graphics::abline(v = 0, lwd = 1.2 * lwd_scale, col = "#222222", xpd = FALSE)
  usr <- graphics::par("usr")
  for (i in seq_len(rows)) {
    yy <- rows + 1 - i
    y_in <- bars_box[3L] + (yy - 0.5) * row
    mark <- styles[[i]]$mark
    put(row_names[i], bars_box[1L] - 0.08, y_in, c(1, 0.5))
    put(interval_labels[i], column, y_in, c(0, 0.5))
    if (is.na(conservative$lower[i]) && is.na(conservative$upper[i])) next
    ends <- function(lo, hi) c(if (is.na(lo)) usr[1L] else lo,
                               if (is.na(hi)) usr[2L] else hi)
    ce <- ends(conservative$lower[i], conservative$upper[i])
    re <- ends(regular$lower[i], regular$upper[i])
    graphics::segments(ce[1L], yy, ce[2L], yy, col = mark, lwd = 1.2 * lwd_scale)
    graphics::segments(re[1L], yy, re[2L], yy, col = mark, lwd = 6 * lwd_scale,
                       lend = "butt")
    for (j in 1:2) {
      if (is.na(c(conservative$lower[i], conservative$upper[i])[j]))
        graphics::points(ce[j], yy, pch = if (j == 1L) "<" else ">", col = mark,
                         cex = lwd_scale)
      else graphics::segments(ce[j], yy - 0.25, ce[j], yy + 0.25, col = mark,
                              lwd = 1.2 * lwd_scale)
    }
    if (inside(estimates[i]))
      graphics::points(estimates[i], yy, pch = 23, bg = "white", col = "black",
                       cex = 1.2 * lwd_scale)
  }
  put("Intervals", bars_box[1L] - 0.05, bars_box[4L] + 0.04, c(1, 0), cex, 2)
  put(bars_heading, column, bars_box[4L] + 0.04, c(0, 0), cex, 2)
  layout <- do.call(rbind, boxes)
  attr(layout, "device") <- c(width = W, height = H)
  invisible(structure(x, layout = layout))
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
