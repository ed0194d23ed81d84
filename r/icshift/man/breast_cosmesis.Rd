\name{breast_cosmesis}
\alias{breast_cosmesis}
\docType{data}
\title{The breast cosmesis study}
\description{
Months to breast retraction of 94 patients after radiotherapy alone (46) or
radiotherapy with adjuvant chemotherapy (48), seen at visits, so that each
time is known to lie in an interval.
}
\usage{breast_cosmesis}
\format{
A data frame with 94 rows:
\describe{
  \item{left}{the last visit before retraction; \code{NA}: retraction was
    seen at the first visit (left-censored).}
  \item{right}{the first visit with retraction; \code{NA}: none was seen
    by the last visit (right-censored).}
  \item{group}{1: radiotherapy alone, 0: radiotherapy with chemotherapy.}
}
}
\source{
Finkelstein, D. M. and Wolfe, R. A. (1985). A semiparametric model for
regression analysis of interval-censored failure time data.
\emph{Biometrics} \bold{41}, 933--945.

The records are those of the icshift project's example file
\file{examples/breast-cosmesis/data1.txt}, from which the program's
documented report is made. Other copies of these data differ in a few
records: the \code{cosmesis} data of the npsurv package differ in five,
and give an LR p-value of 0.0076 against 0.0073 here. Compare results only
on the same records.
}
\examples{
icshift(Surv(left, right, type = "interval2") ~ group,
        data = breast_cosmesis, threads = 2)
}
\keyword{datasets}
