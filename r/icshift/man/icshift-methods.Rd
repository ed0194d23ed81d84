\name{icshift-methods}
\alias{print.icshift}
\alias{summary.icshift}
\alias{print.summary.icshift}
\alias{confint.icshift}
\alias{as.data.frame.icshift}
\title{What an icshift result offers}
\description{
\code{print} shows the summary block of the icshift program: the data, the
scale, the confidence level, the point estimate, the regular and the
conservative interval and the p-value of \eqn{\theta = 0} of each curve,
the notes and the warnings. \code{summary} gives these as a table.
\code{confint} gives the intervals as a matrix, one row per weighting and
approximation. \code{as.data.frame} gives the curves, one row per trial
shift.
}
\usage{
\method{print}{icshift}(x, ...)
\method{summary}{icshift}(object, ...)
\method{print}{summary.icshift}(x, digits = 4L, ...)
\method{confint}{icshift}(object, parm, level = 1 - object$alpha,
        kind = c("regular", "conservative"), ...)
\method{as.data.frame}{icshift}(x, row.names = NULL, optional = FALSE, ...)
}
\arguments{
  \item{x, object}{a result of \code{\link{icshift}}.}
  \item{digits}{the significant digits of the table.}
  \item{parm}{the rows: names such as \code{"LR normal"}, or numbers.}
  \item{level}{must be the level of the analysis, \code{1 - alpha}.}
  \item{kind}{the regular or the conservative intervals.}
  \item{row.names}{row names of the data frame, or \code{NULL}.}
  \item{optional}{not used.}
  \item{\dots}{not used.}
}
\value{
\code{confint}: a matrix with columns such as \code{"2.5 \%"} and
\code{"97.5 \%"}, \code{NA} for an end the grid never reaches.
\code{as.data.frame}: columns \code{theta}, \code{LR_normal},
\code{LR_saddlepoint}, \code{GW_normal} and \code{GW_saddlepoint}, the
approximate distribution function of each statistic at each shift (0 at a
skipped shift, \code{NA} where there is no value).
}
\examples{
fit <- with(breast_cosmesis, icshift(left, right, group, threads = 2))
summary(fit)
confint(fit, kind = "conservative")
curves <- as.data.frame(fit)
curves[curves$theta == 0, ]
}
