\name{plot.icshift}
\alias{plot.icshift}
\title{The curves and intervals of an icshift result}
\description{
Draws the picture of the program's \code{--plot} in R's base graphics: the
chosen curves against the trial shift, the thresholds \code{alpha/2} and
\code{1 - alpha/2} (dotted), the shift 0, the ends of the regular intervals
(dots) and the point estimates (diamonds) on the curves, a legend, and
below them the intervals as bars (thick the regular, thin the conservative
one; an arrow marks an end the grid never reaches), labelled at the right
with their ends. Colour tells the test (blue logrank, orange generalized
Wilcoxon); the line tells the approximation, so that curves that coincide
stay apart in grey print too: a normal curve is a wide pale line, a
saddlepoint curve a thin dashed line over it, a permutation curve dotted.
The x axis names its scale, \eqn{\log(30 \cdot OFFSET + t)}{log(30 OFFSET + t)}
with the data's OFFSET, and spans where the curves lie between 0.001 and
0.999, with their interval ends, widened by a tenth on each side.
}
\usage{
\method{plot}{icshift}(x, curves = "all", main = x$name, xlim = NULL, ...)
}
\arguments{
  \item{x}{a result of \code{\link{icshift}}.}
  \item{curves}{the curves drawn, as the program's \code{--plot-curves}
    takes them: a weighting (\code{"lr"}, \code{"gw"}), an approximation
    (\code{"normal"}, \code{"saddlepoint"}, \code{"permutation"}), both
    joined by a dash (\code{"lr-saddlepoint"}), or \code{"all"}; a
    character vector of such items.}
  \item{main}{the title; by default the name of the data (\code{""} for
    none).}
  \item{xlim}{the range of shifts shown; \code{NULL}: where the curves
    change.}
  \item{\dots}{not used.}
}
\details{
The size is that of the graphics device: for a paper, for example
\code{pdf("cosmesis.pdf", width = 10, height = 6.5)}, then \code{plot(fit)}
and \code{dev.off()}.
}
\value{\code{x}, invisibly.}
\examples{
fit <- with(breast_cosmesis, icshift(left, right, group, threads = 2))
plot(fit)
plot(fit, curves = "saddlepoint", main = "Breast cosmesis")
}
