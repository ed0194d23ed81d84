\name{plot.icshift}
\alias{plot.icshift}
\title{The curves and intervals of an icshift result}
\description{
Draws the picture of the program's \code{--plot} in R's base graphics: the
chosen curves against the trial shift, the thresholds \code{alpha/2} and
\code{1 - alpha/2} (dotted), the shift 0, the ends of the regular intervals
(dots) and the point estimates (diamonds) on the curves, a legend of
what is drawn, and
below them the intervals as bars (thick the regular, thin the conservative
one; an arrow marks an end the grid never reaches), labelled at the right
with their ends. Colour tells the test (blue logrank, orange generalized
Wilcoxon); the line tells the approximation, so that curves that coincide
stay apart in grey print too: a normal curve is a wide pale line, a
saddlepoint curve a thin dashed line over it, a permutation curve dotted.
The x axis names its scale, \eqn{\log(30 \cdot OFFSET + t)}{log(30 OFFSET + t)}
with the data's OFFSET, and spans where the curves lie between 0.001 and
0.999, with their interval ends, widened by a tenth on each side; the y
axis names the quantity the curves stand for,
\eqn{P(T \le T_{obs} \mid \theta)}{P(T <= TOBS | theta)}, the permutation
distribution function of the statistic at its observed value once the shift
is taken off sample 1. The layout is measured on the device: the texts are
sized first and the panels placed in the room they leave, for any size from
3.5 x 2.5 inches on (compact, with smaller type and shorter labels, below 5
inches wide). The arguments are those of Python's \code{Result.plot} and of
the program's \code{--plot-*} options.
}
\usage{
\method{plot}{icshift}(x, curves = "all", title = x$name, xlim = NULL,
     size = NULL, subtitle = c("full", "short", "none"), main = NULL, ...)
}
\arguments{
  \item{x}{a result of \code{\link{icshift}}.}
  \item{curves}{the curves drawn, as the program's \code{--plot-curves}
    takes them: a weighting (\code{"lr"}, \code{"gw"}), an approximation
    (\code{"normal"}, \code{"saddlepoint"}, \code{"permutation"}), both
    joined by a dash (\code{"lr-saddlepoint"}), or \code{"all"}; a
    character vector of such items.}
  \item{title}{the title; by default the name of the data (\code{""} for
    none).}
  \item{xlim}{the range of shifts shown, \code{c(from, to)}; \code{NULL}:
    where the curves change.}
  \item{size}{\code{c(width, height)} in inches: a new device of that
    size; \code{NULL}: the current device.}
  \item{subtitle}{the lines under the title: \code{"full"}, the data's
    name, the numbers N, N1, N2, ALPHA, OFFSET and a line of the run's
    notes; \code{"short"}, the numbers alone; \code{"none"}.}
  \item{main}{the title's older name; given, it replaces \code{title}.}
  \item{\dots}{not used.}
}
\details{
The size is that of the graphics device: for a paper, for example
\code{pdf("cosmesis.pdf", width = 10, height = 6.5)}, then \code{plot(fit)}
and \code{dev.off()}.
}
\value{\code{x}, invisibly, with the attribute \code{"layout"}: a data
frame of every text drawn (\code{text}) and its box in inches from the
device's lower left corner (\code{x0}, \code{y0}, \code{x1}, \code{y1}),
and the device's size as its attribute \code{"device"}.}
\examples{
fit <- with(breast_cosmesis, icshift(left, right, group, threads = 2))
plot(fit)
plot(fit, curves = "saddlepoint", title = "Breast cosmesis",
     subtitle = "short")
}
