\name{plot.icshift}
\alias{plot.icshift}
\title{The curves and intervals of an icshift result}
\description{
Draws the four curves against the trial shift, the thresholds
\code{alpha/2} and \code{1 - alpha/2} (dotted), and below them the
intervals: thick the regular, thin the conservative one, a dot at the point
estimate. An end the grid never reaches runs to the edge of the plot.
}
\usage{
\method{plot}{icshift}(x, xlim = NULL,
     col = c("black", "grey45", "blue", "deepskyblue"), lty = c(1, 2, 1, 2),
     main = NULL, xlab = expression(theta), ylab = "approximate CDF", ...)
}
\arguments{
  \item{x}{a result of \code{\link{icshift}}.}
  \item{xlim}{the range of shifts shown; \code{NULL}: around the intervals.}
  \item{col, lty}{colour and line type of each curve.}
  \item{main, xlab, ylab}{titles.}
  \item{\dots}{passed on to \code{\link[graphics]{plot.default}}.}
}
\value{\code{x}, invisibly.}
\examples{
fit <- with(breast_cosmesis, icshift(left, right, group, threads = 2))
plot(fit)
}
